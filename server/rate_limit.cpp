/*
 * Keeps, for each key, the times of its events still inside the window in a deque, oldest first.
 * Allow and WouldAllow both trim a key's deque before counting it. Every 1024th lookup also sweeps
 * out the keys whose newest event has left the window.
 */
#include "server/rate_limit.h"

namespace {

// Every this many calls all keys are looked at and idle ones dropped.
constexpr size_t SWEEP_EVERY = 1024;

}  // namespace

std::deque<int64_t>* CRateLimit::Recent(const std::string& key, int64_t nowMs)
{
    if (++m_CallsSinceSweep >= SWEEP_EVERY)
        ForgetIdle(nowMs);
    auto found = m_Events.find(key);
    if (found == m_Events.end())
        return nullptr;
    std::deque<int64_t>& times = found->second;
    // An event exactly m_WindowMs old has already left the window: with a 1000 ms window, an event
    // at 0 no longer counts at 1000.
    while (!times.empty() && nowMs - times.front() >= m_WindowMs)
        times.pop_front();
    return &times;
}

bool CRateLimit::WouldAllow(const std::string& key, int64_t nowMs)
{
    const std::deque<int64_t>* times = Recent(key, nowMs);
    return !times || times->size() < m_MaxEvents;
}

bool CRateLimit::Allow(const std::string& key, int64_t nowMs)
{
    if (!WouldAllow(key, nowMs))
        return false;
    m_Events[key].push_back(nowMs);
    return true;
}

void CRateLimit::ForgetIdle(int64_t nowMs)
{
    m_CallsSinceSweep = 0;
    for (auto entry = m_Events.begin(); entry != m_Events.end();) {
        if (entry->second.empty() || nowMs - entry->second.back() >= m_WindowMs)
            entry = m_Events.erase(entry);
        else
            ++entry;
    }
}
