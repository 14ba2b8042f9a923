#pragma once
// CHashWorkers: a few threads that run the slow password hashes, so a login
// never stalls the event loop. A job runs on a worker thread and hands its
// result back to the loop with CEventLoop::Post. The destructor lets the
// workers finish the job they hold and drops the queued ones.
//
// The queue is bounded: at most maxJobs jobs wait or run at once, and at
// most maxJobsPerAddress of them for one peer address, so a burst of logins
// is refused at the door instead of delaying everyone's by its length. Jobs
// run in the order they were taken. A job carries the id of the session it
// belongs to; Cancel drops the session's jobs not yet started (a closed
// connection's password is not hashed).
//
// Thread affinity: Submit, Cancel and JobsRun may be called from any thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CHashWorkers {
public:
    CHashWorkers(int threads, size_t maxJobs, size_t maxJobsPerAddress);
    ~CHashWorkers();
    CHashWorkers(const CHashWorkers&) = delete;
    CHashWorkers& operator=(const CHashWorkers&) = delete;

    // False, with the job dropped, when the queue or the address's share of
    // it is full.
    bool Submit(uint64_t owner, const std::string& address, std::function<void()> job);
    void Cancel(uint64_t owner);
    // Jobs started so far.
    uint64_t JobsRun() const;

private:
    struct Job {
        uint64_t owner = 0;
        std::string address;
        std::function<void()> work;
    };
    void Work();
    // Called with m_Mutex held.
    void Release(const std::string& address);

    const size_t m_MaxJobs;
    const size_t m_MaxJobsPerAddress;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<Job> m_Jobs;
    // Jobs queued or running, in all and per address.
    size_t m_Taken = 0;
    std::unordered_map<std::string, size_t> m_TakenByAddress;
    uint64_t m_JobsRun = 0;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};
