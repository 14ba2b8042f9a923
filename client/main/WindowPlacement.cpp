/*
 * Maps a placement keyword to a numeric code, and a code to a rectangle inside a work area: the
 * whole area maximised, or a half or a quarter of it.
 */
#include "client/main/WindowPlacement.h"

#include <array>
#include <utility>

WindowPlacement PlaceWindowInWorkArea(int code, const PlacementRect& workArea)
{
    const int l = workArea.left;
    const int t = workArea.top;
    const int w = workArea.width;
    const int h = workArea.height;
    WindowPlacement placement;
    // Halves use integer division, so an odd size loses a pixel: width 1365 gives two halves of
    // 682, at left and at left + 682.
    switch (code) {
    case 0:
        placement.bounds = PlacementRect{l, t, w, h};
        placement.maximized = true;
        break;
    case 1: placement.bounds = PlacementRect{l, t, w / 2, h}; break;
    case 2: placement.bounds = PlacementRect{l + w / 2, t, w / 2, h}; break;
    case 3: placement.bounds = PlacementRect{l, t, w, h / 2}; break;
    case 4: placement.bounds = PlacementRect{l, t + h / 2, w, h / 2}; break;
    case 5: placement.bounds = PlacementRect{l, t, w / 2, h / 2}; break;
    case 6: placement.bounds = PlacementRect{l + w / 2, t + h / 2, w / 2, h / 2}; break;
    case 7: placement.bounds = PlacementRect{l, t + h / 2, w / 2, h / 2}; break;
    case 8: placement.bounds = PlacementRect{l + w / 2, t, w / 2, h / 2}; break;
    // An unknown code returns a default-constructed placement.
    default: break;
    }
    return placement;
}

std::optional<int> PlacementCodeFromName(const std::string& keyword)
{
    static const std::array<std::pair<const char*, int>, 10> keywords = {{
        {"full", 0},
        {"fullscreen", 0},
        {"left", 1},
        {"right", 2},
        {"top", 3},
        {"bottom", 4},
        {"lefttop", 5},
        {"rightbottom", 6},
        {"leftbottom", 7},
        {"righttop", 8},
    }};
    for (const auto& [name, code] : keywords) {
        // Matching is exact and case-sensitive; "full" and "fullscreen" both give 0, and any other
        // word gives nothing.
        if (keyword == name)
            return code;
    }
    return std::nullopt;
}
