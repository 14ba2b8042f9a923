/*
 * Builds the double deck and shuffles it using only the given random source, so the same run of
 * Rand values always gives the same order.
 */
#include "rules/deck_shuffle.h"

#include <utility>

std::vector<CardCode> MakeDeck() {
    std::vector<CardCode> deck(kDeckSize);
    for (int i = 0; i < kDeckSize; ++i) {
        // Example: i = 54 wraps back to code 1, so codes 1..54 each appear twice.
        deck[static_cast<size_t>(i)] = static_cast<CardCode>(i % 54 + 1);
    }
    return deck;
}

void ShuffleDeck(std::vector<CardCode>& deck, IEngineRandom& random) {
    const size_t size = deck.size();
    for (size_t i = 2; i <= size; ++i) {
        const size_t j = static_cast<size_t>(random.Rand() & 0x7FFF) % i;
        std::swap(deck[i - 1], deck[j]);
    }
}

void ShuffleForDeal(std::vector<CardCode>& deck, IEngineRandom& random) {
    ShuffleDeck(deck, random);
    if (deck.empty()) {
        return;
    }
    const int swaps = random.Rand() % 10000;
    const int size = static_cast<int>(deck.size());
    for (int k = 0; k < swaps; ++k) {
        // size is at least 1 here, since an empty deck returned above, so the modulo never divides
        // by zero.
        const int x = random.Rand() % size;
        const int y = random.Rand() % size;
        std::swap(deck[static_cast<size_t>(x)], deck[static_cast<size_t>(y)]);
    }
    ShuffleDeck(deck, random);
}
