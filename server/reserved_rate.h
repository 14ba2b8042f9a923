#pragma once
// CReservedRate: at most maxEvents per key (an address, a machine id)
// within a sliding window, for events that are known to have happened only
// some time after they were let through. A place is held when an event is
// let through (Hold) and then kept, as an event at the time it happened
// (Keep), or given back (GiveBack). Held places count against the maximum
// like events, so events under way cannot pass it together, and one that
// did not happen leaves the rate as it was.
//
// A record lives while it holds a place or an event within the window.
// Records are kept in the order they were last held or kept in, so the
// oldest is the first whose window passes; those that hold nothing any more
// are forgotten from the oldest as places are asked for, never by walking
// them all. At most maxRecords are kept: while that many are within their
// window, a key without a record has no place (HasPlace false) until one
// of them is forgotten. A record is never dropped for another key, so the
// bound takes nothing from a key that has one.
//
// Thread affinity: its owner's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/recent_records.h"

class CReservedRate {
public:
    CReservedRate(size_t maxEvents, int64_t windowMs, size_t maxRecords);

    // Whether key may hold one more place at nowMs.
    bool HasPlace(const std::string& key, int64_t nowMs);
    // Holds a place of key; only after HasPlace said it may at nowMs.
    void Hold(const std::string& key, int64_t nowMs);
    // A held place of key: its event happened at nowMs, or it did not.
    void Keep(const std::string& key, int64_t nowMs);
    void GiveBack(const std::string& key);
    size_t Size() const { return m_Records.Size(); }

private:
    struct Record {
        std::vector<int64_t> times;  // events, oldest first (those out of the window go lazily)
        size_t held = 0;
    };
    bool Idle(const Record& record, int64_t nowMs) const;

    const size_t m_MaxEvents;
    const int64_t m_WindowMs;
    CRecentRecords<std::string, Record> m_Records;
};
