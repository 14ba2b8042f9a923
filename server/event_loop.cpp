/*
 * Runs one epoll loop on one thread. Descriptors map to handlers held by shared_ptr and keyed by
 * fd. One-shot timers sit in a multimap ordered by deadline, with an id index so they can be
 * cancelled. Tasks from other threads queue under a mutex and wake the loop through an eventfd.
 * Each pass of Run waits until the earliest timer deadline, dispatches the ready descriptors, then
 * runs posted tasks, then due timers, then the round-end hook.
 */
#include "server/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "qnp/log.h"

CEventLoop::CEventLoop()
{
    m_Epoll = epoll_create1(EPOLL_CLOEXEC);
    m_WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The wake descriptor is watched like any other. Its handler drains the counter so
    // level-triggered epoll stops reporting it, and the posted tasks that caused the wake run
    // later in the same round.
    Watch(m_WakeFd, EPOLLIN, [this](uint32_t) {
        uint64_t count;
        while (read(m_WakeFd, &count, sizeof count) > 0) {
        }
    });
}

CEventLoop::~CEventLoop()
{
    if (m_WakeFd >= 0)
        close(m_WakeFd);
    if (m_Epoll >= 0)
        close(m_Epoll);
}

bool CEventLoop::Watch(int fd, uint32_t events, IoHandler handler)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        return false;
    // The handler is stored only after epoll accepts the descriptor, so a failed Watch leaves no
    // entry. Watching an fd twice fails at EPOLL_CTL_ADD and keeps the first handler.
    m_Handlers[fd] = std::make_shared<IoHandler>(std::move(handler));
    return true;
}

void CEventLoop::Rewatch(int fd, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    epoll_ctl(m_Epoll, EPOLL_CTL_MOD, fd, &event);
}

void CEventLoop::Unwatch(int fd)
{
    epoll_ctl(m_Epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_Handlers.erase(fd);
}

uint64_t CEventLoop::AddTimer(int64_t delayMs, Task task)
{
    uint64_t id = m_NextTimerId++;
    // A multimap allows equal deadlines, which run in insertion order. The index keeps the
    // iterator, which stays valid while other timers are inserted or erased.
    auto where = m_Timers.emplace(NowMs() + delayMs, Timer{id, std::move(task)});
    m_TimerIndex[id] = where;
    return id;
}

void CEventLoop::CancelTimer(uint64_t id)
{
    auto found = m_TimerIndex.find(id);
    if (found == m_TimerIndex.end())
        return;
    m_Timers.erase(found->second);
    m_TimerIndex.erase(found);
}

void CEventLoop::Post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_PostedMutex);
        m_Posted.push_back(std::move(task));
    }
    Wake();
}

void CEventLoop::Stop()
{
    m_Stopping = true;
    Wake();
}

void CEventLoop::Wake()
{
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_WakeFd, &one, sizeof one);
}

int64_t CEventLoop::NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int CEventLoop::NextTimeout() const
{
    if (m_Timers.empty())
        return -1;
    // Example: a deadline 5 ms in the past gives 0, so epoll_wait returns at once; with no timers,
    // -1 waits until a descriptor or a wake fires.
    int64_t wait = m_Timers.begin()->first - NowMs();
    return wait <= 0 ? 0 : static_cast<int>(std::min<int64_t>(wait, INT_MAX));
}

void CEventLoop::RunPosted()
{
    std::vector<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(m_PostedMutex);
        // Swapping takes the queue out under the lock, so the tasks run without holding the mutex.
        // A task that posts again lands in the next round.
        tasks.swap(m_Posted);
    }
    for (Task& task : tasks)
        task();
}

void CEventLoop::RunDueTimers()
{
    const int64_t now = NowMs();
    while (!m_Timers.empty() && m_Timers.begin()->first <= now) {
        // The timer is moved out and removed from both maps before its task runs. The task may
        // then add timers or cancel any id, including its own, which finds nothing, without
        // disturbing this loop.
        Timer timer = std::move(m_Timers.begin()->second);
        m_TimerIndex.erase(timer.id);
        m_Timers.erase(m_Timers.begin());
        timer.task();
    }
}

void CEventLoop::Run()
{
    constexpr int MAX_EVENTS = 256;
    epoll_event events[MAX_EVENTS];
    while (!m_Stopping) {
        ++m_Round;
        int count = epoll_wait(m_Epoll, events, MAX_EVENTS, NextTimeout());
        // On EINTR, count is negative, so no event is dispatched, but the round still runs posted
        // tasks, timers and the hook.
        if (count < 0 && errno != EINTR) {
            Log(3, "epoll_wait failed: %d", errno);
            break;
        }
        for (int i = 0; i < count; ++i) {
            // The lookup is made per event because a handler earlier in this batch may have
            // unwatched this descriptor; its event is then skipped.
            auto found = m_Handlers.find(events[i].data.fd);
            if (found == m_Handlers.end())
                continue;
            std::shared_ptr<IoHandler> handler = found->second;  // survives an Unwatch inside the call
            (*handler)(events[i].events);
        }
        RunPosted();
        RunDueTimers();
        if (m_RoundEnd)
            m_RoundEnd();
    }
}
