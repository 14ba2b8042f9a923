#pragma once
// The card-hint library's answer: every play from the hand that beats the
// given play (or every lead), from the most to the least sensible, written
// into the 256-byte answer block (rules/dlpco.h describes its layout).

#include "rules/dlpco.h"
#include "rules/play_proposals.h"

// As many suggestions as the block holds; the count byte says how many.
TipBlock BuildTipBlock(const RankCounts& hand, const RankCounts& toBeat);
