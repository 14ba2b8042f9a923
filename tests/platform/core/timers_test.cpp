/*
 * Checks SetTimer and KillTimer on top of the Qt event loop. Each window timer is carried by a Qt
 * timer registered on the CMessageDispatcher instance, which RunningIntervals reads back from Qt's
 * dispatcher. Ticks reach the window procedure as WM_TIMER with the timer id in wParam. The tests
 * cover interval clamping, restarting an id, per-window ids, timers stopping when their window is
 * destroyed, and ticks arriving in a nested pump.
 */
#include "platform/core/message_dispatcher.h"
#include "platform/core/win32.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>

#include <vector>

namespace {

// Counts the WM_TIMER ticks of one window, with the ids they carried.
struct CTickCounter {
    std::vector<WPARAM> m_Ids;
    int m_NonZeroLParams = 0;

    WindowProcedure Procedure()
    {
        return [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_TIMER) {
                m_Ids.push_back(wParam);
                // The tests expect lParam to be zero on every tick; this counts the ticks where it
                // is not.
                m_NonZeroLParams += lParam != 0;
            }
            return 0;
        };
    }
    size_t Count() const { return m_Ids.size(); }
};

// The intervals of the Qt timers that carry the window timers.
std::vector<int> RunningIntervals()
{
    std::vector<int> intervals;
    CMessageDispatcher* dispatcher = CMessageDispatcher::Instance();
    for (const QAbstractEventDispatcher::TimerInfo& timer :
         QAbstractEventDispatcher::instance()->registeredTimers(dispatcher))
        intervals.push_back(timer.interval);
    return intervals;
}

TEST(Timers, IntervalsAreClampedToTheWin32Range)
{
    CTickCounter ticks;
    CScopedWindow window(ticks.Procedure());
    struct Case {
        const char* name;
        UINT elapse;
        int interval;
    };
    const Case cases[] = {
        {"the deal's 1 ms timer ticks every 10 ms", 1, 10},
        {"0 ms likewise", 0, 10},
        {"10 ms stays", 10, 10},
        {"the auto-start's 3999 ms stays", 3999, 3999},
        {"beyond the maximum", 0xFFFFFFFFu, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        // Reusing id 1122 each round replaces the timer, so exactly one interval is listed each
        // time.
        ASSERT_EQ(SetTimer(window.Get(), 1122, c.elapse), 1122u) << c.name;
        EXPECT_EQ(RunningIntervals(), std::vector<int>{c.interval}) << c.name;
    }
    KillTimer(window.Get(), 1122);
    EXPECT_TRUE(RunningIntervals().empty());
}

TEST(Timers, TicksCarryTheIdUntilKillTimer)
{
    CTickCounter ticks;
    CScopedWindow window(ticks.Procedure());

    ASSERT_EQ(SetTimer(window.Get(), 42, 10), 42u);
    ASSERT_TRUE(PumpUntil([&] { return ticks.Count() >= 2; }));
    EXPECT_TRUE(KillTimer(window.Get(), 42));
    const size_t countWhenKilled = ticks.Count();
    // 60 ms is six 10 ms periods, all of which must pass without a tick once the timer is killed.
    PumpFor(60);

    EXPECT_EQ(ticks.Count(), countWhenKilled);
    EXPECT_EQ(ticks.m_Ids, std::vector<WPARAM>(countWhenKilled, 42));
    EXPECT_EQ(ticks.m_NonZeroLParams, 0);
    // A second kill of the same id fails, because the timer no longer exists.
    EXPECT_FALSE(KillTimer(window.Get(), 42));
}

TEST(Timers, SettingARunningIdAgainRestartsItWithTheNewInterval)
{
    CTickCounter ticks;
    CScopedWindow window(ticks.Procedure());

    ASSERT_EQ(SetTimer(window.Get(), 5, 3600000), 5u);
    // The first interval is an hour, so two ticks within PumpUntil's five seconds come only if
    // this call replaced it.
    ASSERT_EQ(SetTimer(window.Get(), 5, 10), 5u);

    EXPECT_TRUE(PumpUntil([&] { return ticks.Count() >= 2; }));
    EXPECT_TRUE(KillTimer(window.Get(), 5));
    EXPECT_FALSE(KillTimer(window.Get(), 5)) << "the restart must not leave the first timer running";
}

TEST(Timers, TimersOfOneWindowAreApartFromAnothersWithTheSameId)
{
    CTickCounter first;
    CTickCounter second;
    CScopedWindow firstWindow(first.Procedure());
    CScopedWindow secondWindow(second.Procedure());

    SetTimer(firstWindow.Get(), 1, 10);
    SetTimer(secondWindow.Get(), 1, 10);
    // Killing id 1 on the first window leaves the second window's id 1 ticking.
    EXPECT_TRUE(KillTimer(firstWindow.Get(), 1));
    const size_t firstCount = first.Count();

    EXPECT_TRUE(PumpUntil([&] { return second.Count() >= 2; }));
    EXPECT_EQ(first.Count(), firstCount);
}

TEST(Timers, DestroyWindowStopsItsTimers)
{
    CTickCounter ticks;
    HWND window = CreateWindowHandle(ticks.Procedure());
    ASSERT_EQ(SetTimer(window, 7, 10), 7u);

    DestroyWindow(window);
    PumpFor(50);

    EXPECT_EQ(ticks.Count(), 0u);
    EXPECT_FALSE(KillTimer(window, 7));
    // The dead handle also refuses a new timer, returning 0.
    EXPECT_EQ(SetTimer(window, 7, 10), 0u);
}

TEST(Timers, TimersTickInsideANestedLoop)
{
    constexpr UINT WM_WAIT = WM_USER + 2;
    CTickCounter ticks;
    size_t ticksSeenInsideTheWait = 0;
    CScopedWindow window([&, count = ticks.Procedure()](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_WAIT) {
            // This pump runs inside the WM_WAIT handler, so at least three ticks must arrive while
            // the outer dispatch is still inside the procedure.
            PumpUntil([&] { return ticks.Count() >= 3; });
            ticksSeenInsideTheWait = ticks.Count();
        }
        return count(hwnd, message, wParam, lParam);
    });

    SetTimer(window.Get(), 1, 10);
    PostMessage(window.Get(), WM_WAIT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return ticksSeenInsideTheWait != 0; }));
    EXPECT_GE(ticksSeenInsideTheWait, 3u);
}

} // namespace
