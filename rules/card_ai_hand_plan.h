#pragma once
// How good a hand is: it is split into the plays it would be laid in (bombs,
// runs, same-rank sets) and each play is weighed by how likely it is to win
// its trick. The computer seats and the card-hint library both judge a play
// by the plan of the hand it leaves.
//
// Cost is counted in "tricks to lose": a play that will most likely be beaten
// costs about 1 (the seat needs another lead to get rid of it), a play that
// wins its trick costs about 0 (it brings the lead back), and a bomb counts
// below 0 (it can win a trick whenever it has to). Lower is better.

#include "rules/play_proposals.h"

#include <array>

// What a seat knows of the cards it cannot see: the counts of every rank
// index still in the other hands. Without it a play's strength follows its
// rank alone.
struct UnseenCards {
    RankCounts counts{};
    // Highest rank index still held by another seat at least k times, k = 1..3
    // (index k - 1); 0 when none.
    std::array<int, 3> topHeld{};

    static UnseenCards From(const RankCounts& counts);
};

struct HandPlan {
    std::array<PlayProposal, kHandSlots> groups{};
    int groupCount = 0;
    double cost = 0;
    // Groups that will most likely be beaten: each needs a lead of its own.
    int weakGroups = 0;
};

// Splits the hand and weighs it. unseen may be null.
HandPlan PlanHand(const RankCounts& hand, const UnseenCards* unseen);

// The weight of one play in a plan (see above). unseen may be null.
double GroupCost(const PlayProposal& group, const UnseenCards* unseen);

// A group that wins its trick unless a bomb comes.
bool IsSureWinner(const PlayProposal& group, const UnseenCards* unseen);

// Sorts plays from the most to the least sensible for a seat without further
// knowledge: plays that leave the cheapest plan first, bombs after every
// other play, ties by fewer high cards spent.
void OrderBySense(const RankCounts& hand, std::vector<PlayProposal>& proposals);
