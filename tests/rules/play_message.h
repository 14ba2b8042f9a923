#pragma once
// Test helper: a play message for a seat and its cards, next seat -1 as the
// table sends it; no cards is a pass.

#include "rules/card_codes.h"

#include "qnp/messages_game.h"

#include <algorithm>
#include <vector>

inline qnp::CPaiOutPai PlayOf(int seat, const std::vector<CardCode>& cards) {
    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(seat);
    play.nextSeat = -1;
    play.count = static_cast<uint8_t>(cards.size());
    std::copy(cards.begin(), cards.end(), play.cards.begin());
    return play;
}
