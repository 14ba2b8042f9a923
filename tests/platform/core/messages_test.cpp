/*
 * Checks the window message layer from win32.h as the tests drive it. SendMessage runs the
 * procedure at once and returns its answer, while PostMessage queues the message for the loop that
 * PumpUntil and PumpFor run through ProcessMessages. Each test builds windows whose procedures
 * record what arrives, then posts or sends WM_TEST, pumps, and compares the record. Together they
 * pin down ordering per window and across threads, nested pumping inside a handler, and refusal of
 * destroyed or never-created handles.
 */
#include "platform/core/win32.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A private message number, so the recorders can tell test traffic apart from WM_DESTROY and the
// other messages a window receives.
constexpr UINT WM_TEST = WM_USER + 1;

// Records every WM_TEST's wParam; answers a sent message with wParam * 2.
struct CRecorder {
    std::vector<WPARAM> m_Seen;

    WindowProcedure Procedure()
    {
        // The lambda captures this, so a recorder must outlive every window that uses its
        // procedure; each test declares the recorder before its CScopedWindow, so the window is
        // destroyed first.
        return [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message != WM_TEST)
                return 0;
            m_Seen.push_back(wParam);
            // Doubling shows that SendMessage returns the procedure's own answer: sending 2 must
            // give 4.
            return static_cast<LRESULT>(wParam * 2);
        };
    }
};

TEST(Messages, SentMessageRunsAtOnceWhilePostedOneWaitsForTheLoop)
{
    CRecorder recorder;
    CScopedWindow window(recorder.Procedure());

    EXPECT_TRUE(PostMessage(window.Get(), WM_TEST, 1, 0));
    // The send is delivered before the earlier post, which waits in the queue until pumping; so
    // seen is {2} right after it and {2, 1} once pumped.
    EXPECT_EQ(SendMessage(window.Get(), WM_TEST, 2, 0), 4);
    EXPECT_EQ(recorder.m_Seen, (std::vector<WPARAM>{2}));

    ASSERT_TRUE(PumpUntil([&] { return recorder.m_Seen.size() == 2; }));
    EXPECT_EQ(recorder.m_Seen, (std::vector<WPARAM>{2, 1}));
}

TEST(Messages, PostedMessagesKeepTheirOrderPerWindow)
{
    CRecorder first;
    CRecorder second;
    CScopedWindow firstWindow(first.Procedure());
    CScopedWindow secondWindow(second.Procedure());

    // Posts to the two windows interleave, yet each window must still get its own messages in the
    // order they were posted.
    for (WPARAM i = 0; i < 5; ++i) {
        PostMessage(firstWindow.Get(), WM_TEST, i, 0);
        PostMessage(secondWindow.Get(), WM_TEST, 10 + i, 0);
    }

    ASSERT_TRUE(PumpUntil([&] { return first.m_Seen.size() == 5 && second.m_Seen.size() == 5; }));
    EXPECT_EQ(first.m_Seen, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
    EXPECT_EQ(second.m_Seen, (std::vector<WPARAM>{10, 11, 12, 13, 14}));
}

TEST(Messages, PostsFromAnotherThreadArriveOnTheLoopInOrder)
{
    CRecorder recorder;
    std::thread::id deliveredOn;
    // The wrapper notes which thread ran the procedure, then forwards to the recorder's procedure,
    // which it holds by copy.
    CScopedWindow window([&, record = recorder.Procedure()](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        deliveredOn = std::this_thread::get_id();
        return record(hwnd, message, wParam, lParam);
    });
    constexpr WPARAM count = 200;

    bool allPosted = true;
    std::thread poster([&] {
        for (WPARAM i = 0; i < count; ++i)
            allPosted = PostMessage(window.Get(), WM_TEST, i, 0) && allPosted;
    });
    // Joining before pumping means all 200 posts are queued when pumping starts; the loop must
    // deliver them on this thread in posting order.
    poster.join();

    EXPECT_TRUE(allPosted);
    ASSERT_TRUE(PumpUntil([&] { return recorder.m_Seen.size() == count; }));
    for (WPARAM i = 0; i < count; ++i)
        ASSERT_EQ(recorder.m_Seen[i], i);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(Messages, NestedProcessMessagesDeliversTheFollowingMessagesInside)
{
    std::vector<std::string> log;
    CScopedWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != WM_TEST)
            return 0;
        const std::string name(1, static_cast<char>('A' + wParam));
        // Messages 1 and 2 only log "B" and "C"; message 0, "A", pumps inside its own handler.
        if (wParam != 0) {
            log.push_back(name);
            return 0;
        }
        log.push_back("A begins");
        // The nested pump stops at three entries ("A begins", "B", "C"), so B and C must be
        // delivered inside A's handler before "A ends" is logged.
        PumpUntil([&] { return log.size() == 3; });
        log.push_back("A ends");
        return 0;
    });

    for (WPARAM i = 0; i < 3; ++i)
        PostMessage(window.Get(), WM_TEST, i, 0);

    ASSERT_TRUE(PumpUntil([&] { return log.size() == 4; }));
    EXPECT_EQ(log, (std::vector<std::string>{"A begins", "B", "C", "A ends"}));
}

TEST(Messages, MessagePostedToADestroyedWindowIsDropped)
{
    // The procedure holds a share of the counter, so the counter lives as long as the procedure
    // does.
    auto delivered = std::make_shared<int>(0);
    HWND window = CreateWindowHandle([delivered](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        *delivered += message == WM_TEST;
        return 0;
    });

    ASSERT_TRUE(PostMessage(window, WM_TEST, 0, 0));
    // The message posted just before is still queued when the window goes.
    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, WM_TEST, 0, 0));
    EXPECT_EQ(SendMessage(window, WM_TEST, 0, 0), 0);

    // A newer window never inherits the old handle or its queued message.
    CRecorder recorder;
    CScopedWindow newer(recorder.Procedure());
    EXPECT_NE(newer.Get(), window);
    PostMessage(newer.Get(), WM_TEST, 7, 0);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.m_Seen.empty(); }));
    EXPECT_EQ(recorder.m_Seen, (std::vector<WPARAM>{7}));
    // This check comes after the pump above has run the queue, so the stale message had its chance
    // to arrive and must have been dropped.
    EXPECT_EQ(*delivered, 0);
}

TEST(Messages, WindowDestroyedByItsOwnMessageGetsNoMore)
{
    std::vector<WPARAM> seen;
    HWND window = CreateWindowHandle([&](HWND self, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_TEST) {
            seen.push_back(wParam);
            // Destroying the window inside the first WM_TEST leaves the second post queued for a
            // dead handle.
            DestroyWindow(self);
        }
        return 0;
    });
    PostMessage(window, WM_TEST, 1, 0);
    PostMessage(window, WM_TEST, 2, 0);

    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    // The extra pumping gives the queued second message time to arrive, were it not dropped.
    PumpFor(20);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1}));
}

TEST(Messages, DestroyWindowSendsWmDestroyOnceWhileTheHandleIsLive)
{
    int destroyMessages = 0;
    bool liveDuringDestroy = false;
    HWND window = CreateWindowHandle([&](HWND self, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_DESTROY) {
            ++destroyMessages;
            liveDuringDestroy = IsWindow(self);
            // Neither this inner call nor the second outer call may send WM_DESTROY again, so the
            // count stays 1.
            DestroyWindow(self);
        }
        return 0;
    });

    DestroyWindow(window);
    DestroyWindow(window);

    EXPECT_EQ(destroyMessages, 1);
    EXPECT_TRUE(liveDuringDestroy);
    EXPECT_FALSE(IsWindow(window));
}

TEST(Messages, ExceptionFromAPostedMessageDoesNotStopTheLoop)
{
    std::vector<WPARAM> seen;
    CScopedWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != WM_TEST)
            return 0;
        seen.push_back(wParam);
        // The first message throws; the loop must carry on and deliver the second.
        if (wParam == 1)
            throw std::runtime_error("handler failed");
        return 0;
    });
    PostMessage(window.Get(), WM_TEST, 1, 0);
    PostMessage(window.Get(), WM_TEST, 2, 0);

    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
}

TEST(Messages, HandlesThatWereNeverCreatedAreRefused)
{
    // A null handle and a nonzero value that no window here was created with: every call on them
    // must fail quietly, and DestroyWindow must simply return.
    for (HWND window : {HWND{}, reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0})}) {
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(PostMessage(window, WM_TEST, 0, 0));
        EXPECT_EQ(SendMessage(window, WM_TEST, 0, 0), 0);
        EXPECT_EQ(SetTimer(window, 1, 10), 0u);
        DestroyWindow(window);
    }
}

} // namespace
