#include "client/main/FramePumpThread.h"

#include "client/main/FramePacing.h"

#include <algorithm>
#include <chrono>


using PumpClock = std::chrono::steady_clock;

CFramePumpThread::CFramePumpThread(HWND window, UINT message, PumpClock::duration period)
    : m_Window(window), m_Message(message), m_Period(period)
{
}

CFramePumpThread::~CFramePumpThread()
{
    RequestStop();
    Join();
}

void CFramePumpThread::Start()
{
    if (m_Thread.joinable())
        return;
    m_StopFlag.store(Running);
    m_Thread = std::thread([this] { Run(); });
}

void CFramePumpThread::RequestStop()
{
    uint8_t running = Running;
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_StopFlag.compare_exchange_strong(running, StopRequested);
    }
    m_Wake.notify_all();
}

void CFramePumpThread::SetActive(bool active)
{
    const int64_t until = active ? NotResting : RestingForever;
    if (m_RestUntil.load() == until)
        return;
    SetRestUntil(until);
    if (active)
        m_Wake.notify_all();
}

void CFramePumpThread::RestFor(PumpClock::duration delay)
{
    SetRestUntil((PumpClock::now() + delay).time_since_epoch().count());
    m_Wake.notify_all();
}

void CFramePumpThread::SetRestUntil(int64_t until)
{
    std::lock_guard<std::mutex> lock(m_WakeMutex);
    m_RestUntil.store(until);
}

void CFramePumpThread::SetNextFrameIn(PumpClock::duration delay)
{
    m_Due.store((PumpClock::now() + delay).time_since_epoch().count());
    m_DueSerial.fetch_add(1);
}

bool CFramePumpThread::SleepUntil(PumpClock::time_point wake)
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    return !m_Wake.wait_until(lock, wake,
                              [this] { return m_RestUntil.load() != NotResting || m_StopFlag.load() != Running; });
}

void CFramePumpThread::Rest()
{
    int64_t until = m_RestUntil.load();
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    const auto changed = [&] { return m_RestUntil.load() != until || m_StopFlag.load() != Running; };
    if (until == RestingForever) {
        m_Wake.wait(lock, changed);
        return;
    }
    const PumpClock::time_point end{PumpClock::duration(until)};
    // The rest is over: active again, unless the window changed it meanwhile.
    if (!m_Wake.wait_until(lock, end, changed))
        m_RestUntil.compare_exchange_strong(until, NotResting);
}

void CFramePumpThread::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CFramePumpThread::Run()
{
    constexpr auto Retry = std::chrono::milliseconds(1);
    CFramePacing pacing(m_Period);
    PumpClock::time_point wake = PumpClock::now();
    uint32_t serial = m_DueSerial.load();
    while (m_StopFlag.load() == Running) {
        if (m_RestUntil.load() != NotResting) {
            Rest();
            // Made active again (or the rest is over): post at once, but
            // not before the window said its next frame may run. A frame
            // message that came earlier would find the frame too soon after
            // the last one, and its frame would wait a whole period more.
            serial = m_DueSerial.load();
            wake = std::max(PumpClock::now(), PumpClock::time_point(PumpClock::duration(m_Due.load())));
            continue;
        }
        if (!SleepUntil(wake))
            continue;
        const PumpClock::time_point now = PumpClock::now();
        if (m_DueSerial.load() != serial) {
            serial = m_DueSerial.load();
            wake = pacing.Due(PumpClock::time_point(PumpClock::duration(m_Due.load())));
            if (now < wake)
                continue;
        }
        // Not taken yet: look again shortly.
        if (m_Pending.exchange(true)) {
            wake = now + Retry;
            continue;
        }
        // A window that is gone takes nothing; try again shortly.
        if (!PostMessage(m_Window, m_Message, 0, 0)) {
            m_Pending.store(false);
            wake = now + Retry;
            continue;
        }
        wake = pacing.Posted(now);
    }
    m_StopFlag.store(Stopped);
}
