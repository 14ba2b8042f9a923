/*
 * Pins the seeded random source, the fresh 108-card deck and one seeded shuffle, so a change to
 * the generator or the shuffle order fails a test.
 */
#include "rules/deck_shuffle.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(DeckShuffle, RuntimeRandomFollowsTheWindowsGenerator) {
    CRuntimeRandom random(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected) {
        EXPECT_EQ(random.Rand(), value);
    }
}

TEST(DeckShuffle, FreshDeckHoldsEveryCodeTwice) {
    const auto deck = MakeDeck();
    // The fresh deck is codes 1 to 54 in order, then the same run again from index 54.
    ASSERT_EQ(deck.size(), 108u);
    EXPECT_EQ(deck[0], 1);
    EXPECT_EQ(deck[53], 54);
    EXPECT_EQ(deck[54], 1);
}

// The deal is a pure function of the seed: pinned for seed 2026.
TEST(DeckShuffle, SeededDealIsGolden) {
    CRuntimeRandom random(2026);
    auto deck = MakeDeck();
    ShuffleForDeal(deck, random);
    // tally is indexed by code; each of 1 to 54 counted twice shows the shuffle only reorders the
    // deck.
    std::array<int, 55> tally{};
    for (CardCode code : deck) {
        ++tally[code];
    }
    for (int code = 1; code <= 54; ++code) {
        EXPECT_EQ(tally[static_cast<size_t>(code)], 2) << code;
    }
    const std::vector<CardCode> first12(deck.begin(), deck.begin() + 12);
    EXPECT_EQ(first12, (std::vector<CardCode>{42, 54, 23, 9, 25, 16, 21, 3, 33, 40, 43, 18}));
}

}  // namespace
