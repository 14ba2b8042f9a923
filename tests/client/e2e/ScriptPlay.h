#pragma once
// The card the end-to-end scripts play on a turn: the lowest card held when
// the seat must lead; when it follows a single, the lowest card of a higher
// rank. 0: none (a pass, or nothing left to lead with). Hidden cards (55)
// and empty places (0) are skipped.

#include "rules/card_codes.h"

#include <cstdint>

template <typename Cards>
uint8_t ScriptCard(const Cards& hand, bool mustLead, uint8_t followedSingle)
{
    constexpr uint8_t hidden = 55;
    const bool follow = !mustLead && followedSingle != 0;
    uint8_t chosen = 0;
    for (uint8_t card : hand) {
        if (card == 0 || card == hidden || (follow && CompareCards(card, followedSingle) <= 0))
            continue;
        if ((mustLead || follow) && (chosen == 0 || CompareCards(card, chosen) < 0))
            chosen = card;
    }
    return chosen;
}
