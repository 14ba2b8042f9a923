#pragma once
// Where a table hand's deal comes from.
//
// A drawn deal is a permutation of the deck taken straight from the
// system's cryptographic source: a Fisher-Yates shuffle whose every index
// is drawn without bias (a 32-bit word, words past the last whole multiple
// of the range drawn again), all drawn before the hand starts; when the
// source fails no hand is dealt. No seed stands behind it, so a person's own
// cards tell nothing of the others'. The engine's seeded source, given a
// seed from the same cryptographic source, only orders the deck before the
// shuffle and draws a first hand's leader.
//
// A seeded deal (--deal-seed, for tests) is the engine's own seeded
// shuffle, the same deal for the same seed on every run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rules/deck_shuffle.h"
#include "rules/engine_random.h"

// Fills size bytes at out; false when the source failed.
using RandomBytes = std::function<bool(void* out, size_t size)>;

// OpenSSL's RAND_bytes, else the kernel's getrandom; false when both failed.
bool SystemRandomBytes(void* out, size_t size);

// The order of a shuffle of size cards, with indices drawn from bytes:
// position i of the shuffled deck takes the card at order[i]. False when
// the source failed.
bool DrawShuffleOrder(size_t size, const RandomBytes& bytes, std::vector<size_t>& order);
// deck (as many cards as order has places) in order.
void ApplyShuffleOrder(std::vector<CardCode>& deck, const std::vector<size_t>& order);
// Shuffles deck with indices drawn from bytes; false (the deck as it was)
// when the source failed.
bool ShuffleFromBytes(std::vector<CardCode>& deck, const RandomBytes& bytes);

// What a table engine deals with: its random source, and the shuffle that
// replaces its seeded one before the deal (empty: the seeded one).
struct DealSource {
    std::unique_ptr<IEngineRandom> random;
    DeckShuffle shuffle;
};

DealSource SeededDealSource(uint32_t seed);
// Draws all the deal takes from bytes at once; nothing (logged, with table
// named) when the source failed: no hand may be dealt from it.
std::optional<DealSource> DrawnDealSource(const RandomBytes& bytes, int table);
