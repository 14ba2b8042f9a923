#pragma once
// The deck and its shuffles: pure functions of the deck and a random source,
// so one seed always gives the same deal.

#include "rules/card_codes.h"
#include "rules/engine_random.h"

#include <functional>
#include <vector>

// The 108 cards before shuffling: position i holds i mod 54 + 1.
std::vector<CardCode> MakeDeck();

// One shuffle step over the whole deck: for i = 2 .. size,
// j = (Rand() & 0x7FFF) mod i, swap positions i - 1 and j.
void ShuffleDeck(std::vector<CardCode>& deck, IEngineRandom& random);

// The shuffle before each deal: a shuffle step; k = Rand() mod 10000 swaps of
// positions Rand() mod size and Rand() mod size; a second shuffle step.
void ShuffleForDeal(std::vector<CardCode>& deck, IEngineRandom& random);

// A shuffle an engine may be given in place of ShuffleForDeal, for deals
// that must not follow from the engine's seeded source.
using DeckShuffle = std::function<void(std::vector<CardCode>& deck)>;
