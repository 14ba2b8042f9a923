#include "server/placement_match.h"

#include <algorithm>

namespace {

constexpr int64_t MAX_PLACEMENT_SCORE = 49;

uint32_t Low32(int64_t value)
{
    return static_cast<uint32_t>(value);
}

}  // namespace

qnp::CGameKavrelSingleAdditionalInfo PlacementHandInfo(const PlacementSettings& settings, const PlacementRun& run,
                                                       const CGameDataItems& data)
{
    qnp::CGameKavrelSingleAdditionalInfo info;
    info.values = {static_cast<int32_t>(data.Get("jf")), static_cast<int32_t>(data.Get("dw")),
                   static_cast<int32_t>(settings.initJf - run.played),
                   static_cast<int32_t>(settings.initJf - run.score)};
    return info;
}

PlacementHandOutcome ScorePlacementHand(const PlacementSettings& settings,
                                        std::span<const qnp::CGameKavrelSingleLevel> levels, PlacementRun& run,
                                        const CGameDataItems& data, bool won, int resultKind)
{
    PlacementHandOutcome outcome;
    qnp::CGameKavrelResult& message = outcome.message;
    message.resultKind = static_cast<uint8_t>(resultKind);
    message.won = won ? 1 : 0;
    message.scoreChange = settings.base;
    message.info = {Low32(data.Get("jf")), Low32(data.Get("dw")), Low32(settings.initJf - run.played),
                    Low32(settings.initJf - run.score)};

    ++run.played;
    // The client reads the match from challenge counters within 50 of
    // initjf, so a score stays below 50 and the hands played too.
    if (won && resultKind > 0)
        run.score = std::min<int64_t>(run.score + settings.base * resultKind, MAX_PLACEMENT_SCORE);
    outcome.finished = run.played >= settings.roundCount;

    int64_t jf = data.Get("jf");
    int64_t dw = data.Get("dw");
    if (outcome.finished) {
        int highest = 0;
        for (const auto& row : levels)
            highest = std::max<int>(highest, row.level);
        outcome.level = std::clamp(PlacementLevelForScore(settings.scoreDw, run.score), 0, highest);
        outcome.points = 0;
        for (const auto& row : levels)
            if (row.level == outcome.level) {
                outcome.points = row.score_init;
                outcome.levelTitle = row.title;
            }
        jf = outcome.points;
        dw = outcome.level;
    }
    // The challenge counters keep the match's values on its last hand too, so
    // the result shows the score; the stored ones are cleared at the end.
    message.challenge = 1u << 8 | (outcome.finished ? 0u : 1u);
    message.seatValue = {jf, dw, settings.initJf - run.played, settings.initJf - run.score};
    return outcome;
}
