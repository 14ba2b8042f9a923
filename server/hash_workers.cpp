#include "server/hash_workers.h"

CHashWorkers::CHashWorkers(int threads, size_t maxJobs, size_t maxJobsPerAddress)
    : m_MaxJobs(maxJobs), m_MaxJobsPerAddress(maxJobsPerAddress)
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

bool CHashWorkers::Submit(uint64_t owner, const std::string& address, std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopping || m_Taken >= m_MaxJobs)
            return false;
        size_t& ofAddress = m_TakenByAddress[address];
        if (ofAddress >= m_MaxJobsPerAddress) {
            if (ofAddress == 0)
                m_TakenByAddress.erase(address);
            return false;
        }
        ++ofAddress;
        ++m_Taken;
        m_Jobs.push_back(Job{owner, address, std::move(job)});
    }
    m_Ready.notify_one();
    return true;
}

void CHashWorkers::Cancel(uint64_t owner)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto job = m_Jobs.begin(); job != m_Jobs.end();) {
        if (job->owner == owner) {
            Release(job->address);
            job = m_Jobs.erase(job);
        } else {
            ++job;
        }
    }
}

uint64_t CHashWorkers::JobsRun() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_JobsRun;
}

void CHashWorkers::Release(const std::string& address)
{
    --m_Taken;
    auto found = m_TakenByAddress.find(address);
    if (found != m_TakenByAddress.end() && --found->second == 0)
        m_TakenByAddress.erase(found);
}

void CHashWorkers::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Ready.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
            if (m_Stopping)
                return;
            job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            ++m_JobsRun;
        }
        job.work();
        std::lock_guard<std::mutex> lock(m_Mutex);
        Release(job.address);
    }
}
