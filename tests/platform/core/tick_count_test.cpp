/*
 * Checks the tick counters: a CSystemClock started near the top of the 32-bit range, the process
 * GetTickCount, timeGetTime, and the hand-driven CManualClock.
 */
#include "platform/core/clock.h"
#include "platform/core/win32.h"

#include <gtest/gtest.h>


namespace {

TEST(Clock, SystemTickCountWrapsAtTwoToThe32)
{
    const DWORD first = 0xFFFFFFFEu;
    CSystemClock clock(first);
    Sleep(5);
    const DWORD tick = clock.GetTickCount();

    EXPECT_LT(tick, 0x80000000u) << "the count must wrap, not saturate";
    // Unsigned subtraction measures time across the wrap: a tick of 3 gives 3 - 0xFFFFFFFE = 5
    // modulo 2^32.
    EXPECT_GE(DWORD(tick - first), 5u);
}

TEST(Clock, ProcessTickCountMovesWithTime)
{
    const DWORD before = GetTickCount();
    Sleep(5);
    EXPECT_GE(DWORD(GetTickCount() - before), 5u);
}

TEST(Clock, TickCountAndMultimediaTimerReadTheSystemClock)
{
    // Each reading lies between two tick counts taken around it.
    const DWORD first = GetTickCount();
    const DWORD system = SystemClock().GetTickCount();
    const DWORD multimedia = timeGetTime();
    const DWORD last = GetTickCount();
    // The differences from first are taken in DWORD, so a wrap between readings cannot turn them
    // negative.
    EXPECT_LE(DWORD(system - first), DWORD(last - first));
    EXPECT_LE(DWORD(multimedia - first), DWORD(last - first));
    EXPECT_LE(DWORD(multimedia - system), DWORD(last - first));
}

TEST(Clock, ManualClockAdvancesTicksWithWrapAndSecondsByWholeSeconds)
{
    CManualClock clock(0xFFFFFF00u, 1000);
    clock.Advance(0x200);
    // 0xFFFFFF00 + 0x200 is 0x1_0000_0100, which wraps to 0x100.
    EXPECT_EQ(clock.GetTickCount(), 0x100u);
    EXPECT_EQ(clock.Now(), 1000) << "512 ms is not yet a second";
    clock.Advance(600);
    // Seconds count whole milliseconds added up: 512 + 600 = 1112 crosses one second.
    EXPECT_EQ(clock.Now(), 1001) << "1112 ms in all";
    clock.SetNow(5);
    clock.SetTickCount(7);
    EXPECT_EQ(clock.Now(), 5);
    EXPECT_EQ(clock.GetTickCount(), 7u);
}

} // namespace
