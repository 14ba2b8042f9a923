#include "client/main/FramePumpThread.h"

#include "client/main/FramePacing.h"

#include <algorithm>

CFramePumpThread::CFramePumpThread(HWND window, UINT message, Clock::duration period)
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
        std::lock_guard<std::mutex> lock(m_Lock);
        m_StopFlag.compare_exchange_strong(running, StopRequested);
    }
    m_Wake.notify_all();
}

void CFramePumpThread::Follow(const CNextFrame& next)
{
    // Said also before a rest: a change that ends it early (a deal's next
    // card) then gets its frame when the period allows, not a frame message
    // the throttle turns away, whose frame would come a period later.
    SetNextFrameIn(std::chrono::milliseconds(next.m_PeriodIn));
    if (!next.m_WantedIn)
        SetActive(false);
    else if (*next.m_WantedIn > next.m_PeriodIn)
        RestFor(std::chrono::milliseconds(*next.m_WantedIn));
}

void CFramePumpThread::SetActive(bool active)
{
    if (!active) {
        SetRest(std::nullopt);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Word.m_Active)
            return;
        m_Word.m_Active = true;
        m_Word.m_RestEnd.reset();
        ++m_Word.m_RestSerial;
    }
    m_Wake.notify_all();
}

bool CFramePumpThread::IsActive() const
{
    return Word().m_Active;
}

void CFramePumpThread::RestFor(Clock::duration delay)
{
    SetRest(Clock::now() + delay);
}

void CFramePumpThread::SetRest(std::optional<Clock::time_point> restEnd)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Word.m_Active && m_Word.m_RestEnd == restEnd)
            return;
        m_Word.m_Active = false;
        m_Word.m_RestEnd = restEnd;
        ++m_Word.m_RestSerial;
    }
    m_Wake.notify_all();
}

void CFramePumpThread::SetNextFrameIn(Clock::duration delay)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Word.m_Due = Clock::now() + delay;
    ++m_Word.m_DueSerial;
}

CFramePumpThread::CWord CFramePumpThread::Word() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Word;
}

bool CFramePumpThread::SleepUntil(Clock::time_point wake)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    return !m_Wake.wait_until(lock, wake, [this] { return !m_Word.m_Active || m_StopFlag.load() != Running; });
}

void CFramePumpThread::Rest()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    const uint32_t serial = m_Word.m_RestSerial;
    const auto changed = [&] { return m_Word.m_RestSerial != serial || m_StopFlag.load() != Running; };
    if (!m_Word.m_RestEnd) {
        m_Wake.wait(lock, changed);
        return;
    }
    // The rest is over: active again, unless the window changed it meanwhile.
    if (!m_Wake.wait_until(lock, *m_Word.m_RestEnd, changed)) {
        m_Word.m_Active = true;
        m_Word.m_RestEnd.reset();
        ++m_Word.m_RestSerial;
    }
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
    Clock::time_point wake = Clock::now();
    uint32_t serial = Word().m_DueSerial;
    while (m_StopFlag.load() == Running) {
        if (!Word().m_Active) {
            Rest();
            // Made active again (or the rest is over): post at once, but
            // not before the window said its next frame may run. A frame
            // message that came earlier would find the frame too soon after
            // the last one, and its frame would wait a whole period more.
            const CWord word = Word();
            serial = word.m_DueSerial;
            wake = std::max(Clock::now(), word.m_Due);
            continue;
        }
        if (!SleepUntil(wake))
            continue;
        const Clock::time_point now = Clock::now();
        const CWord word = Word();
        if (word.m_DueSerial != serial) {
            serial = word.m_DueSerial;
            wake = pacing.Due(word.m_Due);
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
