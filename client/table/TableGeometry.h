#pragma once
// The table's geometry as plain numbers, without windows: the scene's font
// size and virtual desktop for a panel size, the rows of the hands and of
// the played cards, and the desktop message's text size.
//
// The virtual desktop is a logical table of 1300 units on its shorter side,
// inset into the root window by a margin of m + 10 pixels on every side, m
// being the scene's font size (at least 14); above and below, a strip for a
// row of buttons takes the margin's place where it is taller. Rows are in desktop units
// (W x H the desktop's size); view seats 0 own (bottom), 1 right, 2 top,
// 3 left.

#include <string>
#include <vector>

namespace tablegeometry {

constexpr float DesktopShortSide = 1300;
constexpr int MinimumFontSize = 14;

// Card sizes on the desktop.
constexpr float CardWidth = 147;          // 210 x 0.7: own hand, played rows
constexpr float CardHeight = 210;         // 300 x 0.7
constexpr float OwnStep = 42;             // own hand and played rows
constexpr float OwnPadMaximumStep = 49;
constexpr float TopCardWidth = 117.6f;    // 210 x 0.56
constexpr float TopStep = 33.6f;
constexpr float SideCardHeight = 102.9f;  // 210 x 0.49
constexpr float SideColumn = 176.4f;      // 360 x 0.49: a side seat's column
constexpr float SideStep = 29.4f;
constexpr float TopPlayedRowY = 243.6f;
constexpr float LeftPlayedRowX = 218.4f;

struct SceneMetrics {
    // False when the panel is too small for a desktop (the shorter side no
    // more than twice the margin): the previous layout is kept.
    bool valid = false;
    int fontSize = MinimumFontSize;  // m
    float margin = 0;                // m + 10
    float top = 0;                   // the desktop's top edge: the margin, or the top strip
    float scale = 0;                 // pixels per desktop unit
    float width = 0;                 // W
    float height = 0;                // H
};

// The font size and desktop of a root window of rootWidth x rootHeight
// pixels.
SceneMetrics ComputeSceneMetrics(int rootWidth, int rootHeight);

// The same with strips of topStrip and bottomStrip pixels kept free above
// and below the desktop for the buttons along the top edge and for the own
// name line and the buttons along the bottom edge, so that they never lie
// over a hand: the font size and margin stay those of the root; a strip
// taller than the margin takes the margin's place.
SceneMetrics ComputeSceneMetrics(int rootWidth, int rootHeight, float topStrip, float bottomStrip);

// Rows of that strip: two on a table narrower than this (the own name line
// with its two buttons, and the buttons of the bottom-right corner, do not
// fit one row there), one otherwise.
constexpr int TwoBottomRowsBelowWidth = 1000;
int BottomStripRows(int rootWidth);
// The bottom edge of the strip's top row, where the bottom-right buttons
// stand: the root's bottom with one row, a row above it with two.
float CornerRowBottom(float rootHeight, float rowHeight, int rows);

struct HandRow {
    float start;  // seats 0, 2: x of slot 0; seat 1: y below slot 0; seat 3: y of slot 0
    float step;
};
// The row of count cards of a seat's hand; pad mode spreads the own hand
// (two or more cards) wider.
HandRow ComputeHandRow(int seat, int count, float width, float height, bool padMode);

// The top-left corner of card slot of a seat's hand window.
struct RowPoint {
    float x;
    float y;
};
RowPoint HandCardPosition(int seat, int slot, const HandRow& row, float width, float height);
// Card slot of a played (or previous-trick) row of count cards.
RowPoint PlayedCardPosition(int seat, int slot, int count, float width, float height);

// A line of text on the root, in pixels.
struct TextBox {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
// A seat's cards after the deal.
constexpr int WholeHand = 27;
// The strip above the desktop that the information lines of the top-left
// corner need on a root of rootWidth x rootHeight with strips of topStrip
// and bottomStrip (ComputeSceneMetrics): each line stands above the desktop,
// or gap pixels left of a whole top hand and above a whole left column.
// 0 when topStrip gives them that.
float InformationStrip(int rootWidth, int rootHeight, float topStrip, float bottomStrip,
                       const std::vector<TextBox>& lines, float gap);

// The desktop message's pixel size: size when above 0, rootHeight / -size
// when below, else rootHeight divided by 8 plus half the text's width units
// (2 for a character above U+007F, 1 for the others; at least 1).
int DesktopMessageSize(int size, int rootHeight, const std::wstring& text);

}  // namespace tablegeometry
