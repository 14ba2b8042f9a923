/*
 * Keeps at most one seat hold per user id in a map. Hold adds or replaces it, Release hands it
 * back when the user returns, and TakeExpired and NextDeadline let the caller's own clock drive
 * expiry.
 */
#include "server/seat_holds.h"

#include <algorithm>

void CSeatHolds::Hold(uint32_t uid, int tableId, int seat, int64_t nowMs, int64_t holdMs)
{
    // A negative holdMs counts as 0, so the hold expires at nowMs.
    m_Holds[uid] = SeatHold{uid, tableId, seat, nowMs + std::max<int64_t>(holdMs, 0)};
}

std::optional<SeatHold> CSeatHolds::Release(uint32_t uid)
{
    auto found = m_Holds.find(uid);
    if (found == m_Holds.end())
        return std::nullopt;
    SeatHold hold = found->second;
    m_Holds.erase(found);
    return hold;
}

std::vector<SeatHold> CSeatHolds::TakeExpired(int64_t nowMs)
{
    std::vector<SeatHold> expired;
    for (auto it = m_Holds.begin(); it != m_Holds.end();) {
        if (it->second.deadlineMs <= nowMs) {
            expired.push_back(it->second);
            it = m_Holds.erase(it);
        } else {
            ++it;
        }
    }
    // The map yields holds in uid order; the stable sort puts them in deadline order, and equal
    // deadlines keep their uid order.
    std::stable_sort(expired.begin(), expired.end(),
                     [](const SeatHold& a, const SeatHold& b) { return a.deadlineMs < b.deadlineMs; });
    return expired;
}

std::optional<int64_t> CSeatHolds::NextDeadline() const
{
    std::optional<int64_t> next;
    for (const auto& [uid, hold] : m_Holds)
        if (!next || hold.deadlineMs < *next)
            next = hold.deadlineMs;
    return next;
}
