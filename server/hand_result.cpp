/*
 * Turns one person's hand end into its result message and its game-data items after the hand. The
 * level, points and both challenge counters are read from the items and scored by ScoreStanding
 * against the level table. The kept standing is then written back over a copy of the items. Last,
 * the draw, win or loss count is raised by one.
 */
#include "server/hand_result.h"

#include <algorithm>
#include <limits>

const char* const HAND_RESULT_CODES[7] = {"dw", "jf", "cs", "ca", "wi", "lo", "dr"};

namespace {

// Clamps instead of wrapping, so an item of 5000000000 reads as 2147483647.
int32_t Narrow(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

PlayerStanding StandingFromItems(const CGameDataItems& items)
{
    PlayerStanding standing;
    standing.score = Narrow(items.Get("jf"));
    standing.levelIndex = Narrow(items.Get("dw"));
    standing.challengeSelfLeft = Narrow(items.Get("cs"));
    standing.challengeAdversaryLeft = Narrow(items.Get("ca"));
    // A challenge is on only while both counters are above zero.
    standing.inChallenge = standing.challengeSelfLeft > 0 && standing.challengeAdversaryLeft > 0;
    return standing;
}

void PutStanding(CGameDataItems& items, const PlayerStanding& standing)
{
    items.Set("jf", standing.score);
    items.Set("dw", standing.levelIndex);
    items.Set("cs", standing.challengeSelfLeft);
    items.Set("ca", standing.challengeAdversaryLeft);
}

PersonHandResult ScorePersonHand(std::span<const qnp::CGameKavrelSingleLevel> levels, const CGameDataItems& before,
                                 bool won, int resultKind)
{
    HandScore score = ScoreStanding(levels, StandingFromItems(before), won, resultKind);
    PersonHandResult result;
    result.message = MakeResultMessage(score);
    result.after = before;
    PutStanding(result.after, score.kept);
    // Result kind 0 counts a draw whatever won says.
    const char* count = resultKind == 0 ? "dr" : won ? "wi" : "lo";
    result.after.Set(count, before.Get(count) + 1);
    return result;
}
