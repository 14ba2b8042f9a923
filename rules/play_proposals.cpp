/*
 * Lists the plays that a hand of rank counts could make, either to lead or to beat a given play,
 * and converts between play proposals, rank counts and card codes. Each proposal is a pattern
 * kind, a start rank index, a group count and a group size. Counts are first capped at what two
 * packs hold. Leads list every single, pair, triple, bomb and run shape. Beats narrow the search
 * to candidates of the same shape plus bombs, then keep only those that CKavrelLogic::CanBeat
 * accepts, so the rules engine stays the judge. Rank indexes are 1-based: slot index-1 of a
 * RankCounts holds that rank's count.
 */
#include "rules/play_proposals.h"

#include "rules/kavrel_logic.h"

#include <algorithm>

namespace {

// Eight of one rank is the longest bomb two packs allow.
constexpr int kMaxBombSize = 8;      // eight of one rank: both packs
constexpr int kMinRunOfSingles = 5;  // the shortest runs the local rules accept
// Three groups, matching the six-card and nine-card minimums that IsAllowedPattern sets for runs
// of pairs and triples.
constexpr int kMinRunOfGroups = 3;

// A hand's counts capped at what two packs hold, so outside counts (the
// hint library's input) cannot make the generators propose more than exists.
RankCounts Capped(const RankCounts& hand) {
    RankCounts capped = hand;
    for (int index = 1; index <= kRankIndexCount; ++index) {
        // Each joker rank is capped at 2 and every other rank at 8.
        const int most = index >= kSmallJokerRankIndex ? 2 : kMaxBombSize;
        capped[static_cast<size_t>(index - 1)] = static_cast<uint8_t>(std::min(CountAt(hand, index), most));
    }
    return capped;
}

PlayProposal Proposal(CardPatternKind kind, int start, int groups, int groupSize) {
    return PlayProposal{kind, static_cast<uint8_t>(start), static_cast<uint8_t>(groups), static_cast<uint8_t>(groupSize)};
}

// Same-rank sets of exactly `size` cards on the rank indexes first..last.
void AddSameRank(const RankCounts& hand, CardPatternKind kind, int size, int first, int last,
                 std::vector<PlayProposal>& out) {
    for (int index = first; index <= last; ++index) {
        if (CountAt(hand, index) >= size) {
            out.push_back(Proposal(kind, index, 1, size));
        }
    }
}

// Runs of `groupSize` cards per rank, at least minGroups long, threes to aces.
void AddRuns(const RankCounts& hand, CardPatternKind kind, int groupSize, int minGroups,
             std::vector<PlayProposal>& out) {
    // Every run of at least minGroups is proposed from each start, so a long run yields all its
    // shorter pieces. Example: singles held at indexes 1 to 7 give runs of 5, 6 and 7 from start
    // 1, runs of 5 and 6 from start 2, and a run of 5 from start 3. Runs stop at kAceRankIndex.
    for (int start = 1; start + minGroups - 1 <= kAceRankIndex; ++start) {
        int groups = 0;
        while (start + groups <= kAceRankIndex && CountAt(hand, start + groups) >= groupSize) {
            ++groups;
            if (groups >= minGroups) {
                out.push_back(Proposal(kind, start, groups, groupSize));
            }
        }
    }
}

// Runs of exactly `groups` groups of `groupSize`.
void AddRunsOfLength(const RankCounts& hand, CardPatternKind kind, int groupSize, int groups,
                     std::vector<PlayProposal>& out) {
    for (int start = 1; start + groups - 1 <= kAceRankIndex; ++start) {
        bool held = true;
        for (int index = start; index < start + groups && held; ++index) {
            held = CountAt(hand, index) >= groupSize;
        }
        if (held) {
            out.push_back(Proposal(kind, start, groups, groupSize));
        }
    }
}

void AddBombs(const RankCounts& hand, std::vector<PlayProposal>& out) {
    for (int size = 4; size <= kMaxBombSize; ++size) {
        // Bombs of four to eight cards of one rank cover indexes up to twos only. Jokers count
        // only in the four-joker set of two small and two big.
        AddSameRank(hand, PatternBomb, size, 1, kTwoRankIndex, out);
    }
    if (CountAt(hand, kSmallJokerRankIndex) >= 2 && CountAt(hand, kBigJokerRankIndex) >= 2) {
        out.push_back(Proposal(PatternFourJokers, kSmallJokerRankIndex, 2, 2));
    }
}

}  // namespace

void ProposeLeads(const RankCounts& hand, std::vector<PlayProposal>& out) {
    out.clear();
    const RankCounts capped = Capped(hand);
    AddSameRank(capped, PatternSingle, 1, 1, kBigJokerRankIndex, out);
    AddSameRank(capped, PatternPair, 2, 1, kBigJokerRankIndex, out);
    // Triples stop at twos, so jokers never form one.
    AddSameRank(capped, PatternTriple, 3, 1, kTwoRankIndex, out);
    AddBombs(capped, out);
    AddRuns(capped, PatternRunOfSingles, 1, kMinRunOfSingles, out);
    AddRuns(capped, PatternRunOfPairs, 2, kMinRunOfGroups, out);
    AddRuns(capped, PatternRunOfTriples, 3, kMinRunOfGroups, out);
}

void ProposeBeats(const RankCounts& hand, const RankCounts& toBeat, std::vector<PlayProposal>& out) {
    out.clear();
    CardCode last[kDeckSize];
    const int lastCount = CardsFromCounts(toBeat, last, kDeckSize);
    // An empty toBeat means the seat leads, so the lead list is used.
    if (lastCount == 0) {
        ProposeLeads(hand, out);
        return;
    }
    int value = 0;
    const CardPatternKind kind = ClassifyCards(last, lastCount, kLowestRunStart, value);
    // A play that is not an allowed kind, or four jokers, cannot be beaten here, so out stays
    // empty.
    if (!CKavrelLogic::IsAllowedPattern(kind, lastCount) || kind == PatternFourJokers) {
        return;
    }
    const RankCounts capped = Capped(hand);
    std::vector<PlayProposal> candidates;
    switch (kind) {
    case PatternSingle:
        AddSameRank(capped, PatternSingle, 1, 1, kBigJokerRankIndex, candidates);
        break;
    case PatternPair:
        AddSameRank(capped, PatternPair, 2, 1, kBigJokerRankIndex, candidates);
        break;
    case PatternTriple:
        AddSameRank(capped, PatternTriple, 3, 1, kTwoRankIndex, candidates);
        break;
    case PatternRunOfSingles:
    case PatternRunOfPairs:
    case PatternRunOfTriples: {
        // The run kinds' values minus 10 give the group size. Example: a six-card run of pairs
        // gives group size 2 and three groups.
        const int groupSize = kind - 10;
        AddRunsOfLength(capped, kind, groupSize, lastCount / groupSize, candidates);
        break;
    }
    default:
        break;
    }
    AddBombs(capped, candidates);

    // The shapes above only narrow the search; the rules decide.
    CardCode play[kDeckSize];
    for (const PlayProposal& candidate : candidates) {
        const int playCount = CardsFromCounts(CountsOf(candidate), play, kDeckSize);
        if (CKavrelLogic::CanBeat(last, lastCount, play, playCount)) {
            out.push_back(candidate);
        }
    }
}

// Sets groupSize at each index from start to TopRankIndex, skipping indexes outside
// 1..kRankIndexCount.
RankCounts CountsOf(const PlayProposal& proposal) {
    RankCounts counts{};
    for (int index = proposal.start; index <= proposal.TopRankIndex() && index <= kRankIndexCount; ++index) {
        if (index >= 1) {
            counts[static_cast<size_t>(index - 1)] = proposal.groupSize;
        }
    }
    return counts;
}

// Removes the proposal from the hand; a rank that holds fewer cards than groupSize drops to 0
// instead of wrapping.
void TakeProposal(RankCounts& hand, const PlayProposal& proposal) {
    for (int index = proposal.start; index <= proposal.TopRankIndex() && index <= kRankIndexCount; ++index) {
        uint8_t& count = hand[static_cast<size_t>(index - 1)];
        count = static_cast<uint8_t>(count >= proposal.groupSize ? count - proposal.groupSize : 0);
    }
}

// Writes each rank index groupSize times, stopping at kHandSlots entries, and returns how many it
// wrote.
int RankIndexesOf(const PlayProposal& proposal, uint8_t* out) {
    int written = 0;
    for (int index = proposal.start; index <= proposal.TopRankIndex(); ++index) {
        for (int k = 0; k < proposal.groupSize && written < kHandSlots; ++k) {
            out[written++] = static_cast<uint8_t>(index);
        }
    }
    return written;
}

// Cards come out in rank-index order, lowest index first, with at most capacity of them.
int CardsFromCounts(const RankCounts& counts, CardCode* out, int capacity) {
    int written = 0;
    for (int index = 1; index <= kRankIndexCount; ++index) {
        for (int k = 0; k < CountAt(counts, index) && written < capacity; ++k) {
            out[written++] = CardFromRankIndex(index);
        }
    }
    return written;
}

// The sum of all counts, which is the number of cards the counts stand for.
int TotalCards(const RankCounts& counts) {
    int total = 0;
    for (const uint8_t count : counts) {
        total += count;
    }
    return total;
}
