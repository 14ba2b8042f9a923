#pragma once
// CRateLimit: at most a number of events per key (an address, a machine id)
// within a sliding time window. A refused event is not counted, so a client
// that keeps trying is let in again once its earlier events leave the
// window. Keys with no event left in the window are forgotten as the limiter
// is used.
//
// Thread affinity: one thread (the event loop's).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class CRateLimit {
public:
    CRateLimit(size_t maxEvents, int64_t windowMs) : m_MaxEvents(maxEvents), m_WindowMs(windowMs) {}

    // Counts one event of key at nowMs and returns true, or returns false
    // when key has had its maximum within the window.
    bool Allow(const std::string& key, int64_t nowMs);
    // Whether Allow would return true, counting nothing.
    bool WouldAllow(const std::string& key, int64_t nowMs);
    size_t KeyCount() const { return m_Events.size(); }

private:
    std::deque<int64_t>* Recent(const std::string& key, int64_t nowMs);
    void ForgetIdle(int64_t nowMs);

    const size_t m_MaxEvents;
    const int64_t m_WindowMs;
    std::unordered_map<std::string, std::deque<int64_t>> m_Events;
    size_t m_CallsSinceSweep = 0;
};
