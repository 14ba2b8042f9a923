/*
 * Maps the 58 sprite-table entries to cells of the five card sheets, and card codes to the entries
 * a card window shows.
 */
#include "client/table/CardSpriteTable.h"

namespace {

constexpr int SuitCards = 13;
constexpr int FirstRowCards = 7;
constexpr int ExtraSheet = 4;
constexpr int SmallJoker = 53;
constexpr int BigJoker = 54;
constexpr int FaceDown = 55;
constexpr int LastShownCode = 56;
constexpr int LastEntry = 57;

}  // namespace

CardSpriteCell CardSpriteCellOf(int entry)
{
    // Example: entry 21 gives suit 1 and rank 7, so column 0 of row 1, which is sheet 1 at x 0 and
    // y 300; entry 20 (rank 6) stays on row 0 at x 1260.
    if (entry >= 1 && entry <= 52) {
        const int suit = (entry - 1) / SuitCards;
        const int rank = (entry - 1) % SuitCards;
        const int column = rank < FirstRowCards ? rank : rank - FirstRowCards;
        const int row = rank < FirstRowCards ? 0 : 1;
        return {suit, column * CardCellWidth, row * CardCellHeight};
    }
    switch (entry) {
    case SmallJoker: return {ExtraSheet, 0, 0};
    case BigJoker: return {ExtraSheet, CardCellWidth, 0};
    case FaceDown:
    case LastShownCode: return {ExtraSheet, 2 * CardCellWidth, 0};
    case LastEntry:
    // Entry 0, entry 57 and any value outside 0..57 share the last cell of sheet 4.
    default: return {ExtraSheet, 3 * CardCellWidth, 0};
    }
}

int CardSpriteEntry(int code)
{
    // Negative codes and codes above 56 fall back to entry 0; code 57 maps to entry 0 too, which
    // shares its cell.
    return code >= 0 && code <= LastShownCode ? code : 0;
}
