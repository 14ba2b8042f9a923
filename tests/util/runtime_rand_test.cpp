/*
 * Checks that WinSrand and WinRand reproduce the sequences in the table for given seeds, and that
 * the generator state belongs to each thread, with a thread that never seeds starting as if seeded
 * with 1.
 */
#include "util/runtime_rand.h"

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
        EXPECT_EQ(FirstFive(), c.expected) << c.name;
    }
}

TEST(WinRand, EveryThreadStartsAtSeedOne)
{
    WinSrand(12345);
    std::vector<int> unseeded;
    // The new thread does not see the 12345 seed set on this thread.
    std::thread([&] { unseeded = FirstFive(); }).join();
    EXPECT_EQ(unseeded, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

} // namespace
