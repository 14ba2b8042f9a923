#pragma once
// One seeded hand played by four computer seats through the rules engine:
// seats 0 and 2 at one strength, seats 1 and 3 at another.

#include <cstdint>
#include <vector>

struct HandOutcome {
    // 1 the side of seats 0 and 2 won, 0 it lost, 0.5 a draw (平扣).
    double evenSideScore = 0.5;
    int multiplier = 0;   // 0 平扣, 1 单扣, 2 za
    bool finished = false;
};

struct MoveTiming {
    int level = 0;        // strength of the seat that moved
    double microseconds = 0;
};

// Plays the hand the seed deals. Every computer move is timed (the seat's
// decision and the engine's check of it) and appended to timings.
HandOutcome PlayHand(uint32_t seed, int evenSideLevel, int oddSideLevel, std::vector<MoveTiming>& timings);
