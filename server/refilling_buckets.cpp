/*
 * Keeps each key's bucket as the time at which it is full again. Take first forgets records whose
 * bucket is already full, then allows a take while that time lies at most burst - 1 refills ahead.
 */
#include "server/refilling_buckets.h"

#include <algorithm>

CRefillingBuckets::CRefillingBuckets(size_t burst, int64_t refillMs, size_t maxRecords)
    : m_Burst(burst), m_RefillMs(std::max<int64_t>(refillMs, 0)), m_FullAt(maxRecords)
{
}

bool CRefillingBuckets::Take(const std::string& key, int64_t nowMs)
{
    m_FullAt.EraseOldestWhile([nowMs](int64_t fullAtMs) { return fullAtMs <= nowMs; });
    if (m_Burst == 0)
        return false;
    const int64_t* kept = m_FullAt.Find(key);
    const int64_t fullAtMs = kept ? std::max(*kept, nowMs) : nowMs;
    // With burst 3 and refillMs 100, takes at 0 move the time to 100, 200 and 300. A fourth take
    // finds 300 - 0 > 200 and is refused.
    if (fullAtMs - nowMs > static_cast<int64_t>(m_Burst - 1) * m_RefillMs)
        return false;
    *m_FullAt.Touch(key, [](int64_t) { return true; }) = fullAtMs + m_RefillMs;
    return true;
}
