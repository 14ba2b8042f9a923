#pragma once
// What a computer seat can tell from its record: its own cards now, the play
// to beat and who laid it, how many cards each seat still holds and which
// cards are still in the other hands.
//
// The record stores seats with 1 and 3 swapped; everything here is in table
// seats (0..3, play order 0, 1, 2, 3, partners 0/2 and 1/3).

#include "rules/card_ai.h"
#include "rules/card_ai_hand_plan.h"
#include "rules/play_proposals.h"

#include <array>

struct SeatPosition {
    int seat = 0;
    bool leading = true;
    RankCounts hand{};                 // the seat's cards now
    UnseenCards unseen;                // the cards of the three other hands
    std::array<int, 4> cardsLeft{};    // per table seat
    bool hasPlayToBeat = false;
    RankCounts toBeat{};               // the play to beat, when there is one
    int toBeatSeat = -1;               // the table seat that laid it

    int Partner() const { return (seat + 2) % 4; }
    bool IsOut(int tableSeat) const { return cardsLeft[static_cast<size_t>(tableSeat)] == 0; }
    // Fewest cards held by an adversary still playing; 27 when both are out.
    int FewestAdversaryCards() const;
};

// Reads the record as the seat it was set up for (`sNum`, `isFirst`). The
// play to beat is the latest recorded play: passes are not recorded and a
// seat that leads has no play to beat. A record whose counts disagree with
// each other (a corrupt replay) is read within its bounds.
SeatPosition ReadPosition(const CardRecord& record);
