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
    m_StopFlag.compare_exchange_strong(running, StopRequested);
}

void CFramePumpThread::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CFramePumpThread::Run()
{
    while (m_StopFlag.load() == Running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_Pending.exchange(true))
            continue;
        // A window that is gone takes nothing; try again on the next round.
        if (!PostMessage(m_Window, m_Message, 0, 0))
            m_Pending.store(false);
    }
    m_StopFlag.store(Stopped);
}
