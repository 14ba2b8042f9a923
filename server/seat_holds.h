#pragma once
// CSeatHolds: the seats kept for people whose connection dropped, by user
// id, each until its deadline. Time is passed in by the caller (the event
// loop's milliseconds, or a test's own), so expiry is driven, not waited for.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct SeatHold {
    uint32_t uid = 0;
    int tableId = 0;
    int seat = 0;
    int64_t deadlineMs = 0;
};

class CSeatHolds {
public:
    // Keeps the seat for uid until nowMs + holdMs (replacing any earlier hold).
    void Hold(uint32_t uid, int tableId, int seat, int64_t nowMs, int64_t holdMs);
    // The hold of uid, taken out; none when it has none.
    std::optional<SeatHold> Release(uint32_t uid);
    bool Holds(uint32_t uid) const { return m_Holds.count(uid) != 0; }
    // The holds whose deadline is at or before nowMs, taken out, earliest first.
    std::vector<SeatHold> TakeExpired(int64_t nowMs);
    // The earliest deadline; none when nothing is held.
    std::optional<int64_t> NextDeadline() const;
    size_t Count() const { return m_Holds.size(); }

private:
    std::map<uint32_t, SeatHold> m_Holds;
};
