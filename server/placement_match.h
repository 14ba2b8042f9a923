#pragma once
// The placement match (定级赛): a player without a level plays
// "roundcount" hands alone against computers at "aiself"/"aiadversary";
// each won hand scores base × its multiplier. After the last hand the
// level of the highest "scoredw" threshold the score reaches becomes the
// player's level, with that level's starting points.
//
// While it runs the client reads the match from the challenge counters of
// the hand messages (14012 before each deal, 14002 after it):
// challenge_self = initjf − hands played, challenge_adversary = initjf −
// score; the result's challenge word says "a challenge hand" (second byte)
// and "goes on" (low byte) until the last hand. The match is stored as
// running when it starts (its price paid in the same transaction) and its
// progress with each hand's result, before the result is told; a match
// left midway, by a drop or a server restart, goes on from there with the
// player's next start at no room table, its counters told with the game
// data meanwhile (game_data_push.h). At the end the level, points and
// zeroed counters are written and the running match ends, in one
// transaction (player_values.h).
//
// Pure logic over plain values; the table hall runs it.

#include <cstdint>
#include <span>
#include <string>

#include "qnp/messages_game.h"
#include "server/game_settings.h"
#include "server/table_messages.h"

struct PlacementRun {
    int played = 0;     // hands finished
    int64_t score = 0;  // points scored so far
};

// The 14012 a placement hand starts with: the player's points and level,
// and the counters of the match so far; no cards.
qnp::CGameKavrelSingleAdditionalInfo PlacementHandInfo(const PlacementSettings& settings, const PlacementRun& run,
                                                       const CGameDataItems& data);

struct PlacementHandOutcome {
    qnp::CGameKavrelResult message;
    bool finished = false;
    int level = 0;       // when finished: the level reached
    int64_t points = 0;  // and its starting points
    std::string levelTitle;
};

// Scores one hand of the match into run.
PlacementHandOutcome ScorePlacementHand(const PlacementSettings& settings,
                                        std::span<const qnp::CGameKavrelSingleLevel> levels, PlacementRun& run,
                                        const CGameDataItems& data, bool won, int resultKind);
