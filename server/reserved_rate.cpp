/*
 * Each key's record sits in a CRecentRecords store kept in order of last Hold or Keep, so the idle
 * test in Idle both forgets records from the oldest and judges whether a full store still has
 * room. HasPlace trims a record's expired times before counting, and GiveBack erases a record left
 * with nothing, so the store holds only records that still matter.
 */
#include "server/reserved_rate.h"

#include <algorithm>

CReservedRate::CReservedRate(size_t maxEvents, int64_t windowMs, size_t maxRecords)
    : m_MaxEvents(maxEvents), m_WindowMs(windowMs), m_Records(maxRecords)
{
}

bool CReservedRate::Idle(const Record& record, int64_t nowMs) const
{
    // A record is idle when it holds no place and has no event, or its newest event is a whole
    // window old; only then may it be forgotten.
    return record.held == 0 && (record.times.empty() || nowMs - record.times.back() >= m_WindowMs);
}

bool CReservedRate::HasPlace(const std::string& key, int64_t nowMs)
{
    auto idle = [this, nowMs](const Record& record) { return Idle(record, nowMs); };
    m_Records.EraseOldestWhile(idle);
    Record* record = m_Records.Find(key);
    if (!record)
        return m_MaxEvents > 0 && m_Records.HasPlace(idle);
    std::vector<int64_t>& times = record->times;
    // Times are oldest first, so everything before the first one inside the window goes: with a
    // window of 3,600,000 ms at 4,000,000, the times 300,000, 500,000 and 3,900,000 leave the last
    // two.
    times.erase(times.begin(), std::find_if(times.begin(), times.end(),
                                            [&](int64_t timeMs) { return nowMs - timeMs < m_WindowMs; }));
    // Held places count like events, so with a maximum of 10, seven events and three held give no
    // place.
    return times.size() + record->held < m_MaxEvents;
}

void CReservedRate::Hold(const std::string& key, int64_t nowMs)
{
    if (Record* record = m_Records.Touch(key, [&](const Record& oldest) { return Idle(oldest, nowMs); }))
        ++record->held;
}

void CReservedRate::Keep(const std::string& key, int64_t nowMs)
{
    Record* record = m_Records.Find(key);
    if (!record || record->held == 0)
        return;
    --record->held;
    record->times.push_back(nowMs);
    // Now the newest: the record is there, so nothing is dropped for it.
    m_Records.Touch(key, [](const Record&) { return false; });
}

void CReservedRate::GiveBack(const std::string& key)
{
    Record* record = m_Records.Find(key);
    if (!record || record->held == 0)
        return;
    // A record left with no held place and no event is erased at once.
    if (--record->held == 0 && record->times.empty())
        m_Records.Erase(key);
}
