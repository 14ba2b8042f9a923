#pragma once
// The texts of the card analysis and of the card-record dump, as plain
// functions.
//
// The cards themselves are written with CardsToText (rules/card_text.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/card_text.h"

struct CardRecord;

// Two upper-case hexadecimal digits per byte, high nibble first; empty for a
// null pointer.
std::string HexOfBytes(const uint8_t* bytes, size_t count);
// The dump of one seat's computer-player record, one C statement per line:
//   cr.isFirst = <isFirst>;  cr.cardNum = ..;  cr.sNum = <recordSeat>;
//   s2h("<hex>", (char*)cr.locCard, 15);  ... cardPlayer, cardOutLen,
//   cardOut (107 each);  int ai_level = <level>;
std::string CardRecordDumpText(const CardRecord& record, int isFirst, int recordSeat, int level);
