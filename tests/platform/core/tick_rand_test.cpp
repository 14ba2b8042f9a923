/*
 * Checks WinRand and WinSrand against fixed sequences, and that the generator's seed is kept per
 * thread. It then repeats the clock checks with one more step: SystemClock() must agree with
 * GetTickCount.
 */
#include "platform/core/clock.h"
#include "platform/core/win32.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int> FirstFive()
{
    std::vector<int> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(WinRand());
    return values;
}

TEST(WinRand, FollowsTheWindowsRuntimeSequences)
{
    struct Case {
        const char* name;
        unsigned int seed;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"seed 1", 1, {41, 18467, 6334, 26500, 19169}},
        {"seed 0", 0, {38, 7719, 21238, 2437, 8855}},
        {"seed with the top bit set", 0x80000000u, {38, 7719, 21238, 2437, 8855}},
    };
    for (const Case& c : cases) {
        WinSrand(c.seed);
        // Each case reseeds first, so the cases do not depend on one another.
        EXPECT_EQ(FirstFive(), c.expected) << c.name;
    }
}

TEST(WinRand, EveryThreadStartsAtSeedOne)
{
    WinSrand(12345);
    std::vector<int> unseeded;
    // Seeding 12345 here does not reach the new thread, which starts as if seeded with 1.
    std::thread([&] { unseeded = FirstFive(); }).join();
    EXPECT_EQ(unseeded, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Clock, SystemTickCountWrapsAtTwoToThe32)
{
    const DWORD first = 0xFFFFFFFEu;
    CSystemClock clock(first);
    Sleep(5);
    const DWORD tick = clock.GetTickCount();

    EXPECT_LT(tick, 0x80000000u) << "the count must wrap, not saturate";
    EXPECT_GE(DWORD(tick - first), 5u);
}

TEST(Clock, ProcessTickCountMovesWithTime)
{
    const DWORD before = GetTickCount();
    Sleep(5);
    EXPECT_GE(DWORD(GetTickCount() - before), 5u);
    // The two readings are taken back to back and must match to the millisecond.
    EXPECT_EQ(DWORD(SystemClock().GetTickCount() - GetTickCount()), 0u);
}

TEST(Clock, ManualClockAdvancesTicksWithWrapAndSecondsByWholeSeconds)
{
    CManualClock clock(0xFFFFFF00u, 1000);
    clock.Advance(0x200);
    EXPECT_EQ(clock.GetTickCount(), 0x100u);
    EXPECT_EQ(clock.Now(), 1000) << "512 ms is not yet a second";
    clock.Advance(600);
    EXPECT_EQ(clock.Now(), 1001) << "1112 ms in all";
    clock.SetNow(5);
    clock.SetTickCount(7);
    EXPECT_EQ(clock.Now(), 5);
    EXPECT_EQ(clock.GetTickCount(), 7u);
}

} // namespace
