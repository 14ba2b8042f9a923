#pragma once
// The computer seats' play at strengths 1..5.
//
// Level 1 is a beginner: it leads its lowest single and beats with the lowest
// play of the same kind, never with a bomb on anything but a bomb. From level
// 2 up a seat splits its hand into the plays it means to lay and judges each
// choice by what the play leaves behind (HandPlan): it leads its weakest set,
// beats with what costs its hand least, keeps runs and pairs whole and bombs
// for a race. Each further level adds habits of a stronger player:
//   3  lets the partner's play stand; leads no set an adversary can go out on
//   4  counts the cards still out; feeds a partner close to going out
//   5  runs out with sure winners first; bombs to take a lead it can finish
//      with; contests harder, and earlier, an adversary about to go out
// The self-play harness (bench/selfplay) measures the levels against each
// other.

#include "rules/card_ai_position.h"
#include "rules/play_proposals.h"

struct StrategyTraits {
    bool countsCards = false;     // weighs plays against the cards still out
    bool sparesPartner = false;   // lets the partner's play stand
    bool guardsLeads = false;     // leads no set an adversary can go out on
    bool helpsPartner = false;    // leads low sets a partner close to out can take
    bool plansFinish = false;     // lays sure winners first when it can run out
    bool contestsLastChance = false;  // beats more readily when a pass hands an adversary the lead
    int raceAt = 0;               // an adversary with this many cards or fewer is stopped at any cost
    int pressAt = 0;              // ...with this many or fewer, beaten even at some cost to the hand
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
