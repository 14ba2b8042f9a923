// The frame pump keeps at most one frame message queued and stops on
// request; the window runs at most one engine frame per 15 ms.

#include "client/main/FrameDemand.h"
#include "client/main/FramePumpThread.h"
#include "client/main/MainWindowTimers.h"
#include "client/main/FrameThrottle.h"
#include "platform/core/win32.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr UINT FrameMessage = WM_USER + 1199;

void EnsureCoreApplication()
{
    static int argc = 1;
    static char name[] = "client_main_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);  // lives until the process ends
}

// Waits (handling messages when asked) until done holds; false when it never
// does within a generous bound.
bool WaitFor(const std::function<bool()>& done, bool handleMessages)
{
    for (int round = 0; round < 20000; ++round) {
        if (done())
            return true;
        if (handleMessages)
            ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

}  // namespace

TEST(FramePump, OnlyOneFrameMessageIsEverQueued)
{
    EnsureCoreApplication();
    int delivered = 0;
    bool take = false;
    CFramePumpThread* pump = nullptr;
    HWND window = CreateWindowHandle([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == FrameMessage) {
            ++delivered;
            if (take)
                pump->FrameMessageTaken();
        }
        return 0;
    });
    CFramePumpThread thread(window, FrameMessage);
    pump = &thread;
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return thread.IsMessagePending(); }, false));
    // The UI thread is busy: the pump goes on running but posts nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ProcessMessages();
    EXPECT_EQ(delivered, 1);
    // A window that never takes it gets no second one.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ProcessMessages();
    EXPECT_EQ(delivered, 1);

    take = true;
    thread.FrameMessageTaken();
    ASSERT_TRUE(WaitFor([&] { return delivered >= 5; }, true));

    thread.RequestStop();
    ASSERT_TRUE(WaitFor([&] { return thread.GetStopFlag() == CFramePumpThread::Stopped; }, true));
    thread.Join();
    EXPECT_FALSE(thread.IsStarted());
    DestroyWindow(window);
}

TEST(FramePump, AnInactivePumpPostsNothingUntilMadeActiveAndStillStops)
{
    EnsureCoreApplication();
    int delivered = 0;
    CFramePumpThread* pump = nullptr;
    HWND window = CreateWindowHandle([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == FrameMessage) {
            ++delivered;
            pump->FrameMessageTaken();
        }
        return 0;
    });
    CFramePumpThread thread(window, FrameMessage);
    pump = &thread;
    thread.SetActive(false);
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ProcessMessages();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(thread.IsMessagePending());

    thread.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return delivered >= 3; }, true));
    thread.SetActive(false);
    ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ProcessMessages();
    const int before = delivered;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ProcessMessages();
    EXPECT_EQ(delivered, before);

    // A stop reaches the sleeping thread.
    thread.RequestStop();
    ASSERT_TRUE(WaitFor([&] { return thread.GetStopFlag() == CFramePumpThread::Stopped; }, true));
    thread.Join();
    DestroyWindow(window);
}

TEST(FrameDemand, OnlyTheFrameTickAndTheClockTimersChangeNothingOnTheTable)
{
    const CFrameDemand demand(FrameMessage);
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        uint32_t tick10;
        bool change;
    };
    const Case cases[] = {
        {"the frame tick", FrameMessage, 0, 100, false},
        {"the 10-ms tick", WM_TIMER, TIMER_TICK10, 100, false},
        {"the 10-ms tick that starts the login", WM_TIMER, TIMER_TICK10, 1, true},
        {"the 100-ms tick", WM_TIMER, TIMER_TICK100, 100, false},
        {"the server-information tick", WM_TIMER, TIMER_SINFO, 100, false},
        {"the turn countdown", WM_TIMER, TIMER_TURN, 100, true},
        {"a deal step", WM_TIMER, TIMER_DEAL, 100, true},
        {"the end of the previous-trick view", WM_TIMER, TIMER_PREV_TRICK, 100, true},
        {"a socket event", WM_USER + 1001, 0, 100, true},
        {"a local packet", WM_USER + 1103, 0, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(demand.IsChange(c.message, c.wParam, c.tick10), c.change) << c.name;
}

TEST(FrameDemand, FramesComeAfterAChangeAndWhileTheSceneMovesThenRest)
{
    CFrameDemand demand(FrameMessage);
    EXPECT_TRUE(demand.IsWanted()) << "the first frame";
    demand.FrameStarting();
    demand.FrameDone(false);
    EXPECT_FALSE(demand.IsWanted()) << "nothing changed since: at rest";

    EXPECT_TRUE(demand.Touch()) << "the first change after a rest says so";
    EXPECT_FALSE(demand.Touch());
    EXPECT_TRUE(demand.IsWanted());
    demand.FrameStarting();
    demand.FrameDone(true);
    EXPECT_TRUE(demand.IsWanted()) << "the scene moves by itself";
    demand.FrameStarting();
    EXPECT_FALSE(demand.Touch()) << "no rest while moving";
    demand.FrameDone(false);
    EXPECT_TRUE(demand.IsWanted()) << "a change during the frame wants the next one";
    demand.FrameStarting();
    demand.FrameDone(false);
    EXPECT_FALSE(demand.IsWanted());
}

TEST(FramePump, ADestroyedWindowStopsNothingAndTheDestructorEndsTheThread)
{
    EnsureCoreApplication();
    HWND window = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    DestroyWindow(window);
    auto thread = std::make_unique<CFramePumpThread>(window, FrameMessage);
    thread->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Posts to a dead handle fail, so nothing stays pending for good.
    thread.reset();
    SUCCEED();
}

TEST(FrameThrottle, AtMostOneFramePer15MillisecondsTimedAfterTheFrame)
{
    CManualClock clock(1000);
    uint32_t lastFrame = 990;
    int frames = 0;
    auto frame = [&] {
        ++frames;
        clock.Advance(20);  // a slow frame
    };
    EXPECT_FALSE(RunThrottledFrame(clock, lastFrame, frame));  // 10 ms
    clock.SetTickCount(1005);
    EXPECT_TRUE(RunThrottledFrame(clock, lastFrame, frame));  // 15 ms
    EXPECT_EQ(lastFrame, 1025u);                               // read after the frame
    clock.SetTickCount(1039);
    EXPECT_FALSE(RunThrottledFrame(clock, lastFrame, frame));
    clock.SetTickCount(1040);
    EXPECT_TRUE(RunThrottledFrame(clock, lastFrame, frame));
    EXPECT_EQ(frames, 2);
    // Across the wrap of the tick count.
    lastFrame = 0xFFFFFFF8u;
    clock.SetTickCount(6);
    EXPECT_FALSE(RunThrottledFrame(clock, lastFrame, frame));
    clock.SetTickCount(7);
    EXPECT_TRUE(RunThrottledFrame(clock, lastFrame, frame));
}
