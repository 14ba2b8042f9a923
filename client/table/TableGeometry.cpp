/*
 * Computes where the table goes inside the root window. ComputeSceneMetrics picks a font size and
 * margin and fits the desktop, which is 1300 units on its shorter side. The variant with strips
 * moves the desktop below a top strip or above a bottom strip. ComputeHandRow, HandCardPosition
 * and PlayedCardPosition then place cards in desktop units, and InformationStrip searches for a
 * top strip that keeps text lines clear of the hands.
 */
#include "client/table/TableGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tablegeometry {

namespace {

constexpr int FirstFontSize = 20;
constexpr int MarginBeyondFont = 10;
constexpr float OwnPadStart = 294;
constexpr float OwnPadReserve = 420 + 168 + 147;
constexpr float HandRowGap = 42;

// Works in two passes: it estimates the scale with font 20, derives a font from that estimate,
// then recomputes the scale with that font's margin. The result is 22 times that scale, never
// below MinimumFontSize.
int FontSizeFor(int shorterSide)
{
    int m = FirstFontSize;
    float s = (shorterSide - 2.0f * (m + MarginBeyondFont)) / DesktopShortSide;
    m = std::max(MinimumFontSize, static_cast<int>((s - 0.4f) * 10) + MinimumFontSize);
    s = (shorterSide - 2.0f * (m + MarginBeyondFont)) / DesktopShortSide;
    return std::max(MinimumFontSize, static_cast<int>(22 * s));
}

// The desktop's scale and size in an inner area of the root: 1300 units on
// the shorter side.
void FitDesktop(SceneMetrics& metrics, float innerWidth, float innerHeight)
{
    // Example: an inner area of 1920 x 1000 gives scale 1000/1300 (about 0.77), height 1300 and
    // width 1920/1000 x 1300 = 2496.
    metrics.scale = std::min(innerWidth, innerHeight) / DesktopShortSide;
    if (innerWidth > innerHeight) {
        metrics.height = DesktopShortSide;
        metrics.width = innerWidth / innerHeight * DesktopShortSide;
    } else {
        metrics.width = DesktopShortSide;
        metrics.height = innerHeight / innerWidth * DesktopShortSide;
    }
}

}  // namespace

SceneMetrics ComputeSceneMetrics(int rootWidth, int rootHeight)
{
    SceneMetrics metrics;
    const int shorter = std::min(rootWidth, rootHeight);
    metrics.fontSize = FontSizeFor(shorter);
    metrics.margin = static_cast<float>(metrics.fontSize + MarginBeyondFont);
    metrics.top = metrics.margin;
    const float innerWidth = rootWidth - 2 * metrics.margin;
    const float innerHeight = rootHeight - 2 * metrics.margin;
    // When the inner area is under one pixel, fontSize, margin and top are still filled in, but
    // valid is not set and no desktop is fitted.
    if (std::min(innerWidth, innerHeight) < 1)
        return metrics;
    metrics.valid = true;
    FitDesktop(metrics, innerWidth, innerHeight);
    return metrics;
}

SceneMetrics ComputeSceneMetrics(int rootWidth, int rootHeight, float topStrip, float bottomStrip)
{
    SceneMetrics metrics = ComputeSceneMetrics(rootWidth, rootHeight);
    // Strips no taller than the margin change nothing, and neither does invalid base metrics.
    if (!metrics.valid || (topStrip <= metrics.margin && bottomStrip <= metrics.margin))
        return metrics;
    const float top = std::max(metrics.margin, topStrip);
    const float innerWidth = rootWidth - 2 * metrics.margin;
    const float innerHeight = rootHeight - top - std::max(metrics.margin, bottomStrip);
    // If the strips leave no area, the margin-only metrics from the first call are returned, still
    // valid.
    if (std::min(innerWidth, innerHeight) < 1)
        return metrics;
    metrics.top = top;
    FitDesktop(metrics, innerWidth, innerHeight);
    return metrics;
}

int BottomStripRows(int rootWidth)
{
    // A root narrower than TwoBottomRowsBelowWidth gets two rows at the bottom, any other width
    // one.
    return rootWidth < TwoBottomRowsBelowWidth ? 2 : 1;
}

float CornerRowBottom(float rootHeight, float rowHeight, int rows)
{
    // Example: with 2 rows the corner row ends one row height above the root's bottom. With 0 or 1
    // rows it ends at the bottom itself.
    return rootHeight - rowHeight * static_cast<float>(std::max(0, rows - 1));
}

HandRow ComputeHandRow(int seat, int count, float width, float height, bool padMode)
{
    const int gaps = std::max(0, count - 1);
    switch (seat) {
    case 0: {
        const auto centred = [&](float step) { return HandRow{(width - (step * gaps + CardWidth)) / 2, step}; };
        // Outside pad mode, or with fewer than 2 cards, the own row is centred at OwnStep.
        if (!padMode || count < 2)
            return centred(OwnStep);
        // Example: width 2496 with 27 cards gives 26 gaps and trunc(1761 / 26) = 67. A step above
        // OwnPadMaximumStep centres the row at that maximum, and a step below OwnStep centres it
        // at OwnStep. Only a step in between starts at the fixed x 294.
        const float step = std::trunc((std::trunc(width) - OwnPadReserve) / gaps);
        if (step > OwnPadMaximumStep)
            return centred(OwnPadMaximumStep);
        if (step < OwnStep)
            return centred(OwnStep);
        return {OwnPadStart, step};
    }
    case 2: return {(width - (TopStep * gaps + TopCardWidth)) / 2, TopStep};
    case 1:
    case 3: {
        const float length = SideStep * gaps + SideCardHeight;
        // For seat 1, start is the bottom end of its column and its cards go upward. For seat 3,
        // start is the top end and its cards go downward.
        return {seat == 1 ? height - (height - length) / 2 : (height - length) / 2, SideStep};
    }
    default: return {0, 0};
    }
}

RowPoint HandCardPosition(int seat, int slot, const HandRow& row, float width, float height)
{
    switch (seat) {
    case 0: return {row.start + row.step * slot, height - CardHeight - HandRowGap};
    // Slot 0 of seat 1 sits lowest, just above row.start, and each later slot moves up by one
    // step.
    case 1: return {width - CardWidth - SideStep, row.start - SideCardHeight - row.step * slot};
    case 2: return {row.start + row.step * slot, 0};
    case 3: return {0, row.start + row.step * slot};
    default: return {0, 0};
    }
}

RowPoint PlayedCardPosition(int seat, int slot, int count, float width, float height)
{
    // Played rows use OwnStep and CardWidth for every seat, so all four seats spread a play the
    // same way.
    const float rowWidth = OwnStep * std::max(0, count - 1) + CardWidth;
    float x0 = 0;
    float y = 0;
    switch (seat) {
    case 0:
        x0 = (width - rowWidth) / 2;
        // The own played row sits one HandRowGap above the own hand row, and that row itself is
        // HandRowGap above the bottom.
        y = height - CardHeight - HandRowGap - HandRowGap - CardHeight;
        break;
    case 1:
        // Seat 1's played row ends one HandRowGap left of its hand column.
        x0 = width - CardWidth - SideStep - HandRowGap - rowWidth;
        y = (height - CardHeight) / 2;
        break;
    case 2:
        x0 = (width - rowWidth) / 2;
        y = TopPlayedRowY;
        break;
    case 3:
        x0 = LeftPlayedRowX;
        y = (height - CardHeight) / 2;
        break;
    // For a seat outside 0..3 the row starts at x 0 and y 0, and slots still step by OwnStep.
    default: break;
    }
    return {x0 + OwnStep * slot, y};
}

float InformationStrip(int rootWidth, int rootHeight, float topStrip, float bottomStrip,
                       const std::vector<TextBox>& lines, float gap)
{
    // Each pass lifts the desktop below the last line that a hand covers;
    // the smaller desktop may uncover a line below it or cover another.
    // Passes only ever lift it, at the most below the lowest line.
    float strip = 0;
    for (size_t pass = 0; pass <= lines.size(); ++pass) {
        const SceneMetrics metrics = ComputeSceneMetrics(rootWidth, rootHeight, std::max(topStrip, strip), bottomStrip);
        if (!metrics.valid)
            return 0;
        // Both bounds are in root pixels, worked out from a whole hand at the current pass's
        // scale.
        const float topHandLeft =
            metrics.margin + ComputeHandRow(2, WholeHand, metrics.width, metrics.height, false).start * metrics.scale;
        const float leftColumnTop =
            metrics.top + ComputeHandRow(3, WholeHand, metrics.width, metrics.height, false).start * metrics.scale;
        float needed = 0;
        for (const TextBox& line : lines) {
            const float bottom = line.y + line.height;
            const bool above = bottom <= metrics.top;
            // A line is clear when it ends above the desktop's top, or when it fits in the
            // top-left corner at least gap away from both the top hand and the left column.
            const bool inCorner = line.x + line.width + gap <= topHandLeft && bottom + gap <= leftColumnTop;
            if (!above && !inCorner)
                needed = std::max(needed, std::ceil(bottom + gap));
        }
        if (needed <= strip)
            break;
        strip = needed;
    }
    // A strip no larger than topStrip gives 0, meaning the given strip is enough.
    return strip > topStrip ? strip : 0;
}

int DesktopMessageSize(int size, int rootHeight, const std::wstring& text)
{
    if (size > 0)
        return size;
    if (size < 0)
        return static_cast<int>(rootHeight / -static_cast<int64_t>(size));
    int units = 0;
    // Characters above 0x7F count as two units and ASCII as one. Example: "Hello" has 5 units, so
    // half is 2 and height 1000 gives 1000 / 10 = 100; empty text gives 1000 / 9 = 111.
    for (wchar_t c : text)
        units += c > 0x7F ? 2 : 1;
    const int half = units / 2;
    return rootHeight / ((half == 0 ? 1 : half) + 8);
}

}  // namespace tablegeometry
