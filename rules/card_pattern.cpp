/*
 * Classifies a set of card codes as a CardPatternKind and gives its comparison value.
 * ClassifyCards rejects empty slots and codes above 54, picks its tests by card count and tries
 * them in a fixed order, so the first match names the pattern. Each helper checks one shape on
 * ranks, and runs are left to IsGroupRun. The triples-with-pairs test feeds IsGroupRun suit-0
 * cards built from its rank lists.
 */
#include "rules/card_pattern.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Ace 1 becomes 14 and two 2 becomes 15; every other rank (jokers 53, 54) stays.
int RankToValue(int rank) { return rank <= 2 ? rank + 13 : rank; }

// A card of suit 0 standing for a rank 1..13 or a joker code, so rank lists
// can go through the card-array tests.
CardCode RankToCard(int rank) { return static_cast<CardCode>(rank); }

}  // namespace

bool IsSameRankSet(const CardCode* cards, int n, int& out) {
    if (n < 1) {
        return false;
    }
    for (int i = 1; i < n; ++i) {
        // CompareCards compares rank indices, so suits are ignored and a small joker differs from
        // a big one. The value comes from the first card.
        if (CompareCards(cards[i], cards[0]) != 0) {
            return false;
        }
    }
    out = CardRankValue(cards[0]);
    return true;
}

bool IsFourWithOne(const CardCode* cards, int n, int& out) {
    if (n != 5) {
        return false;
    }
    std::array<int, 5> r{};
    for (int i = 0; i < 5; ++i) {
        r[static_cast<size_t>(i)] = CardRank(cards[i]);
    }
    std::sort(r.begin(), r.end());
    // Five cards of one rank are a bomb, not this pattern.
    if (r[0] == r[4]) {
        return false;
    }
    int four = 0;
    int single = 0;
    if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3]) {
        four = r[0];
        single = r[4];
    } else if (r[1] == r[2] && r[2] == r[3] && r[3] == r[4]) {
        four = r[1];
        single = r[0];
    } else {
        return false;
    }
    // Four sevens with an ace give 7 * 100 + 14 = 714.
    out = RankToValue(four) * 100 + RankToValue(single);
    return true;
}

bool IsTriplesWithPairs(const CardCode* cards, int n, int lowestStart, int& out) {
    if (n < 5 || n % 5 != 0) {
        return false;
    }
    // Ranks 1..13 and the joker codes 53, 54.
    std::array<int, kBigJoker + 1> perRank{};
    for (int i = 0; i < n; ++i) {
        if (cards[i] == kNoCard || cards[i] > kBigJoker) {
            return false;
        }
        ++perRank[static_cast<size_t>(CardRank(cards[i]))];
    }
    std::vector<CardCode> pairs;
    std::vector<CardCode> triples;
    for (int rank = 1; rank < static_cast<int>(perRank.size()); ++rank) {
        const int count = perRank[static_cast<size_t>(rank)];
        if (count == 0) {
            continue;
        }
        if (count == 2) {
            pairs.insert(pairs.end(), 2, RankToCard(rank));
        } else if (count == 3) {
            triples.insert(triples.end(), 3, RankToCard(rank));
        } else {
            // A rank held once, or four or more times, rules the pattern out.
            return false;
        }
    }
    // There must be as many pairs as triples.
    if (pairs.size() / 2 != triples.size() / 3) {
        return false;
    }
    if (n == 5) {
        // The single triple and pair may be of any ranks, jokers included; three nines with two
        // fours give 904.
        out = RankToValue(CardRank(triples[0])) * 100 + RankToValue(CardRank(pairs[0]));
        return true;
    }
    int topPair = 0;
    int topTriple = 0;
    // Each rank list must itself be a run of at least two groups. Triples 5 6 with pairs J Q give
    // 6 * 100 + 12 = 612, and the two runs need not touch. Joker ranks become codes 53 and 54,
    // which IsGroupRun rejects.
    if (!IsGroupRun(pairs.data(), static_cast<int>(pairs.size()), 2, 2, lowestStart, topPair) ||
        !IsGroupRun(triples.data(), static_cast<int>(triples.size()), 3, 2, lowestStart, topTriple)) {
        return false;
    }
    out = topTriple * 100 + topPair;
    return true;
}

bool IsFourJokers(const CardCode* cards, int n, int& out) {
    if (n != 4) {
        return false;
    }
    std::array<CardCode, 4> sorted{cards[0], cards[1], cards[2], cards[3]};
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::array<CardCode, 4>{kSmallJoker, kSmallJoker, kBigJoker, kBigJoker}) {
        return false;
    }
    // 9999 is above every other value the classifier gives.
    out = 9999;
    return true;
}

CardPatternKind ClassifyCards(const CardCode* cards, int n, int lowestStart, int& out) {
    out = 0;
    for (int i = 0; i < n; ++i) {
        // This check runs before the count test, so any 0 or code above 54 is invalid and only n
        // <= 0 gives a pass.
        if (cards[i] == kNoCard || cards[i] > kBigJoker) {
            return PatternInvalid;
        }
    }
    if (n <= 0) {
        return PatternPass;
    }
    if (n == 1) {
        out = CardRankValue(cards[0]);
        return PatternSingle;
    }
    if (n == 2) {
        if (IsSameRankSet(cards, n, out)) {
            return PatternPair;
        }
    } else if (n == 3) {
        if (IsSameRankSet(cards, n, out)) {
            return PatternTriple;
        }
        if (IsGroupRun(cards, n, 1, 3, lowestStart, out)) {
            return PatternRunOfSingles;
        }
    } else if (n == 4) {
        if (IsFourJokers(cards, n, out)) {
            return PatternFourJokers;
        }
        if (IsSameRankSet(cards, n, out)) {
            return PatternBomb;
        }
        if (IsGroupRun(cards, n, 1, 3, lowestStart, out)) {
            return PatternRunOfSingles;
        }
        if (IsGroupRun(cards, n, 2, 2, lowestStart, out)) {
            return PatternRunOfPairs;
        }
    } else {
        // Four-with-one is tried before the bomb test because it already rejects five of one rank.
        if (IsFourWithOne(cards, n, out)) {
            return PatternFourWithOne;
        }
        if (IsSameRankSet(cards, n, out)) {
            return PatternBomb;
        }
        if (IsGroupRun(cards, n, 1, 3, lowestStart, out)) {
            return PatternRunOfSingles;
        }
        for (int groupSize = 2; groupSize <= 8; ++groupSize) {
            if (IsGroupRun(cards, n, groupSize, 2, lowestStart, out)) {
                // Group sizes 2..8 map to kinds 12..18; 3 3 4 4 5 5 matches groupSize 2 as kind 12
                // with value 5.
                return static_cast<CardPatternKind>(10 + groupSize);
            }
        }
        if (IsTriplesWithPairs(cards, n, lowestStart, out)) {
            return PatternTriplesWithPairs;
        }
    }
    // A failed IsGroupRun may already have written out, so out is reset here.
    out = 0;
    return PatternInvalid;
}
