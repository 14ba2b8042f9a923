#include "client/main/FramePumpThread.h"

#include <chrono>

CFramePumpThread::CFramePumpThread(HWND window, UINT message) : m_Window(window), m_Message(message) {}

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

void CFramePumpThread::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CFramePumpThread::Run()
{
    while (m_StopFlag.load() == Running) {
        if (!m_Active.load()) {
            std::unique_lock<std::mutex> lock(m_WakeMutex);
            m_Wake.wait(lock, [this] { return m_Active.load() || m_StopFlag.load() != Running; });
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_Pending.exchange(true))
            continue;
        // A window that is gone takes nothing; try again on the next round.
        if (!PostMessage(m_Window, m_Message, 0, 0))
            m_Pending.store(false);
    }
    m_StopFlag.store(Stopped);
}
