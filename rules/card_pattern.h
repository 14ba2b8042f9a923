#pragma once
// The pattern classifier: what kind of combination a set of cards is, and its
// comparison value on the rank-value scale (three..king 3..13, ace 14, two 15,
// small joker 53, big joker 54).

#include "rules/card_codes.h"

enum CardPatternKind : int {
    PatternPass = 0,             // no cards
    PatternSingle = 1,
    PatternPair = 2,             // two of one rank, or two identical jokers
    PatternTriple = 3,
    PatternRunOfSingles = 11,    // at least 3 consecutive ranks
    PatternRunOfPairs = 12,      // at least 2 consecutive pairs
    PatternRunOfTriples = 13,    // 13..18: runs of groups of 3..8, at least 2 groups
    PatternRunOfGroupsOf8 = 18,
    PatternTriplesWithPairs = 21,  // value: top triple * 100 + top pair
    PatternFourWithOne = 22,       // value: four * 100 + single
    PatternBomb = 31,              // four to eight of one rank
    PatternFourJokers = 32,        // 53, 53, 54, 54; value 9999
    PatternInvalid = 99,
};

// The lowest rank a run may start at; every caller passes it.
constexpr int kLowestRunStart = 3;

CardPatternKind ClassifyCards(const CardCode* cards, int n, int lowestStart, int& out);

bool IsSameRankSet(const CardCode* cards, int n, int& out);
bool IsFourWithOne(const CardCode* cards, int n, int& out);
bool IsTriplesWithPairs(const CardCode* cards, int n, int lowestStart, int& out);
bool IsFourJokers(const CardCode* cards, int n, int& out);
