#include "server/hash_workers.h"

CHashWorkers::CHashWorkers(int threads)
{
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i)
        m_Threads.emplace_back([this] { Work(); });
}

CHashWorkers::~CHashWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        m_Jobs.clear();
    }
    m_Ready.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

void CHashWorkers::Submit(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jobs.push_back(std::move(job));
    }
    m_Ready.notify_one();
}

void CHashWorkers::Work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Ready.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
            if (m_Stopping)
                return;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
        }
        job();
    }
}
