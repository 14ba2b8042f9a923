#include "qnp/runtime_rand.h"

#include <cstdint>

namespace {

// Per thread, as in the Windows runtime; every thread starts at seed 1.
thread_local uint32_t t_Seed = 1;

}  // namespace

int RuntimeRand()
{
    t_Seed = t_Seed * 214013u + 2531011u;
    return static_cast<int>((t_Seed >> 16) & 0x7FFF);
}

void RuntimeSrand(unsigned int seed)
{
    t_Seed = seed;
}
