#include "rules/engine_random.h"

#include "util/runtime_rand.h"

// Each draw hands the engine's own seed state to NextRuntimeRand.
int CRuntimeRandom::Rand() {
    return NextRuntimeRand(m_Seed);
}
