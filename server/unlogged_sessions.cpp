#include "server/unlogged_sessions.h"

#include <algorithm>
#include <tuple>

bool CUnloggedSessions::Admit(const std::string& address, const RankOf& rankOf, const Evict& evict)
{
    const size_t fromAddress = CountFrom(address);
    if (fromAddress >= m_MaxPerAddress)
        return false;
    if (Count() < m_MaxInAll)
        return true;
    // Sessions whose password check runs: as many as there are workers at most.
    std::deque<uint64_t> kept;
    for (;;) {
        const Candidate candidate = Choose(rankOf, kept);
        if (candidate.id == 0 || candidate.held < fromAddress)
            return false;
        if (evict(candidate.id))
            return true;
        kept.push_back(candidate.id);
    }
}

CUnloggedSessions::Candidate CUnloggedSessions::Choose(const RankOf& rankOf, const std::deque<uint64_t>& kept) const
{
    Candidate best;
    // Lower rank, then more sessions held, then older.
    auto before = [](const Candidate& a, const Candidate& b) {
        return std::make_tuple(a.rank, b.held, a.id) < std::make_tuple(b.rank, a.held, b.id);
    };
    for (const auto& [holder, ids] : m_Sessions.ByAddress()) {
        // The address's oldest session of its lowest rank.
        Candidate own;
        for (uint64_t id : ids) {
            if (std::find(kept.begin(), kept.end(), id) != kept.end())
                continue;
            const int rank = rankOf(id);
            if (rank == STAYS)
                continue;
            if (own.id == 0 || rank < own.rank)
                own = Candidate{id, rank, ids.size()};
            if (rank == 0)
                break;  // none ranks lower
        }
        if (own.id != 0 && (best.id == 0 || before(own, best)))
            best = own;
    }
    return best;
}
