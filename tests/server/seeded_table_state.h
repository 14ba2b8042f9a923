#pragma once
// A seeded hand of four computer seats on a driven clock, the fixture the
// server's snapshot tests and the client's restore tests share: the same
// seed and number of plays always give the same table.

#include <cstdint>
#include <functional>
#include <vector>

#include "server/saved_game_record.h"
#include "server/table_snapshot.h"

// Plays the hand of seed; after the deal and after each play, afterPlay
// gets the table as it stands and the plays so far (stop by returning
// false). Returns the plays.
using SeededPlayStep = std::function<bool(const TableState& state, const std::vector<SavedGamePlay>& plays)>;
std::vector<SavedGamePlay> PlaySeededHand(uint32_t seed, const SeededPlayStep& afterPlay);
// The table after the first `plays` plays of the hand of seed (0: right
// after the deal; past the hand's end: at its end).
TableState SeededTableState(uint32_t seed, int plays);
