#pragma once
// The computer seats' play at strengths 1..5.
//
// Level 1 is a beginner: it leads its lowest single and beats with the lowest
// play of the same kind, never with a bomb on anything but a bomb. From level
// 2 up a seat splits its hand into the plays it means to lay and judges each
// choice by what the play leaves behind (HandPlan); each further level adds
// one habit of a stronger player, as the traits below list.

#include "rules/card_ai_position.h"
#include "rules/play_proposals.h"

struct StrategyTraits {
    bool countsCards = false;     // weighs plays against the cards still out
    bool sparesPartner = false;   // lets the partner's play stand
    bool guardsLeads = false;     // leads no set an adversary can go out on
    bool helpsPartner = false;    // leads low sets a partner close to out can take
    bool plansFinish = false;     // lays sure winners first when it can run out
    int raceAt = 0;               // an adversary with this many cards or fewer is stopped at any cost
    double followThreshold = 0;   // how much worse a hand may get to win a trick
};

StrategyTraits TraitsForLevel(int level);

struct SeatChoice {
    bool play = false;  // false: pass
    PlayProposal proposal;
};

SeatChoice ChooseBeginnerPlay(const SeatPosition& position);
SeatChoice ChooseLead(const SeatPosition& position, const StrategyTraits& traits);
SeatChoice ChooseFollow(const SeatPosition& position, const StrategyTraits& traits);
