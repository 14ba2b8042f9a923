/*
 * Runs queued hash jobs on a fixed pool of threads that share one mutex. Submit checks the suspect
 * and per-share limits and queues the job in its lane. Work waits on m_Ready, takes a job with
 * Next and runs it without the lock. Release gives back the counts when a job ends or Cancel drops
 * it, and an entry of m_ServedAt lives only while its share has a job taken.
 */
#include "server/hash_workers.h"

#include <algorithm>

CHashWorkers::CHashWorkers(int threads, size_t maxSuspectJobs, size_t maxJobsPerAddress)
    : m_MaxSuspectJobs(maxSuspectJobs), m_MaxJobsPerAddress(maxJobsPerAddress)
{
    // A count below 1 still starts one thread, so queued jobs are served.
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i)
        m_Threads.emplace_back([this] { Work(); });
}

CHashWorkers::~CHashWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
        // Queued jobs are cleared without running their dropped callbacks; a worker holding a job
        // finishes it and returns at its next wait.
        for (std::deque<Job>& lane : m_Lanes)
            lane.clear();
    }
    m_Ready.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

bool CHashWorkers::Submit(uint64_t owner, const std::string& share, std::function<void()> job, HashLane lane,
                          std::function<void()> dropped)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopping || (lane == HashLane::Suspect && m_SuspectTaken >= m_MaxSuspectJobs))
            return false;
        // The bool keys account shares apart from origin shares, so an account name and an address
        // with the same text never share a count.
        Share key(lane == HashLane::Known, share);
        size_t& taken = m_TakenByShare[key];
        // operator[] has just inserted a zero entry for a new share; if a limit of 0 refuses it,
        // that entry is erased so the map holds only shares with jobs.
        if (lane != HashLane::Known && taken >= m_MaxJobsPerAddress) {
            if (taken == 0)
                m_TakenByShare.erase(key);
            return false;
        }
        ++taken;
        if (lane == HashLane::Suspect)
            ++m_SuspectTaken;
        m_Lanes[static_cast<size_t>(lane)].push_back(
            Job{owner, std::move(key), lane, std::move(job), std::move(dropped)});
        ++m_Waiting;
    }
    m_Ready.notify_one();
    return true;
}

bool CHashWorkers::Cancel(uint64_t owner)
{
    std::vector<std::function<void()>> dropped;
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (std::deque<Job>& lane : m_Lanes) {
            for (auto job = lane.begin(); job != lane.end();) {
                if (job->owner == owner) {
                    Release(*job);
                    --m_Waiting;
                    if (job->dropped)
                        dropped.push_back(std::move(job->dropped));
                    job = lane.erase(job);
                } else {
                    ++job;
                }
            }
        }
        running = std::find(m_Running.begin(), m_Running.end(), owner) != m_Running.end();
    }
    // Run after the lock is released, so a callback may call back into this object.
    for (const std::function<void()>& giveBack : dropped)
        giveBack();
    return !running;
}

uint64_t CHashWorkers::JobsRun() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_JobsRun;
}

size_t CHashWorkers::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Waiting;
}

void CHashWorkers::Release(const Job& job)
{
    if (job.lane == HashLane::Suspect)
        --m_SuspectTaken;
    auto found = m_TakenByShare.find(job.share);
    // When a share's last job ends its pick is forgotten too, so its next job counts as never
    // served (0) and goes first in its lane.
    if (found != m_TakenByShare.end() && --found->second == 0) {
        m_TakenByShare.erase(found);
        m_ServedAt.erase(job.share);
    }
}

CHashWorkers::Job CHashWorkers::Next()
{
    // Example: Known and Clean hold jobs. Known is picked and Clean's count goes 1, 2, 3. On the
    // fourth pick Clean's count equals SHARE_PASSES, so Clean is taken ahead of Known and reset to
    // 0. Callers hold m_Waiting above 0, so some lane holds a job.
    size_t pick = LANES;
    for (size_t lane = 0; lane < LANES; ++lane) {
        if (m_Lanes[lane].empty())
            continue;
        if (pick == LANES || m_PassedOver[lane] >= SHARE_PASSES)
            pick = lane;
        if (m_PassedOver[lane] >= SHARE_PASSES)
            break;
    }
    for (size_t lane = 0; lane < LANES; ++lane)
        m_PassedOver[lane] = lane == pick || m_Lanes[lane].empty() ? 0 : m_PassedOver[lane] + 1;
    std::deque<Job>& jobs = m_Lanes[pick];
    auto servedAt = [this](const Share& share) {
        auto found = m_ServedAt.find(share);
        return found == m_ServedAt.end() ? uint64_t{0} : found->second;
    };
    auto chosen = jobs.begin();
    uint64_t oldest = servedAt(chosen->share);
    // The scan stops at a share served 0, since none can be older; ties keep the earlier job.
    for (auto other = std::next(jobs.begin()); other != jobs.end() && oldest != 0; ++other) {
        if (const uint64_t served = servedAt(other->share); served < oldest) {
            chosen = other;
            oldest = served;
        }
    }
    // Pre-incremented from 0, so a stored pick is never 0 and 0 keeps meaning never served.
    m_ServedAt[chosen->share] = ++m_Picks;
    Job job = std::move(*chosen);
    jobs.erase(chosen);
    --m_Waiting;
    return job;
}

void CHashWorkers::Work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Ready.wait(lock, [this] { return m_Stopping || m_Waiting > 0; });
            if (m_Stopping)
                return;
            job = Next();
            // Recorded so Cancel can tell a running job; one entry is erased per finished job.
            m_Running.push_back(job.owner);
            ++m_JobsRun;
        }
        job.work();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Running.erase(std::find(m_Running.begin(), m_Running.end(), job.owner));
        Release(job);
    }
}
