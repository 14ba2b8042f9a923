#pragma once
// The card sprite table: one sprite per card code 0..57, each a 210 x 300
// cell of one of the five card sheets, with its hot spot at the cell's
// centre.
//
//   1-52   suit s = (code - 1) / 13 on sheet s, rank r = (code - 1) % 13 in
//          column r of row 0 for r < 7, column r - 7 of row 1 otherwise
//   53, 54 the jokers, sheet 4 at x 0 and 210
//   55, 56 the face-down card, sheet 4 at x 420
//   0, 57  the empty-slot cell, sheet 4 at x 630

constexpr int CardCellWidth = 210;
constexpr int CardCellHeight = 300;
constexpr int CardHotSpotX = 105;
constexpr int CardHotSpotY = 150;

struct CardSpriteCell {
    int sheet;
    int x;
    int y;
};

// The cell of a sprite table entry 0..57; entry 0's cell for any other value.
CardSpriteCell CardSpriteCellOf(int entry);
// The entry a card window shows for a card code: the code for 0..56, 0 above.
int CardSpriteEntry(int code);
