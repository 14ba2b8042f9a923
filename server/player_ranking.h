#pragma once
// CPlayerRanking: the ranked players in ranking order, kept in memory, so
// that a player's place and the first rows of the ranking lists cost a
// look-up, not a pass over every player.
//
// A player is ranked with at least one game (wins + losses + draws above 0)
// above level 0 (the client shows no rank at level 0 or below); the order is by points (descending), then level
// (descending), then user id. This is the order and the place the
// accounts store gave by summing its game-data table for every request; the
// store (account_store.h) fills the ranking once from that table and then
// sets again every player whose items were written since (it is told by the
// database itself, so it is never behind when it is asked).
//
// Cost: a place is a hash look-up and a binary search; a player set anew
// moves by a rotation of the players between its old and its new place
// (small for a hand's result, at most the whole list for a new player:
// 24 bytes per ranked player). Memory: about 120 bytes per ranked player.
//
// Thread affinity: one thread (its store's).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class CPlayerRanking {
public:
    // The game-data items the ranking is made of.
    struct Standing {
        int64_t points = 0;  // "jf"
        int64_t level = 0;   // "dw"
        int64_t wins = 0;    // "wi"
        int64_t losses = 0;  // "lo"
        int64_t draws = 0;   // "dr"
    };

    static bool IsRanked(const Standing& standing);

    // Replaces the whole ranking by these players, by user id (the
    // unranked among them are left out).
    void Reset(std::unordered_map<uint32_t, Standing> players);
    // uid's items are standing now: it takes its place, or leaves the
    // ranking when it is not ranked any more.
    void Set(uint32_t uid, const Standing& standing);

    // 1 for the first; 0 for a player that is not ranked.
    uint32_t Place(uint32_t uid) const;
    size_t Count() const { return m_Order.size(); }
    // Visits the ranked players from the first on while visit returns true.
    void Visit(const std::function<bool(uint32_t uid, const Standing& standing)>& visit) const;

private:
    struct Entry {
        int64_t points;
        int64_t level;
        uint32_t uid;
    };
    static Entry EntryOf(uint32_t uid, const Standing& standing) { return {standing.points, standing.level, uid}; }
    // Ranking order: the first goes first.
    static bool Before(const Entry& a, const Entry& b);
    size_t IndexOf(const Entry& entry) const;

    std::vector<Entry> m_Order;
    std::unordered_map<uint32_t, Standing> m_Ranked;
};
