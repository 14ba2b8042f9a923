#include "client/main/FramePumpThread.h"

#include "client/main/FramePacing.h"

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
    if (m_Active.load() == active)
        return;
    {
        // Under the lock, so the thread cannot miss the change between its
        // test and its wait.
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_Active.store(active);
    }
    if (active)
        m_Wake.notify_all();
}

void CFramePumpThread::SetNextFrameIn(PumpClock::duration delay)
{
    m_Due.store((PumpClock::now() + delay).time_since_epoch().count());
    m_DueSerial.fetch_add(1);
}

bool CFramePumpThread::SleepUntil(PumpClock::time_point wake)
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    return !m_Wake.wait_until(lock, wake, [this] { return !m_Active.load() || m_StopFlag.load() != Running; });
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
        if (!m_Active.load()) {
            std::unique_lock<std::mutex> lock(m_WakeMutex);
            m_Wake.wait(lock, [this] { return m_Active.load() || m_StopFlag.load() != Running; });
            wake = PumpClock::now();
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
