#pragma once
// The frame pump: a thread that asks the main window for engine frames by
// posting it a message when the next frame is due.
//
// At most one post is pending at a time: the thread posts only after the
// window has taken the previous one (FrameMessageTaken), so a busy or
// blocked UI thread never finds its queue flooded with frame messages.
//
// When the next frame is due is the window's to say (FrameThrottle.h): after
// every frame message it hands the pump its word (Follow). After a post the
// thread sleeps until the window has said the next frame is due, with about
// one wake-up a frame instead of one a millisecond (see FramePacing.h). A
// window that says nothing gets a post every frame period; one that has not
// taken the last post is looked at again every millisecond.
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
// Thread affinity: construction, Start, RequestStop, Follow, SetActive,
// RestFor, SetNextFrameIn, FrameMessageTaken and destruction on the UI
// thread; the thread itself only reads the stop byte and the window's word,
// posts, writes 2 and ends a rest whose time is up.

#include "client/main/FrameThrottle.h"
#include "platform/core/win32.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class CFramePumpThread {
public:
    static constexpr uint8_t Running = 0;
    static constexpr uint8_t StopRequested = 1;
    static constexpr uint8_t Stopped = 2;

    // Posts message (wParam 0, lParam 0) to window, at most once a period.
    CFramePumpThread(HWND window, UINT message,
                     std::chrono::steady_clock::duration period = std::chrono::milliseconds(FramePeriodMs));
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

    // The window's word after a frame message: its next frame may run once
    // the period allows, and is wanted then, later (the pump rests until
    // then) or never (the pump rests until made active).
    void Follow(const CNextFrame& next);

    // Active (the start): posts when frames are due. Inactive: posts
    // nothing and sleeps until made active or asked to stop; made active
    // again, it posts at once, or when the window said its next frame is
    // due (SetNextFrameIn), whichever is later.
    void SetActive(bool active);
    bool IsActive() const;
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
    using Clock = std::chrono::steady_clock;

    // What the window said last; guarded by m_Lock.
    struct CWord {
        // When the next post is due, and how many times the window has said so.
        Clock::time_point m_Due{};
        uint32_t m_DueSerial = 0;
        // Inactive: resting until m_RestEnd, or until made active when none.
        bool m_Active = true;
        std::optional<Clock::time_point> m_RestEnd;
        // Counts the changes of the two above, so that a rest sees them.
        uint32_t m_RestSerial = 0;
    };

    void Run();
    // Sleeps while inactive: until the rest's end, a change of it, or a stop.
    void Rest();
    // Sleeps until wake; false when woken early by a stop or a rest.
    bool SleepUntil(Clock::time_point wake);
    // Makes the pump inactive until restEnd (none: until made active).
    void SetRest(std::optional<Clock::time_point> restEnd);
    CWord Word() const;

    const HWND m_Window;
    const UINT m_Message;
    const Clock::duration m_Period;
    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    CWord m_Word;
    std::atomic<uint8_t> m_StopFlag{Running};
    // A post not taken yet by the window.
    std::atomic<bool> m_Pending{false};
    std::thread m_Thread;
};
