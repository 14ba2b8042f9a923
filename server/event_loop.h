#pragma once
// CEventLoop: the server's one event loop over epoll. File descriptors are
// watched with a handler each, one-shot timers run at their deadline, and
// tasks posted from other threads (the password workers) run on the loop's
// thread. After each round of events the round-end hook runs (the server
// flushes the send buffers filled during the round there).
//
// Thread affinity: everything but Post and Stop belongs to the thread that
// calls Run. A handler may watch, rewatch or unwatch any descriptor,
// including its own, while it runs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class CEventLoop {
public:
    using IoHandler = std::function<void(uint32_t events)>;
    using Task = std::function<void()>;

    CEventLoop();
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    // events are EPOLLIN / EPOLLOUT bits; level-triggered.
    bool Watch(int fd, uint32_t events, IoHandler handler);
    void Rewatch(int fd, uint32_t events);
    void Unwatch(int fd);

    // A one-shot timer; the id cancels it.
    uint64_t AddTimer(int64_t delayMs, Task task);
    void CancelTimer(uint64_t id);
    // Runs after every round of events and timers.
    void SetRoundEnd(Task task) { m_RoundEnd = std::move(task); }

    // Thread-safe: task runs on the loop's thread at its next round.
    void Post(Task task);
    // Runs until Stop.
    void Run();
    // Thread-safe.
    void Stop();

    // Milliseconds of the steady clock.
    static int64_t NowMs();
    // Counts the rounds: the same from one round's events to its round end.
    uint64_t Round() const { return m_Round; }

private:
    void Wake();
    void RunPosted();
    void RunDueTimers();
    int NextTimeout() const;

    int m_Epoll = -1;
    int m_WakeFd = -1;
    std::atomic<bool> m_Stopping{false};
    std::unordered_map<int, std::shared_ptr<IoHandler>> m_Handlers;
    struct Timer {
        uint64_t id;
        Task task;
    };
    std::multimap<int64_t, Timer> m_Timers;
    std::unordered_map<uint64_t, std::multimap<int64_t, Timer>::iterator> m_TimerIndex;
    uint64_t m_NextTimerId = 1;
    std::mutex m_PostedMutex;
    std::vector<Task> m_Posted;
    Task m_RoundEnd;
    uint64_t m_Round = 0;
};
