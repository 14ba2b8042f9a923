// The frame pump keeps at most one frame message queued and stops on
// request; the window runs at most one engine frame per 15 ms.

#include "client/main/FramePumpThread.h"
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
