/*
 * Splits a hand's rank counts into a plan and weighs it. PlanHand takes groups greedily: four
 * jokers, then bombs, then repeatedly the run that saves the most cost, then same-rank sets of
 * what is left, adding each group's cost. Costs follow rank alone, or what other seats still hold
 * when UnseenCards is given. OrderBySense scores each proposal by the plan of the hand it leaves.
 */
#include "rules/card_ai_hand_plan.h"

#include <algorithm>
#include <cmath>

namespace {

// The most a non-bomb group can be worth; its cost of 0.05 is the threshold AddGroup and
// IsSureWinner use for a winner.
constexpr double kSureStrength = 0.95;

// Strength (0..1) of a same-rank set by its rank alone: low sets are beaten
// almost always, a ten rarely holds, jokers nearly always do.
double RankStrength(int index, int size) {
    // Example: a pair at index 11 gives t = 0.5 and 0.9 × 0.354 + 0.05 = 0.368, so a cost of
    // 0.632; at index 7 or below only 0.05 per extra card remains.
    const double t = std::clamp((index - 7) / 8.0, 0.0, 1.0);
    return std::min(kSureStrength, 0.9 * std::pow(t, 1.5) + 0.05 * (size - 1));
}

double SameRankCost(int index, int size, const UnseenCards* unseen) {
    if (size <= 0) {
        return 0;
    }
    // With unseen cards known, a single, pair or triple at or above the highest rank others hold
    // that many times costs the sure 0.05; when topHeld is 0 every index qualifies.
    if (unseen != nullptr && size <= 3 && index >= unseen->topHeld[static_cast<size_t>(size - 1)]) {
        return 1 - kSureStrength;
    }
    return 1 - RankStrength(index, size);
}

// A run is beaten only by a higher run of the same shape; one that ends at
// the ace cannot be.
double RunCost(int top, int groups, int minGroups) {
    if (top >= kAceRankIndex) {
        return 1 - kSureStrength;
    }
    // Example: a five-single run topping at index 10 gives 0.2 + 0.5 × 5 / 7 = 0.557, a cost of
    // 0.443; the clamp keeps non-ace run costs between 0.2 and 0.8.
    const double strength = 0.2 + 0.5 * (top - 5) / 7.0 + 0.03 * (groups - minGroups);
    return 1 - std::clamp(strength, 0.2, 0.8);
}

double BombCost(const PlayProposal& bomb) {
    if (bomb.kind == PatternFourJokers) {
        // Four jokers cost less than any bomb. A four-card bomb costs -0.6, each further card 0.1
        // less and a bomb of twos another 0.05 less, so eight cards give -1.0.
        return -1.2;
    }
    return -(0.6 + 0.1 * (bomb.groupSize - 4) + (bomb.start == kTwoRankIndex ? 0.05 : 0));
}

int MinGroups(int groupSize) { return groupSize == 1 ? 5 : 3; }

CardPatternKind RunKind(int groupSize) {
    return static_cast<CardPatternKind>(PatternRunOfSingles + groupSize - 1);
}

CardPatternKind SameRankKind(int size) {
    return size == 1 ? PatternSingle : size == 2 ? PatternPair : PatternTriple;
}

struct BestRun {
    double gain = 0;
    int groupSize = 0;
    int start = 0;
    int groups = 0;
};

// The run whose removal lowers the cost of the loose same-rank sets the most
// (threes to aces, each rank holding at most three cards here).
BestRun FindBestRun(const RankCounts& loose, const UnseenCards* unseen) {
    BestRun best;
    for (int groupSize = 1; groupSize <= 3; ++groupSize) {
        const int minGroups = MinGroups(groupSize);
        for (int start = 1; start + minGroups - 1 <= kAceRankIndex; ++start) {
            double saved = 0;
            // The run grows one rank at a time while each rank still holds groupSize cards, adding
            // the cost each rank saves by losing them; it stops at the first rank that is short.
            for (int top = start; top <= kAceRankIndex && CountAt(loose, top) >= groupSize; ++top) {
                const int c = CountAt(loose, top);
                saved += SameRankCost(top, c, unseen) - SameRankCost(top, c - groupSize, unseen);
                const int groups = top - start + 1;
                if (groups < minGroups) {
                    continue;
                }
                const double gain = saved - RunCost(top, groups, minGroups);
                // Only a strictly larger gain replaces the best, so ties keep the first run found,
                // and groupSize 0 means no run saves anything.
                if (gain > best.gain + 1e-9) {
                    best = BestRun{gain, groupSize, start, groups};
                }
            }
        }
    }
    return best;
}

void AddGroup(HandPlan& plan, const PlayProposal& group, double cost) {
    // Groups past the array's capacity are not stored but still add their cost and their weak
    // count.
    if (plan.groupCount < static_cast<int>(plan.groups.size())) {
        plan.groups[static_cast<size_t>(plan.groupCount++)] = group;
    }
    plan.cost += cost;
    if (cost > 1 - kSureStrength + 1e-9) {
        ++plan.weakGroups;
    }
}

}  // namespace

UnseenCards UnseenCards::From(const RankCounts& counts) {
    UnseenCards unseen;
    unseen.counts = counts;
    // For each k, the scan runs from the top rank down; topHeld[k - 1] stays 0 when no rank is
    // held k times.
    for (int k = 1; k <= 3; ++k) {
        for (int index = kRankIndexCount; index >= 1; --index) {
            if (CountAt(counts, index) >= k) {
                unseen.topHeld[static_cast<size_t>(k - 1)] = index;
                break;
            }
        }
    }
    return unseen;
}

double GroupCost(const PlayProposal& group, const UnseenCards* unseen) {
    switch (group.kind) {
    case PatternBomb:
    case PatternFourJokers:
        return BombCost(group);
    case PatternRunOfSingles:
    case PatternRunOfPairs:
    case PatternRunOfTriples:
        return RunCost(group.TopRankIndex(), group.groups, MinGroups(group.groupSize));
    default:
        return SameRankCost(group.start, group.groupSize, unseen);
    }
}

bool IsSureWinner(const PlayProposal& group, const UnseenCards* unseen) {
    return group.IsBomb() || GroupCost(group, unseen) <= 1 - kSureStrength + 1e-9;
}

HandPlan PlanHand(const RankCounts& hand, const UnseenCards* unseen) {
    HandPlan plan;
    RankCounts loose = hand;
    auto take = [&](const PlayProposal& group) {
        TakeProposal(loose, group);
        AddGroup(plan, group, GroupCost(group, unseen));
    };

    if (CountAt(loose, kSmallJokerRankIndex) >= 2 && CountAt(loose, kBigJokerRankIndex) >= 2) {
        take(PlayProposal{PatternFourJokers, kSmallJokerRankIndex, 2, 2});
    }
    for (int index = 1; index <= kTwoRankIndex; ++index) {
        const int count = CountAt(loose, index);
        if (count >= 4) {
            take(PlayProposal{PatternBomb, static_cast<uint8_t>(index), 1, static_cast<uint8_t>(std::min(count, 8))});
        }
    }
    // FindBestRun runs again after each take, since removing a run changes the loose counts it
    // weighs.
    for (BestRun run = FindBestRun(loose, unseen); run.groupSize != 0; run = FindBestRun(loose, unseen)) {
        take(PlayProposal{RunKind(run.groupSize), static_cast<uint8_t>(run.start), static_cast<uint8_t>(run.groups),
                          static_cast<uint8_t>(run.groupSize)});
    }
    for (int index = 1; index <= kBigJokerRankIndex; ++index) {
        // What is left becomes one set per rank of at most three cards, or two for jokers.
        const int count = std::min(CountAt(loose, index), index >= kSmallJokerRankIndex ? 2 : 3);
        if (count > 0) {
            take(PlayProposal{SameRankKind(count), static_cast<uint8_t>(index), 1, static_cast<uint8_t>(count)});
        }
    }
    return plan;
}

void OrderBySense(const RankCounts& hand, std::vector<PlayProposal>& proposals) {
    const int total = TotalCards(hand);
    struct Scored {
        double score;
        PlayProposal proposal;
    };
    std::vector<Scored> scored;
    scored.reserve(proposals.size());
    for (const PlayProposal& proposal : proposals) {
        RankCounts after = hand;
        TakeProposal(after, proposal);
        // A null unseen judges the remaining hand by rank alone.
        double score = PlanHand(after, nullptr).cost;
        if (proposal.CardCount() == total) {
            score = -1000;  // going out beats every other consideration
        } else if (proposal.IsBomb()) {
            // Adding 100 puts bombs after every non-bomb play unless the bomb empties the hand.
            score += 100;
        }
        // Among equals, spend lower cards and shed more of them.
        score += 0.001 * proposal.TopRankIndex() - 0.0001 * proposal.CardCount();
        scored.push_back(Scored{score, proposal});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
    for (size_t i = 0; i < scored.size(); ++i) {
        proposals[i] = scored[i].proposal;
    }
}
