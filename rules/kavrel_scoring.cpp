// The scoring of one player's standing and the start options that change it.

#include "rules/kavrel_scoring.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Guards every row lookup: a negative index, or one at or past the table's end, has no row.
bool HasRow(std::span<const qnp::CGameKavrelSingleLevel> levels, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < levels.size();
}

// Level rows come from a table the caller loads; sums of their values stay
// inside int32 even when a row holds nonsense.
int32_t Saturate(int64_t value) {
    // Example: a sum of 3,000,000,000 is held at 2,147,483,647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// A result kind of 0 moves neither the points nor the counters. Example: on a row with basejf_self
// 10, score 40 and a win of kind 2 gives 60. With basejf_adversary 30, a loss of kind 2 gives -20,
// which drops the player a level.
HandScore ScoreStanding(std::span<const qnp::CGameKavrelSingleLevel> levels, const PlayerStanding& standing,
                        bool won, int resultKind) {
    HandScore result;
    result.before = standing;
    result.resultKind = resultKind;
    result.won = won;
    PlayerStanding after = standing;

    if (HasRow(levels, standing.levelIndex)) {
        const qnp::CGameKavrelSingleLevel& row = levels[static_cast<size_t>(standing.levelIndex)];
        if (!standing.inChallenge) {
            result.base = won ? row.basejf_self : row.basejf_adversary;
            after.score = Saturate(int64_t{after.score} + (won ? 1 : -1) * int64_t{result.base} * resultKind);
            if (after.score < 0) {
                if (after.levelIndex == 0) {
                    after.score = 0;
                } else {
                    --after.levelIndex;
                    // The player restarts the lower row at its score_up, which already meets the
                    // points that ApplyStartOption asks for a challenge on that row.
                    after.score = levels[static_cast<size_t>(after.levelIndex)].score_up;
                }
            }
        } else if (won) {
            // Each won unit counts down. Example: counter 3 with kind 2 leaves 1; a second kind-2
            // win reaches -1, which is set to 0 and ends the challenge.
            after.challengeAdversaryLeft = Saturate(int64_t{after.challengeAdversaryLeft} - resultKind);
            if (after.challengeAdversaryLeft <= 0) {
                after.challengeAdversaryLeft = 0;
                after.inChallenge = false;
                // The expense paid at the start comes back and the row's score_up is taken away
                // before the move up.
                after.score = Saturate(int64_t{after.score} + row.challenge_expense - row.score_up);
                // A challenge won on the top row keeps the player there.
                if (HasRow(levels, after.levelIndex + 1)) {
                    ++after.levelIndex;
                }
                const qnp::CGameKavrelSingleLevel& next = levels[static_cast<size_t>(after.levelIndex)];
                // Points on the new row are kept between its score_init and half its score_up.
                // Example: with score_init 0 and score_up 100, a score of 80 becomes 50.
                if (after.score < next.score_init) {
                    after.score = next.score_init;
                } else if (after.score > next.score_up / 2) {
                    after.score = next.score_up / 2;
                }
            }
        } else {
            after.challengeSelfLeft = Saturate(int64_t{after.challengeSelfLeft} - resultKind);
            if (after.challengeSelfLeft <= 0) {
                after.challengeSelfLeft = 0;
                after.inChallenge = false;  // the expense is not returned
            }
        }
    }

    // after keeps the counters as they stood, for the message; kept clears both once the challenge
    // has ended.
    result.after = after;
    result.kept = after;
    if (!after.inChallenge) {
        result.kept.challengeSelfLeft = 0;
        result.kept.challengeAdversaryLeft = 0;
    }
    return result;
}

// info and seatValue each hold the score, level, own counter and adversary counter, in that order.
// The values from before the hand are cast to unsigned.
qnp::CGameKavrelResult MakeResultMessage(const HandScore& score) {
    auto values = [](const PlayerStanding& standing) {
        return std::array<int32_t, 4>{standing.score, standing.levelIndex, standing.challengeSelfLeft,
                                      standing.challengeAdversaryLeft};
    };
    const auto before = values(score.before);
    const auto after = values(score.after);

    qnp::CGameKavrelResult message;
    message.resultKind = static_cast<uint8_t>(score.resultKind);
    message.won = score.won ? 1 : 0;
    // Example: a challenge that continues gives 257, one that ended this hand gives 256, and none
    // at all gives 0.
    message.challenge = (score.before.inChallenge ? 256u : 0u) + (score.after.inChallenge ? 1u : 0u);
    message.scoreChange = score.base;
    message.extra = 0;
    for (size_t i = 0; i < 4; ++i) {
        message.info[i] = static_cast<uint32_t>(before[i]);
        message.seatValue[i] = after[i];
    }
    return message;
}

// Checks run in order: a row above, no running challenge, points at least score_up, then the
// payment. The first failure sets the refusal. Example: score 120, score_up 100, challenge_expense
// 30 with option 1 is accepted and starts with 90 points. Energy is only checked here; the caller
// takes energyCost. kStartOrdinary and unknown options return the standing unchanged.
StartDecision ApplyStartOption(std::span<const qnp::CGameKavrelSingleLevel> levels, const PlayerStanding& standing,
                               uint8_t option, int64_t energy) {
    StartDecision decision;
    decision.standing = standing;
    if (option == kStartChallengePoints || option == kStartChallengeEnergy) {
        // The challenge lifts the player to the next row, so the top row has none.
        if (!HasRow(levels, standing.levelIndex) || !HasRow(levels, standing.levelIndex + 1) ||
            standing.inChallenge) {
            decision.refusal = StartRefusal::NotQualified;
            return decision;
        }
        const qnp::CGameKavrelSingleLevel& row = levels[static_cast<size_t>(standing.levelIndex)];
        if (standing.score < row.score_up) {
            decision.refusal = StartRefusal::NotQualified;
            return decision;
        }
        const bool paidWithEnergy = option == kStartChallengeEnergy;
        if (paidWithEnergy ? energy < row.challenge_expense_energy : standing.score < row.challenge_expense) {
            decision.refusal = StartRefusal::CannotPay;
            return decision;
        }
        decision.standing.inChallenge = true;
        decision.standing.challengeAdversaryLeft = row.challenge_jf_adversary;
        decision.standing.challengeSelfLeft = row.challenge_jf_self;
        if (paidWithEnergy) {
            decision.energyCost = row.challenge_expense_energy;
        } else {
            decision.standing.score -= row.challenge_expense;
        }
    } else if (option == kStartResign) {
        if (!standing.inChallenge) {
            decision.refusal = StartRefusal::NoChallenge;
            return decision;
        }
        decision.standing.inChallenge = false;
        decision.standing.challengeSelfLeft = 0;
        decision.standing.challengeAdversaryLeft = 0;
    }
    return decision;
}
