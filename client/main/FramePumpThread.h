#pragma once
// The frame pump: a thread that asks the main window for engine frames by
// posting it a message when the next frame is due.
//
// At most one post is pending at a time: the thread posts only after the
// window has taken the previous one (FrameMessageTaken), so a busy or
// blocked UI thread never finds its queue flooded with frame messages.
//
// After a post the thread sleeps until the window has said (SetNextFrameIn)
// the next frame is due, with about one wake-up a frame instead of one a
// millisecond (see FramePacing.h). A window that says nothing gets a post
// every frame period; one that has not taken the last post is looked at
// again every millisecond.
//
// The pump posts only while it is active. The window makes it inactive while
// no frame is wanted (nothing on the table changes), and the thread then
// sleeps until the window makes it active again or asks it to stop, so a
// table at rest costs no wake-ups. A window whose table next changes at a
// known time (a clock's bar moving on by a pixel) has the pump rest until
// then: it sleeps and then posts at once, without the wake-ups of the frames
// that would have drawn nothing new in between.
//
// Stop handshake through one atomic byte: 0 running, 1 stop requested (UI
// thread), 2 stopped (the thread, on its way out). The close waits for 2
// while it keeps handling messages.
//
// Thread affinity: construction, Start, RequestStop, SetActive, RestFor,
// FrameMessageTaken and destruction on the UI thread; the thread itself only
// reads the stop byte, posts, writes 2 and ends a rest whose time is up.

#include "platform/core/win32.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CFramePumpThread {
public:
    static constexpr uint8_t Running = 0;
    static constexpr uint8_t StopRequested = 1;
    static constexpr uint8_t Stopped = 2;

    // Posts message (wParam 0, lParam 0) to window, at most once a period.
    CFramePumpThread(HWND window, UINT message,
                     std::chrono::steady_clock::duration period = std::chrono::milliseconds(15));
    // Requests the stop and waits for the thread.
    ~CFramePumpThread();
    CFramePumpThread(const CFramePumpThread&) = delete;
    CFramePumpThread& operator=(const CFramePumpThread&) = delete;

    void Start();
    bool IsStarted() const { return m_Thread.joinable(); }
    void RequestStop();
    uint8_t GetStopFlag() const { return m_StopFlag.load(); }
    // Waits for the thread to end once the flag reads Stopped.
    void Join();

    // Active (the start): posts when frames are due. Inactive: posts
    // nothing and sleeps until made active or asked to stop; made active
    // again, it posts at once, or when the window said its next frame is
    // due (SetNextFrameIn), whichever is later.
    void SetActive(bool active);
    bool IsActive() const { return m_RestUntil.load() == NotResting; }
    // Inactive until delay from now, then active again and posting as when
    // made active (unless made active, or resting anew, before).
    void RestFor(std::chrono::steady_clock::duration delay);

    // The window calls this when it takes a frame message, before it runs the
    // frame, so the next one may be posted meanwhile.
    void FrameMessageTaken() { m_Pending.store(false); }
    bool IsMessagePending() const { return m_Pending.load(); }
    // The window has handled a frame message: the next post is due after
    // delay from now. Said also before a rest: a post that ends the rest
    // early waits for it.
    void SetNextFrameIn(std::chrono::steady_clock::duration delay);

private:
    // m_RestUntil while active, and while inactive with no end.
    static constexpr int64_t NotResting = INT64_MIN;
    static constexpr int64_t RestingForever = INT64_MAX;

    void Run();
    // Sleeps while inactive: until the rest's end, a change of it, or a stop.
    void Rest();
    // Stores the rest's end under the wake lock, so the thread cannot miss
    // the change between its test and its wait.
    void SetRestUntil(int64_t until);
    // Sleeps until wake; false when woken early by a stop or a rest.
    bool SleepUntil(std::chrono::steady_clock::time_point wake);

    const HWND m_Window;
    const UINT m_Message;
    const std::chrono::steady_clock::duration m_Period;
    // When the next post is due (steady clock ticks) and how many times the
    // window has said so.
    std::atomic<int64_t> m_Due{0};
    std::atomic<uint32_t> m_DueSerial{0};
    std::atomic<uint8_t> m_StopFlag{Running};
    std::atomic<bool> m_Pending{false};
    // When the rest ends (steady clock ticks), NotResting while active.
    std::atomic<int64_t> m_RestUntil{NotResting};
    // Wakes the inactive thread; guards nothing but the wait.
    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
    std::thread m_Thread;
};
