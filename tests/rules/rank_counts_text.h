#pragma once
// Test helpers for rank-count arrays: counts written as rank words (see
// card_text.h), seeded hands dealt from a shuffled deck, and the legality of
// a play given as counts.

#include "rules/deck_shuffle.h"
#include "rules/kavrel_logic.h"
#include "rules/play_proposals.h"

#include "card_text.h"

#include <string>
#include <vector>

inline RankCounts CountsFromText(const std::string& text) {
    const auto cards = CardsFromText(text);
    RankCounts counts{};
    CountRanks(cards.data(), static_cast<int>(cards.size()), counts.data());
    return counts;
}

// The first n cards of a freshly shuffled deck.
inline RankCounts RandomHand(CRuntimeRandom& random, int n) {
    std::vector<CardCode> deck = MakeDeck();
    ShuffleDeck(deck, random);
    RankCounts counts{};
    CountRanks(deck.data(), n, counts.data());
    return counts;
}

// The hand holds the play and, by the local rules, the play beats toBeat
// (all zero: the seat leads).
inline bool IsLegalPlay(const RankCounts& hand, const RankCounts& toBeat, const RankCounts& play) {
    for (size_t i = 0; i < hand.size(); ++i) {
        if (play[i] > hand[i]) {
            return false;
        }
    }
    CardCode last[kDeckSize];
    CardCode cards[kDeckSize];
    const int lastCount = CardsFromCounts(toBeat, last, kDeckSize);
    const int count = CardsFromCounts(play, cards, kDeckSize);
    return CKavrelLogic::CanBeat(last, lastCount, cards, count);
}
