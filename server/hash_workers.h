#pragma once
// CHashWorkers: a few threads that run the slow password hashes, so a login
// never stalls the event loop. A job runs on a worker thread and hands its
// result back to the loop with CEventLoop::Post. The destructor lets the
// workers finish the job they hold and drops the queued ones.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CHashWorkers {
public:
    explicit CHashWorkers(int threads);
    ~CHashWorkers();
    CHashWorkers(const CHashWorkers&) = delete;
    CHashWorkers& operator=(const CHashWorkers&) = delete;

    void Submit(std::function<void()> job);

private:
    void Work();

    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<std::function<void()>> m_Jobs;
    bool m_Stopping = false;
    std::vector<std::thread> m_Threads;
};
