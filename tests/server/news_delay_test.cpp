// How long the lobby's news waits for its flush: longer with more players
// online, and longer still after a flush that took much processor time, up
// to a ceiling.
#include <gtest/gtest.h>

#include "server/lobby_presence.h"

TEST(NewsDelay, GrowsWithThoseOnlineAndWithTheCostOfTheLastFlush)
{
    struct Case {
        size_t online;
        int64_t lastFlushCpuUs;
        int64_t delayMs;
    };
    const Case cases[] = {
        {0, 0, 50},
        {100, 0, 60},
        {5000, 0, 500},
        {100000, 0, 500},
        {100, 1000, 60},       // a cheap flush: the delay by the count alone
        {1000, 20000, 400},    // 20 ms of writes: 400 ms until the next
        {5000, 80000, 1600},
        {5000, 1000000, 2000},  // at most the ceiling
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewsDelayMs(c.online, c.lastFlushCpuUs), c.delayMs) << c.online << " online, " << c.lastFlushCpuUs;
}
