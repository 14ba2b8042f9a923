#pragma once
// The scoring of one player's standing: how a hand's result moves the
// player's points, rank level and challenge counters, how a start option
// (ordinary hand, challenge paid with points or energy, resign) changes them
// before the deal, and the result message that reports a scored hand.
//
// Pure functions over plain values: the local rules engine keeps the one
// player's standing offline, the server keeps one per account, and both
// call these with the level table they use.

#include "qnp/messages_game.h"

#include <cstdint>
#include <span>

// What the scoring reads and changes of one player.
struct PlayerStanding {
    int32_t score = 0;                   // points within the current level
    int32_t levelIndex = 0;              // row of the level table
    int32_t challengeSelfLeft = 0;       // challenge: units the player's side may still lose
    int32_t challengeAdversaryLeft = 0;  // challenge: units the player's side still has to win
    bool inChallenge = false;

    bool operator==(const PlayerStanding&) const = default;
};

// One scored hand of one player.
struct HandScore {
    PlayerStanding before;
    // As the result message reports it after the hand.
    PlayerStanding after;
    // What the player keeps: `after`, with both challenge counters cleared
    // when no challenge runs any more.
    PlayerStanding kept;
    int32_t base = 1;        // points per unit of the result kind; 1 in a challenge
    int32_t resultKind = 0;  // the multiplier: 0 平扣, 1 单扣, 2 za
    bool won = false;        // the player's side went out first
};

// Scores one hand: an ordinary hand moves the points by base x result kind
// (a negative score drops a level, or stops at 0 on the lowest one); in a
// challenge, won units count down the adversary counter (reaching 0 lifts
// the player a level) and lost ones the player's own (reaching 0 ends the
// challenge, the expense lost). A level index outside the table scores
// nothing: `after` and `kept` equal `before`, base 1.
HandScore ScoreStanding(std::span<const qnp::CGameKavrelSingleLevel> levels, const PlayerStanding& standing,
                        bool won, int resultKind);

// The 14002 message of a scored hand: result kind, won, the challenge word
// (256 when a challenge ran before, + 1 while one runs after), the base, and
// points, level and both counters before (info) and after (seatValue).
qnp::CGameKavrelResult MakeResultMessage(const HandScore& score);

// The start options of the 13503 message that change a standing. Any other
// value starts an ordinary hand with the standing unchanged.
constexpr uint8_t kStartOrdinary = 0;
constexpr uint8_t kStartChallengePoints = 1;
constexpr uint8_t kStartChallengeEnergy = 2;
constexpr uint8_t kStartResign = 9;

enum class StartRefusal {
    None,
    // Points below the row's score_up, a challenge already running, or no
    // row above the player's (the top level, or a level outside the table).
    NotQualified,
    CannotPay,    // energy below the row's challenge_expense_energy
    NoChallenge,  // resign without a running challenge
};

struct StartDecision {
    StartRefusal refusal = StartRefusal::None;
    PlayerStanding standing;   // the standing the hand starts from
    int64_t energyCost = 0;    // energy the caller takes (energy challenge)

    bool Accepted() const { return refusal == StartRefusal::None; }
};

// Applies a start option to a standing. A challenge (1 or 2) sets both
// counters from the player's row and starts it; 1 pays challenge_expense
// points, 2 costs challenge_expense_energy energy (checked against
// `energy`, taken by the caller). Resign (9) ends the running challenge with
// the expense lost and both counters cleared. A refused start leaves the
// standing as it was.
StartDecision ApplyStartOption(std::span<const qnp::CGameKavrelSingleLevel> levels, const PlayerStanding& standing,
                               uint8_t option, int64_t energy);
