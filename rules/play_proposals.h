#pragma once
// The proposal core: every play the local rules allow from a hand given as
// rank counts, either as a lead or as a play that beats a given play. The
// computer seats' strategy and the card-hint library both choose from it.
//
// Rank counts are the 15-entry arrays of CountRanks: entry i counts the cards
// of rank index i + 1 (three..king 1..11, ace 12, two 13, small joker 14, big
// joker 15). Every allowed play is a set of `groups` groups of `groupSize`
// cards each, on consecutive rank indexes from `start`:
//   single, pair, triple      one group of 1, 2 or 3
//   bomb                      one group of 4..8 (threes to twos)
//   run of singles            5..12 groups of 1 (threes to aces)
//   run of pairs / triples    3..12 groups of 2 or 3 (threes to aces)
//   four jokers               two groups of 2 from the small joker
// Suits never matter, so a rank-count form loses nothing.

#include "rules/card_codes.h"
#include "rules/card_pattern.h"

#include <array>
#include <cstdint>
#include <vector>

using RankCounts = std::array<uint8_t, kRankIndexCount>;

// Rank indexes where the families end.
constexpr int kAceRankIndex = 12;         // runs end here
constexpr int kTwoRankIndex = 13;         // triples and bombs end here
constexpr int kSmallJokerRankIndex = 14;
constexpr int kBigJokerRankIndex = 15;

// The count of one rank index (1..15).
inline int CountAt(const RankCounts& counts, int index) { return counts[static_cast<size_t>(index - 1)]; }

struct PlayProposal {
    CardPatternKind kind = PatternPass;
    uint8_t start = 0;      // lowest rank index, 1..15
    uint8_t groups = 0;     // consecutive rank indexes
    uint8_t groupSize = 0;  // cards of each rank index

    int CardCount() const { return groups * groupSize; }
    int TopRankIndex() const { return start + groups - 1; }
    bool IsBomb() const { return kind == PatternBomb || kind == PatternFourJokers; }
    bool operator==(const PlayProposal&) const = default;
};

// Every allowed play the hand can lead, in the family order of the list
// above and, within a family, by ascending start and length. out is
// cleared first.
void ProposeLeads(const RankCounts& hand, std::vector<PlayProposal>& out);

// Every allowed play from the hand that beats the play given by its rank
// counts. Nothing when that play is not one the local rules allow (a beaten
// play that no rule accepts cannot be beaten). All-zero counts mean the seat
// leads: then every allowed lead. out is cleared first.
void ProposeBeats(const RankCounts& hand, const RankCounts& toBeat, std::vector<PlayProposal>& out);

// The rank counts of a proposal, and the hand after laying it (the proposal
// must be one of the hand's own).
RankCounts CountsOf(const PlayProposal& proposal);
void TakeProposal(RankCounts& hand, const PlayProposal& proposal);

// The proposal's rank indexes, ascending, one per card; out holds at least
// 27 bytes. Returns the number written.
int RankIndexesOf(const PlayProposal& proposal, uint8_t* out);

// Stand-in cards (suit 0) for rank counts, ascending, for the classifier and
// CanBeat, which read ranks only. Returns the number written (at most
// capacity).
int CardsFromCounts(const RankCounts& counts, CardCode* out, int capacity);

// Sum of the counts.
int TotalCards(const RankCounts& counts);
