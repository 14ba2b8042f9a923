#pragma once
// The card text code: one ASCII character per card code, as the server's
// play-step commands, game snapshots, saved games, props and card analysis
// write cards, and as the client reads them back.
//
//   "A".."Z"  codes 1..26
//   "a".."z"  codes 27..52
//   "1"       53, the small joker
//   "2"       54, the big joker
//   "3"       55, a face-down card
//   any other byte (other digits, punctuation, bytes of 0x80 and above) 0,
//   no card; any other code is written '0'
//
// Plain functions; nothing here reads past what it is given.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/card_codes.h"

CardCode CardFromChar(char character);
char CardToChar(CardCode code);

// CardToChar of count codes; empty for a null pointer.
std::string CardsToText(const CardCode* cards, int count);

// Writes CardFromChar of every character of text to out, in order, and
// returns the text's length. At most out.size() codes are written: a text
// longer than out is cut, and the caller tells it by a count above
// out.size(). Slots of out behind the text are left as they were.
int DecodeCards(std::string_view text, std::span<uint8_t> out);
