// The frame pump keeps at most one frame message queued and stops on
// request; the window runs at most one engine frame per 15 ms.

#include "client/main/FrameDemand.h"
#include "client/main/FramePacing.h"
#include "client/main/FramePumpThread.h"
#include "client/main/MainWindowTimers.h"
#include "client/main/FrameThrottle.h"
#include "platform/core/win32.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>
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

// A window whose every frame message is recorded and sends the pump to rest
// for good (having said first, when given, when the next frame is due): only
// a rest's end or a change brings the next post.
HWND RestingFrameWindow(std::vector<std::chrono::steady_clock::time_point>& delivered, CFramePumpThread*& pump,
                        std::optional<std::chrono::steady_clock::duration> nextFrameIn = std::nullopt)
{
    return CreateWindowHandle([&delivered, &pump, nextFrameIn](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == FrameMessage) {
            delivered.push_back(std::chrono::steady_clock::now());
            pump->FrameMessageTaken();
            if (nextFrameIn)
                pump->SetNextFrameIn(*nextFrameIn);
            pump->SetActive(false);
        }
        return 0;
    });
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

// A window whose table next changes at a known time has the pump rest until
// then: no post before it, one at it; made active again meanwhile, the pump
// posts at once.
TEST(FramePump, ARestingPumpPostsWhenItsRestEndsOrAtOnceWhenMadeActive)
{
    using namespace std::chrono;
    EnsureCoreApplication();
    std::vector<steady_clock::time_point> delivered;
    CFramePumpThread* pump = nullptr;
    HWND window = RestingFrameWindow(delivered, pump);
    CFramePumpThread thread(window, FrameMessage);
    pump = &thread;
    thread.SetActive(false);
    thread.Start();

    const steady_clock::time_point restStart = steady_clock::now();
    thread.RestFor(milliseconds(150));
    EXPECT_FALSE(thread.IsActive());
    ASSERT_TRUE(WaitFor([&] { return !delivered.empty(); }, true));
    EXPECT_GE(delivered[0] - restStart, milliseconds(150)) << "posted before the rest was over";
    std::this_thread::sleep_for(milliseconds(40));
    ProcessMessages();
    EXPECT_EQ(delivered.size(), 1u) << "one post for the rest's end";

    // A long rest cut short by a change: the post comes at once.
    thread.RestFor(seconds(60));
    std::this_thread::sleep_for(milliseconds(20));
    ProcessMessages();
    EXPECT_EQ(delivered.size(), 1u);
    const steady_clock::time_point touched = steady_clock::now();
    thread.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return delivered.size() >= 2; }, true));
    EXPECT_LT(delivered[1] - touched, seconds(30));

    // A rest ended by the window's own word for a shorter one.
    thread.RestFor(seconds(60));
    thread.RestFor(milliseconds(30));
    ASSERT_TRUE(WaitFor([&] { return delivered.size() >= 3; }, true));

    thread.RestFor(seconds(60));
    thread.RequestStop();
    ASSERT_TRUE(WaitFor([&] { return thread.GetStopFlag() == CFramePumpThread::Stopped; }, true));
    thread.Join();
    DestroyWindow(window);
}

// A deal's next card touches the table a few milliseconds after a frame,
// while the pump rests: the post must wait until the window's next frame may
// run. A post at once found the frame too early, and the frame came a whole
// period later (gaps of 30 ms while cards fly).
TEST(FramePump, AChangeDuringARestIsPostedWhenTheWindowsNextFrameIsDueNotBefore)
{
    using namespace std::chrono;
    EnsureCoreApplication();
    constexpr auto Due = milliseconds(120);
    std::vector<steady_clock::time_point> delivered;
    CFramePumpThread* pump = nullptr;
    HWND window = RestingFrameWindow(delivered, pump, Due);
    CFramePumpThread thread(window, FrameMessage);
    pump = &thread;
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return delivered.size() == 1; }, true));

    // Touched once the pump rests (it looks again a period after its post,
    // finds itself inactive and rests), well before the frame is due; and
    // again once that time passed.
    std::this_thread::sleep_for(milliseconds(50));
    thread.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return delivered.size() >= 2; }, true));
    EXPECT_GE(delivered[1] - delivered[0], Due) << "posted before the window's frame was due";
    std::this_thread::sleep_for(Due + milliseconds(30));
    ProcessMessages();
    const steady_clock::time_point touched = steady_clock::now();
    thread.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return delivered.size() >= 3; }, true));
    EXPECT_LT(delivered[2] - touched, Due) << "a change after the due time is posted at once";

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
    constexpr uint32_t Now = 5000;
    constexpr std::optional<uint32_t> Moving = 0u, Still = std::nullopt;
    CFrameDemand demand(FrameMessage);
    EXPECT_TRUE(demand.IsWanted(Now)) << "the first frame";
    demand.FrameStarting();
    demand.FrameDone(Still, Now);
    EXPECT_FALSE(demand.IsWanted(Now)) << "nothing changed since: at rest";
    EXPECT_EQ(demand.WantedIn(Now + 100000), std::nullopt) << "for good";

    EXPECT_TRUE(demand.Touch()) << "the first change after a rest says so";
    EXPECT_FALSE(demand.Touch());
    EXPECT_TRUE(demand.IsWanted(Now));
    demand.FrameStarting();
    demand.FrameDone(Moving, Now);
    EXPECT_TRUE(demand.IsWanted(Now)) << "the scene moves by itself";
    demand.FrameStarting();
    EXPECT_FALSE(demand.Touch()) << "no rest while moving";
    demand.FrameDone(Still, Now);
    EXPECT_TRUE(demand.IsWanted(Now)) << "a change during the frame wants the next one";
    demand.FrameStarting();
    demand.FrameDone(Still, Now);
    EXPECT_FALSE(demand.IsWanted(Now));
}

// A scene that changes only slowly (a clock's bar moving on by a pixel now
// and then) wants its next frame when that change is due, not before.
TEST(FrameDemand, ASlowChangeWantsAFrameOnlyOnceItIsDue)
{
    struct Case {
        const char* name;
        uint32_t frameAt, changeIn, askedAt;
        std::optional<uint32_t> wantedIn;
    };
    const Case cases[] = {
        {"right after the frame", 1000, 300, 1000, 300u},
        {"a millisecond before the change", 1000, 300, 1299, 1u},
        {"at the change", 1000, 300, 1300, 0u},
        {"after it", 1000, 300, 1450, 0u},
        {"across the tick count's wrap", 0xFFFFFF00u, 0x180, 0x7F, 1u},
        {"at the change after the wrap", 0xFFFFFF00u, 0x180, 0x80, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameDemand demand(FrameMessage);
        demand.FrameStarting();
        demand.FrameDone(c.changeIn, c.frameAt);
        EXPECT_EQ(demand.WantedIn(c.askedAt), c.wantedIn);
        EXPECT_EQ(demand.IsWanted(c.askedAt), c.wantedIn == 0u);
    }
    // A change of its own before then wants a frame at once, and the frame
    // after it says anew when the scene next changes.
    CFrameDemand demand(FrameMessage);
    demand.FrameStarting();
    demand.FrameDone(300u, 1000);
    EXPECT_TRUE(demand.Touch()) << "no frames were coming at the usual pace";
    EXPECT_TRUE(demand.IsWanted(1010));
    demand.FrameStarting();
    demand.FrameDone(std::nullopt, 1020);
    EXPECT_EQ(demand.WantedIn(1300), std::nullopt) << "the slow change is gone";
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

// A window that takes each post at once, runs its frame and says the next
// one is due 15 ms after the frame's end as counted in whole milliseconds,
// as the main window does; the pump's wake-ups and posts on a made-up clock.
TEST(FramePacing, EachFrameIsPostedOnceDueWithOneWakeUpWhenFramesCostTheSame)
{
    using namespace std::chrono;
    using Clock = CFramePacing::Clock;
    const auto tick = [](Clock::time_point t) { return duration_cast<milliseconds>(t.time_since_epoch()); };
    struct Case {
        const char* name;
        std::vector<microseconds> costs;  // the frames' costs, round and round
        int maxWakeUps;                   // over 60 frames
    };
    const Case cases[] = {
        {"the same cost every frame", {microseconds(2300)}, 60 + 8},
        {"about the same cost", {microseconds(2300), microseconds(2500), microseconds(2400)}, 60 + 8},
        {"cards flying: slow and fast frames", {microseconds(13000), microseconds(4800), microseconds(12200),
                                                 microseconds(5100), microseconds(9000)}, 2 * 60},
        {"cards flying: frames a little apart", {microseconds(2600), microseconds(4100), microseconds(3000),
                                                  microseconds(5200)}, 2 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFramePacing pacing(milliseconds(15));
        Clock::time_point now = Clock::time_point(seconds(1000)) + microseconds(370);
        int wakeUps = 0;
        microseconds late(0);
        for (int frame = 0; frame < 60; ++frame) {
            const Clock::time_point look = pacing.Posted(now);
            const Clock::time_point end = now + microseconds(150) + c.costs[size_t(frame) % c.costs.size()];
            const Clock::time_point told = end + microseconds(30);
            const milliseconds since = tick(told) - tick(end);
            const Clock::time_point due = told + milliseconds(15) - since;
            ASSERT_LT(told, look) << "the window has said when the pump looks";
            ++wakeUps;
            const Clock::time_point post = std::max(look, pacing.Due(due));
            if (post > look)
                ++wakeUps;
            EXPECT_GE(post, due) << "frame " << frame;
            // Up to a tick's worth of the window's whole milliseconds and the
            // pump's margin of one.
            EXPECT_LE(post - due, milliseconds(2)) << "posted late, frame " << frame;
            late += duration_cast<microseconds>(post - due);
            now = post;
        }
        EXPECT_LE(wakeUps, c.maxWakeUps);
        // Every late post is a slower frame rate: on the whole, frames go out
        // when due.
        EXPECT_LE(late / 60, microseconds(150)) << "posted late on average";
    }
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

    // When the next frame may run: the rest of the period, also across the
    // wrap; the table's next change is passed on as it is.
    struct CCase {
        uint32_t now, lastFrame, periodIn;
    };
    for (const CCase& c : {CCase{1000, 990, 5}, CCase{1005, 990, 0}, CCase{1100, 990, 0}, CCase{3, 0xFFFFFFFCu, 8}}) {
        const CNextFrame next = NextFrame(c.now, c.lastFrame, 40u);
        EXPECT_EQ(next.m_PeriodIn, c.periodIn) << c.now;
        EXPECT_EQ(next.m_WantedIn, 40u);
    }
    EXPECT_FALSE(NextFrame(1000, 990, std::nullopt).m_WantedIn);
}
