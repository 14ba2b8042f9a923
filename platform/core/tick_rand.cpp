// The tick count and the Windows runtime's random numbers.

#include "platform/core/clock.h"
#include "platform/core/win32.h"

namespace {

// Per thread, as in the Windows runtime; every thread starts at seed 1.
thread_local uint32_t t_RandSeed = 1;

} // namespace

DWORD GetTickCount()
{
    return SystemClock().GetTickCount();
}

int WinRand()
{
    t_RandSeed = t_RandSeed * 214013u + 2531011u;
    return static_cast<int>((t_RandSeed >> 16) & 0x7FFF);
}

void WinSrand(unsigned int seed)
{
    t_RandSeed = seed;
}
