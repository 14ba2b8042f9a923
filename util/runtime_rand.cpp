/*
 * Steps a per-thread state, or a caller's own seed, with one shared linear congruential formula.
 */
#include "util/runtime_rand.h"

namespace {

thread_local uint32_t t_RandSeed = 1;

}  // namespace

int NextRuntimeRand(uint32_t& seed)
{
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
}

int WinRand()
{
    return NextRuntimeRand(t_RandSeed);
}

void WinSrand(unsigned int seed)
{
    t_RandSeed = seed;
}
