#pragma once
// Placing the main window by a code or a keyword, as a pure function of the
// desktop's work area (the screen less its panels and docks).
//
//   code  keyword(s)            left      top       width  height
//   0     "full", "fullscreen"  L         T         W      H, then maximised
//   1     "left"                L         T         W/2    H
//   2     "right"               L + W/2   T         W/2    H
//   3     "top"                 L         T         W      H/2
//   4     "bottom"              L         T + H/2   W      H/2
//   5     "lefttop"             L         T         W/2    H/2
//   6     "rightbottom"         L + W/2   T + H/2   W/2    H/2
//   7     "leftbottom"          L         T + H/2   W/2    H/2
//   8     "righttop"            L + W/2   T         W/2    H/2
//
// Halves are truncated toward zero. Every code but 0 first restores the
// normal window state; any other code does only that.

#include <optional>
#include <string>

struct PlacementRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PlacementRect&) const = default;
};

struct WindowPlacement {
    bool maximized = false;
    // The new bounds; none for a code outside 0..8 (only the state changes).
    std::optional<PlacementRect> bounds;
};

WindowPlacement PlaceWindowInWorkArea(int code, const PlacementRect& workArea);

// The code of a keyword (exact, case-sensitive, in the table's order); none
// when no keyword matches.
std::optional<int> PlacementCodeFromName(const std::string& keyword);
