#include "rules/card_ai_strategy.h"

#include <limits>
#include <vector>

namespace {

SeatChoice Play(const PlayProposal& proposal) { return SeatChoice{true, proposal}; }

const UnseenCards* Knowledge(const SeatPosition& position, const StrategyTraits& traits) {
    return traits.countsCards ? &position.unseen : nullptr;
}

// A play that lays every card the seat holds.
const PlayProposal* FindGoingOut(const std::vector<PlayProposal>& plays, const RankCounts& hand) {
    const int total = TotalCards(hand);
    for (const PlayProposal& play : plays) {
        if (play.CardCount() == total) {
            return &play;
        }
    }
    return nullptr;
}

HandPlan PlanAfter(const RankCounts& hand, const PlayProposal& play, const UnseenCards* unseen) {
    RankCounts after = hand;
    TakeProposal(after, play);
    return PlanHand(after, unseen);
}

// The lowest single or pair a partner with one or two cards left may be
// able to beat (leads are listed by ascending rank within a kind).
const PlayProposal* FindFeedForPartner(const std::vector<PlayProposal>& leads, int partnerCards) {
    const CardPatternKind wanted = partnerCards == 1 ? PatternSingle : PatternPair;
    for (const PlayProposal& lead : leads) {
        if (lead.kind == wanted) {
            return &lead;
        }
    }
    return nullptr;
}

}  // namespace

StrategyTraits TraitsForLevel(int level) {
    StrategyTraits traits;
    traits.sparesPartner = level >= 3;
    traits.guardsLeads = level >= 3;
    traits.countsCards = level >= 4;
    traits.helpsPartner = level >= 4;
    traits.plansFinish = level >= 5;
    traits.contestsLastChance = level >= 5;
    traits.raceAt = level <= 2 ? 2 : level == 3 ? 3 : 5;
    traits.pressAt = level >= 5 ? 10 : 0;
    traits.followThreshold = level <= 2 ? 0.6 : level == 5 ? 0.45 : 0.35;
    return traits;
}

SeatChoice ChooseBeginnerPlay(const SeatPosition& position) {
    if (position.leading) {
        for (int index = 1; index <= kRankIndexCount; ++index) {
            if (CountAt(position.hand, index) > 0) {
                return Play(PlayProposal{PatternSingle, static_cast<uint8_t>(index), 1, 1});
            }
        }
        return {};
    }
    CardCode last[kHandSlots];
    const int lastCount = CardsFromCounts(position.toBeat, last, kHandSlots);
    int value = 0;
    const CardPatternKind kind = ClassifyCards(last, lastCount, kLowestRunStart, value);
    std::vector<PlayProposal> beats;
    ProposeBeats(position.hand, position.toBeat, beats);
    for (const PlayProposal& beat : beats) {
        if (beat.kind == kind && beat.CardCount() == lastCount) {
            return Play(beat);
        }
    }
    return {};
}

SeatChoice ChooseLead(const SeatPosition& position, const StrategyTraits& traits) {
    std::vector<PlayProposal> leads;
    ProposeLeads(position.hand, leads);
    if (leads.empty()) {
        return {};
    }
    if (const PlayProposal* out = FindGoingOut(leads, position.hand)) {
        return Play(*out);
    }
    const int partner = position.Partner();
    const int partnerCards = position.cardsLeft[static_cast<size_t>(partner)];
    if (traits.helpsPartner && partnerCards >= 1 && partnerCards <= 2) {
        if (const PlayProposal* feed = FindFeedForPartner(leads, partnerCards)) {
            return Play(*feed);
        }
    }

    const UnseenCards* unseen = Knowledge(position, traits);
    const HandPlan plan = PlanHand(position.hand, unseen);
    const bool canRunOut = traits.plansFinish && plan.weakGroups <= 1;
    const int fewest = position.FewestAdversaryCards();
    double bestScore = -std::numeric_limits<double>::infinity();
    PlayProposal best = plan.groups[0];
    for (int g = 0; g < plan.groupCount; ++g) {
        const PlayProposal& group = plan.groups[static_cast<size_t>(g)];
        const double cost = GroupCost(group, unseen);
        const bool sure = IsSureWinner(group, unseen);
        // Shed the set most likely to lose its trick first; keep bombs.
        double score = cost - (group.IsBomb() ? 10 : 0);
        if (canRunOut) {
            // Sure winners bring the lead back; the one weak set goes last.
            score = sure ? 5 + cost : -5;
        }
        if (traits.guardsLeads && !sure && group.CardCount() == fewest) {
            // An adversary holding just this many cards may go out on it: if
            // it must be led, lead the strongest such set.
            score = -3 - cost;
        }
        score += 0.01 * group.CardCount() - 0.001 * group.TopRankIndex();
        if (score > bestScore) {
            bestScore = score;
            best = group;
        }
    }
    return Play(best);
}

SeatChoice ChooseFollow(const SeatPosition& position, const StrategyTraits& traits) {
    std::vector<PlayProposal> beats;
    ProposeBeats(position.hand, position.toBeat, beats);
    if (beats.empty()) {
        return {};
    }
    if (const PlayProposal* out = FindGoingOut(beats, position.hand)) {
        return Play(*out);
    }
    const UnseenCards* unseen = Knowledge(position, traits);
    const bool fromPartner = position.toBeatSeat == position.Partner();
    if (fromPartner && traits.sparesPartner) {
        if (traits.plansFinish) {
            // Take over only with a play after which every set left wins.
            for (const PlayProposal& beat : beats) {
                if (!beat.IsBomb() && PlanAfter(position.hand, beat, unseen).weakGroups == 0) {
                    return Play(beat);
                }
            }
        }
        return {};
    }

    const bool fromAdversary = !fromPartner && position.toBeatSeat != position.seat;
    const int fewest = position.FewestAdversaryCards();
    const bool race = fromAdversary && fewest <= traits.raceAt;
    const bool pressed = fromAdversary && fewest <= traits.pressAt;
    const double now = PlanHand(position.hand, unseen).cost;
    double bestDelta = std::numeric_limits<double>::infinity();
    PlayProposal best;
    for (const PlayProposal& beat : beats) {
        const HandPlan after = PlanAfter(position.hand, beat, unseen);
        // Winning this trick and then laying sure winners ends the hand.
        const bool setsUpFinish = traits.plansFinish && after.weakGroups <= 1;
        // Bombs are kept for an adversary close to going out, or to take the
        // lead for a finish.
        if (beat.IsBomb() && !race && !pressed && !setsUpFinish) {
            continue;
        }
        const double delta = after.cost - now + 0.001 * beat.TopRankIndex() - (setsUpFinish ? 1.0 : 0.0);
        if (delta < bestDelta) {
            bestDelta = delta;
            best = beat;
        }
    }
    if (bestDelta == std::numeric_limits<double>::infinity()) {
        return {};
    }
    // The play came from the seat after this one: everyone else has let it
    // stand, so a pass hands that adversary the lead.
    const bool lastChance = traits.contestsLastChance && position.toBeatSeat == (position.seat + 1) % 4;
    const double threshold = traits.followThreshold + (lastChance ? 0.3 : 0.0) + (pressed ? 1.0 : 0.0);
    if (race || bestDelta <= threshold) {
        return Play(best);
    }
    return {};
}
