/*
 * Keeps two views of the same players: m_Ranked maps uid to standing, and m_Order holds their
 * entries sorted by Before. Reset builds both from scratch, and Set adds, moves or removes one
 * player in both, so they always hold the same uids. Place and Visit then read the order without
 * sorting it.
 */
#include "server/player_ranking.h"

#include <algorithm>

bool CPlayerRanking::IsRanked(const Standing& standing)
{
    // Summed without overflow, whatever the items hold.
    const long double games =
        static_cast<long double>(standing.wins) + static_cast<long double>(standing.losses) + standing.draws;
    return standing.level > 0 && games > 0;
}

bool CPlayerRanking::Before(const Entry& a, const Entry& b)
{
    if (a.points != b.points)
        return a.points > b.points;
    if (a.level != b.level)
        return a.level > b.level;
    // uid breaks every tie, so no two entries compare equal and each player has exactly one place.
    return a.uid < b.uid;
}

size_t CPlayerRanking::IndexOf(const Entry& entry) const
{
    // Because entries are unique, lower_bound lands on the entry itself when it is present, or
    // else where it belongs.
    return static_cast<size_t>(std::lower_bound(m_Order.begin(), m_Order.end(), entry, Before) - m_Order.begin());
}

void CPlayerRanking::Reset(std::unordered_map<uint32_t, Standing> players)
{
    std::erase_if(players, [](const auto& player) { return !IsRanked(player.second); });
    m_Ranked = std::move(players);
    m_Order.clear();
    m_Order.reserve(m_Ranked.size());
    for (const auto& [uid, standing] : m_Ranked)
        m_Order.push_back(EntryOf(uid, standing));
    std::sort(m_Order.begin(), m_Order.end(), Before);
}

void CPlayerRanking::Set(uint32_t uid, const Standing& standing)
{
    const bool ranked = IsRanked(standing);
    const Entry entry = EntryOf(uid, standing);
    auto found = m_Ranked.find(uid);
    if (found == m_Ranked.end()) {
        if (!ranked)
            return;
        m_Ranked.emplace(uid, standing);
        m_Order.insert(m_Order.begin() + static_cast<ptrdiff_t>(IndexOf(entry)), entry);
        return;
    }
    const auto from = m_Order.begin() + static_cast<ptrdiff_t>(IndexOf(EntryOf(uid, found->second)));
    if (!ranked) {
        m_Order.erase(from);
        m_Ranked.erase(found);
        return;
    }
    found->second = standing;
    // The players between the old place and the new one move by one.
    const auto to = m_Order.begin() + static_cast<ptrdiff_t>(IndexOf(entry));
    // to still counts the old entry, which sits before it, so a player moving down belongs at to -
    // 1.
    if (to > from) {
        std::rotate(from, from + 1, to);
        *(to - 1) = entry;
    } else {
        // Example: points [90, 70, 50, 30], and the last rises to 80. to is 1, the rotation gives
        // [90, 30, 70, 50] and the write gives [90, 80, 70, 50].
        std::rotate(to, from, from + 1);
        *to = entry;
    }
}

uint32_t CPlayerRanking::Place(uint32_t uid) const
{
    auto found = m_Ranked.find(uid);
    if (found == m_Ranked.end())
        return 0;
    return static_cast<uint32_t>(IndexOf(EntryOf(uid, found->second)) + 1);
}

void CPlayerRanking::Visit(const std::function<bool(uint32_t uid, const Standing& standing)>& visit) const
{
    for (const Entry& entry : m_Order)
        if (!visit(entry.uid, m_Ranked.at(entry.uid)))
            return;
}
