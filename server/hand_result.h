#pragma once
// A hand's end for one person at a table: its standing read from its
// game-data items, scored with the level table (rules/kavrel_scoring.h),
// its result message (14002) and its items after the hand. Wins, losses
// and draws count here: a hand of result kind 0 is a draw for everyone,
// otherwise a win for the side that went out first and a loss for the
// other.

#include <span>

#include "qnp/messages_game.h"
#include "rules/kavrel_scoring.h"
#include "server/table_messages.h"

// The items the tables read and write: level, points, both challenge
// counters, energy and the game counts.
PlayerStanding StandingFromItems(const CGameDataItems& items);
void PutStanding(CGameDataItems& items, const PlayerStanding& standing);

struct PersonHandResult {
    qnp::CGameKavrelResult message;
    CGameDataItems after;
};

PersonHandResult ScorePersonHand(std::span<const qnp::CGameKavrelSingleLevel> levels, const CGameDataItems& before,
                                 bool won, int resultKind);

// The codes a hand's end writes to the store.
extern const char* const HAND_RESULT_CODES[7];
