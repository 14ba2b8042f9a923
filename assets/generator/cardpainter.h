#pragma once

#include <QImage>

// The card sheets: cells of 210 x 300 pixels. Sheets 0..3 hold the thirteen
// cards of suit s (code s * 13 + r + 1, r = 0 ace .. 12 king): ranks 0..6 in
// row 0, ranks 7..12 in row 1, column = rank % 7. Sheet 4 holds in one row
// the small joker, the big joker, the card back and the empty-slot cell.
constexpr int CardCellWidth = 210;
constexpr int CardCellHeight = 300;

// One card face: suit 0..3, rank 0 (ace) .. 12 (king).
QImage PaintCardFace(int suit, int rank);
QImage PaintJoker(bool big);
QImage PaintCardBack();
QImage PaintEmptyCardSlot();

// Sheet 0..4 laid out as above; a null image for any other index.
QImage PaintCardSheet(int sheet);
