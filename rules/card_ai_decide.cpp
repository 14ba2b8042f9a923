// CCardAI::Decide: the computer seat's choice, read from its record and made
// at the seat's strength (card_ai_strategy.h).

#include "rules/card_ai.h"
#include "rules/card_ai_position.h"
#include "rules/card_ai_strategy.h"

#include <algorithm>

namespace {

CardDecision DecisionOf(const PlayProposal& proposal) {
    CardDecision decision{};
    decision[0] = 1;
    uint8_t indexes[kHandSlots];
    const int count = RankIndexesOf(proposal, indexes);
    for (int i = 0; i < count; ++i) {
        decision[static_cast<size_t>(i + 1)] = indexes[i];
    }
    return decision;
}

// Value 0 anything but 1: a pass.
constexpr CardDecision kPass{};

}  // namespace

CardDecision CCardAI::Decide(CardRecord record, int aiLevel) {
    const SeatPosition position = ReadPosition(record);
    if (!position.leading && !position.hasPlayToBeat) {
        return kPass;
    }
    const int level = std::clamp(aiLevel, MinLevel(), MaxLevel());
    SeatChoice choice;
    if (level == MinLevel()) {
        choice = ChooseBeginnerPlay(position);
    } else {
        const StrategyTraits traits = TraitsForLevel(level);
        choice = position.leading ? ChooseLead(position, traits) : ChooseFollow(position, traits);
    }
    if (!choice.play && position.leading) {
        // A seat that leads must lay cards: its lowest single, if it holds any.
        choice = ChooseBeginnerPlay(position);
    }
    return choice.play ? DecisionOf(choice.proposal) : kPass;
}
