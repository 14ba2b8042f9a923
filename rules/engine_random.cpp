#include "rules/engine_random.h"

int CRuntimeRandom::Rand() {
    m_Seed = m_Seed * 214013u + 2531011u;
    return static_cast<int>((m_Seed >> 16) & 0x7FFF);
}
