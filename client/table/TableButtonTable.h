#pragma once
// The table's 34 image buttons as data, in creation order (which is their
// drawing order within each parent): their place in the drawing data (whose
// Buttons table gives the window name and the command number the tag
// carries), their parent, the four state images, the hover tip and the other
// values given at creation.
//
// Image names are relative to the image folder; an empty name loads nothing.

#include "scene/CHgeData.h"

#include <array>

struct TableButtonSpec {
    CHgeData::ButtonIndex index;
    bool onDesktop;          // parent: the "virtual desktop"; else the root
    const wchar_t* normal;
    const wchar_t* focus;
    const wchar_t* pushed;
    const wchar_t* disabled;
    const wchar_t* tip;      // empty: only the tip position is set
    int tipPosition;
    float ownScale;          // 0: inherits the parent's
    bool minimumScaleOne;    // given the minimum scale 1.0 at the end of the build
    const wchar_t* icon;     // empty: none
    int iconX;
    int iconY;
};

constexpr int TableButtonCount = CHgeData::ButtonCount;
extern const std::array<TableButtonSpec, TableButtonCount> TableButtonSpecs;

// The buttons along the top edge (the top row, placed right to left by the
// table controls) and those at the bottom-right corner, on the strip below
// the desktop.
extern const std::array<CHgeData::ButtonIndex, 13> TopRowButtons;
extern const std::array<CHgeData::ButtonIndex, 8> BottomCornerButtons;

// The tip size at a "virtual desktop" scale: trunc(24 x scale).
int TableTipSize(float desktopScale);
constexpr DWORD TableTipColor = 0xFFFFFFFF;
