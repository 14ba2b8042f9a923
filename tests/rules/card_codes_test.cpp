/*
 * Pins the card-code helpers on small literal arrays: rank index, comparison, sort keys, sorting,
 * counting, removal, containment, compaction and run detection. Codes 1 to 52 are four suits of
 * thirteen, 53 and 54 the small and big joker, 55 a face-down card and 0 no card. Codes such as
 * 56, 77, 99 or 200 are cleared or never matched. Each test is a table of independent cases, with
 * the case name or code streamed into the failure message.
 */
#include "rules/card_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Cards = std::vector<CardCode>;

// Rank index puts the three at 1 and runs up to king 11, ace 12, two 13, small joker 14 and big
// joker 15, while 0, 55 and 200 all give 0. Another suit adds 13, so 27 is an ace and 42 a three.
TEST(CardCodes, RankIndexOfEveryKindOfCode) {
    const struct {
        CardCode code;
        int index;
    } cases[] = {{0, 0}, {55, 0}, {200, 0}, {3, 1}, {13, 11}, {1, 12}, {2, 13}, {53, 14}, {54, 15}, {27, 12}, {42, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CardToRankIndex(c.code), c.index) << int(c.code);
    }
}

// Results are -1, 0 or 1 by rank alone; 0 sorts below every card and face-down 55 above every
// card, jokers included.
TEST(CardCodes, CompareCardsOrdersRanksAndIgnoresSuits) {
    const struct {
        CardCode a, b;
        int result;
    } cases[] = {
        {2, 1, 1},    // two above ace
        {53, 54, -1}, // small below big joker
        {1, 14, 0},   // two aces of different suits
        {0, 3, -1},   // no card below every card
        {55, 54, 1},  // face-down above every card
        {13, 1, -1},  // king below ace
        {3, 16, 0},   // two threes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareCards(c.a, c.b), c.result) << int(c.a) << " vs " << int(c.b);
    }
}

// Jokers match only the identical code, suited cards match across suits, and neither 0 nor 55
// matches even itself.
TEST(CardCodes, IsSameRankNeedsIdenticalJokersAndRealCards) {
    EXPECT_TRUE(IsSameRank(53, 53));
    EXPECT_FALSE(IsSameRank(53, 54));
    EXPECT_TRUE(IsSameRank(1, 14));
    EXPECT_FALSE(IsSameRank(0, 0));
    EXPECT_FALSE(IsSameRank(55, 55));
}

// All 54 real codes get distinct keys, so suit breaks ties within a rank: the three coded 42 gets
// 1 and code 3 gets 4, king 13 is 44, ace 48 and two 52. Face-down 55 gets 0 and no card -1, below
// every real card.
TEST(CardCodes, SortKeysAreDistinctAndFollowTheComparisonOrder) {
    std::set<int> keys;
    for (int code = 1; code <= 54; ++code) {
        keys.insert(CardSortKey(static_cast<CardCode>(code)));
    }
    EXPECT_EQ(keys.size(), 54u);
    EXPECT_EQ(CardSortKey(42), 1);
    EXPECT_EQ(CardSortKey(3), 4);
    EXPECT_EQ(CardSortKey(13), 44);
    EXPECT_EQ(CardSortKey(1), 48);
    EXPECT_EQ(CardSortKey(2), 52);
    EXPECT_EQ(CardSortKey(55), 0);
    EXPECT_EQ(CardSortKey(0), -1);
}

// Invalid 200 becomes 0, and the zeros end up behind in either direction; descending puts the big
// joker first.
TEST(CardCodes, SortCardsClearsInvalidBytesAndKeepsZerosBehind) {
    Cards ascending{0, 5, 200, 3};
    SortCards(ascending.data(), 4, false);
    EXPECT_EQ(ascending, (Cards{3, 5, 0, 0}));

    Cards descending{1, 2, 53};
    SortCards(descending.data(), 3, true);
    EXPECT_EQ(descending, (Cards{53, 2, 1}));
}

// Counts are indexed from 0 for threes, one less than CardToRankIndex. 55 and 0 are not counted,
// so eight entries total 6.
TEST(CardCodes, CountRanksCountsPerRankIndex) {
    const Cards cards{3, 16, 1, 53, 53, 54, 55, 0};
    uint8_t counts[kRankIndexCount];
    CountRanks(cards.data(), static_cast<int>(cards.size()), counts);
    EXPECT_EQ(counts[0], 2);   // threes
    EXPECT_EQ(counts[11], 1);  // ace
    EXPECT_EQ(counts[13], 2);  // small jokers
    EXPECT_EQ(counts[14], 1);  // big joker
    int total = 0;
    for (uint8_t count : counts) {
        total += count;
    }
    EXPECT_EQ(total, 6);
}

// Each removed card takes the first slot that equals it by exact code or is face-down, and the row
// is then compacted. Removing 7 twice from 7 20 7 leaves the 20, which is another suit. A card
// found nowhere with no face-down slot still compacts the row, and 0 or an invalid code matches
// nothing.
TEST(CardCodes, RemoveCardsTakesTheFirstEqualOrFaceDownSlot) {
    const struct {
        const char* name;
        Cards hand;
        Cards remove;
        Cards expected;
    } cases[] = {
        {"exact card", {3, 4, 5, 0}, {4}, {3, 5, 0, 0}},
        {"face-down slot before the equal one", {55, 4, 5, 0}, {4}, {4, 5, 0, 0}},
        {"missing card takes the first face-down", {3, 55, 55, 0}, {9}, {3, 55, 0, 0}},
        {"missing card without face-down only compacts", {3, 0, 5, 0}, {9}, {3, 5, 0, 0}},
        {"no card never matches", {55, 4, 0, 0}, {0}, {55, 4, 0, 0}},
        {"invalid code never matches", {55, 4, 0, 0}, {99}, {55, 4, 0, 0}},
        {"both copies of one card", {7, 20, 7, 0}, {7, 7}, {20, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Cards hand = c.hand;
        RemoveCards(hand.data(), static_cast<int>(hand.size()), c.remove.data(), static_cast<int>(c.remove.size()));
        EXPECT_EQ(hand, c.expected) << c.name;
    }
}

// Each hand slot serves one searched card, and a face-down slot serves any valid code: 27
// face-down slots cover 27 jokers but not 28 threes. A searched 0 or invalid code fails the whole
// search, an empty search succeeds, and the hand stays as it was.
TEST(CardCodes, ContainsCardsTakesEachHandSlotOnce) {
    const Cards faceDown(27, 55);
    const struct {
        const char* name;
        Cards cards;
        Cards hand;
        bool expected;
    } cases[] = {
        {"face-down hand holds any 27 cards", Cards(27, 54), faceDown, true},
        {"face-down hand holds no 28 cards", Cards(28, 3), faceDown, false},
        {"a searched 0 is never held", {3, 0}, faceDown, false},
        {"a searched invalid code is never held", {3, 77}, faceDown, false},
        {"two copies need two slots", {7, 7}, {7, 20, 0}, false},
        {"two copies present", {7, 7}, {7, 20, 7}, true},
        {"empty search", {}, {7, 0, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContainsCards(c.cards.data(), static_cast<int>(c.cards.size()), c.hand.data(),
                                static_cast<int>(c.hand.size())),
                  c.expected)
            << c.name;
    }
    Cards hand{7, 20, 7};
    const Cards search{7};
    ContainsCards(search.data(), 1, hand.data(), 3);
    EXPECT_EQ(hand, (Cards{7, 20, 7})) << "the hand is not changed";
}

// HasHiddenCard stops at the 0, so it misses the 55 behind it, while HasJoker reads all four
// entries and finds the 54.
TEST(CardCodes, HasHiddenCardStopsAtTheFirstZeroButHasJokerDoesNot) {
    const Cards cards{3, 0, 55, 54};
    EXPECT_FALSE(HasHiddenCard(cards.data(), 4));
    EXPECT_TRUE(HasHiddenCard(Cards{3, 55}.data(), 2));
    EXPECT_TRUE(HasJoker(cards.data(), 4));
}

// Valid cards keep their order at the front, 56 is cleared and 55 stays. CountCards over the first
// two entries gives 2, so it counts only within the length given.
TEST(CardCodes, CompactCardsKeepsOrderAndClearsInvalid) {
    Cards cards{0, 9, 56, 55, 0, 4};
    CompactCards(cards.data(), 6);
    EXPECT_EQ(cards, (Cards{9, 55, 4, 0, 0, 0}));
    EXPECT_EQ(CountCards(cards.data(), 6), 3);
    EXPECT_EQ(CountCards(cards.data(), 2), 2);
}

// The fifth argument is the lowest rank a run may start from, here 3. The value out is the top
// rank, with the ace as 14. A run may end at the ace but never continue to the two, and the card
// count must split evenly into groups of groupSize.
TEST(CardCodes, IsGroupRunBoundaries) {
    // Suit-0 codes: ace 1, two 2, three 3 ... king 13; another suit adds 13.
    const struct {
        const char* name;
        Cards cards;
        int groupSize, minGroups;
        bool expected;
        int value;
    } cases[] = {
        {"ten to ace", {10, 11, 12, 13, 1}, 1, 3, true, 14},
        {"ace to five does not start at three", {1, 2, 3, 4, 5}, 1, 3, false, 0},
        {"king-ace-two wraps", {13, 1, 2}, 1, 3, false, 0},
        {"queen-king-ace", {12, 13, 1}, 1, 3, true, 14},
        {"three to five", {5, 3, 4}, 1, 3, true, 5},
        {"gap", {3, 4, 6}, 1, 3, false, 0},
        {"two pairs", {3, 16, 4, 17}, 2, 2, true, 4},
        {"five cards in groups of two", {3, 16, 29, 4, 17}, 2, 2, false, 0},
        {"uneven groups", {3, 16, 29, 4, 17, 30, 5}, 3, 2, false, 0},
        {"joker", {3, 4, 53}, 1, 3, false, 0},
        {"too few groups", {3, 4}, 1, 3, false, 0},
        {"group size out of range", {3, 4, 5}, 13, 1, false, 0},
    };
    // value is checked only where the run is accepted.
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(IsGroupRun(c.cards.data(), static_cast<int>(c.cards.size()), c.groupSize, c.minGroups, 3, value),
                  c.expected)
            << c.name;
        if (c.expected) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

}  // namespace
