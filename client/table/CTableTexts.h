#pragma once
// The table's text layer (TFormMainFrame::DrawMatchPanel, DrawSeatTexts,
// ExpandSeatPlaceholders), drawn every frame after the window tree with the
// small scene font (CHgeData::m_InfoFont):
//
//   - the card-counter lines inside the hands while playing at no table, the
//     own one kept between the side hands (CTableCardCounterLines.cpp);
//   - the four name lines along the table's edges (the side ones turned), or,
//     while the last "ps_text" message is kept, the server's coloured seat
//     texts and its top-left lines instead of everything below;
//   - the information block from the text origin (8, 8): replay progress,
//     the match and level lines, props, the card counter, and for
//     administrators frame rate and latency;
//   - and the widgets that go with those lines: the "pg2test" bar behind the
//     own name, the player-info and save-list buttons after it, the "blood"
//     and "challenge_jf" bars and the two score tip pictures.
//
// Everything is recomputed from the client data, the player list and the
// drawing data each frame; only the frame-rate counters are kept. The
// server's JSON is read through typed helpers: a wrong type reads as absent
// and nothing throws inside the render callback.
//
// UI thread only.

#include "client/table/CTableContext.h"
#include "client/table/TableGeometry.h"
#include "client/table/TableTexts.h"
#include "scene/SceneSize.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTableServices;
class GfxFont;

class CTableTexts {
public:
    // The text colours.
    static constexpr uint32_t White = 0xFFFFFFFF;
    static constexpr uint32_t Yellow = 0xFFFFFF00;
    static constexpr uint32_t CardCounterColour = 0xFF00FFFF;
    // A new frame rate is measured once a period of at least this many
    // milliseconds from frame to frame is over.
    static constexpr uint32_t FrameRatePeriodMs = 500;

    CTableTexts(CTableContext& context, CTableServices& table);

    // A rectangle of the text layer in engine-window pixels.
    using TextRect = tablegeometry::TextBox;
    // Where the four name lines stand (by view seat; the own line with its
    // bar while online), as the layer draws them now; an empty line gives
    // an empty rectangle. Empty too without the scene's font.
    std::array<TextRect, 4> NameLineRects() const;
    // Where the lines of the top-left information block stand, as the layer
    // draws them now, one rectangle a line; none without the scene's font or
    // while the server's seat texts take the layer's place.
    std::vector<TextRect> InformationLineRects() const;
    // Where the card-counter lines stand (by view seat), as the layer draws
    // them now; a line not drawn gives an empty rectangle. Empty too without
    // the scene's font.
    std::array<TextRect, 4> CardCounterLineRects() const;

    void DrawMatchPanel();
    void DrawSeatTexts();
    std::wstring ExpandSeatPlaceholders(const std::wstring& text) const;

private:
    struct Frame {
        GfxFont& font;
        int width;   // the root window's, truncated
        int height;
    };

    // Where the name lines go. The top line keeps clear of the buttons of
    // the top row; the own line (online with its bar and, after it, the
    // player-info and save-list buttons) keeps to the bottom row, centred
    // where it can be, moved left of the bottom-right buttons where it must.
    // When the strip has two rows and the own line with its buttons is wider
    // than the table, the buttons stand at the left of the top row.
    struct NameLayout {
        std::array<SceneSize, 4> sizes;
        std::array<ScenePoint, 4> places;  // the drawing points of the seats' lines
        bool buttonsAbove = false;         // the own line's buttons on the top row
    };
    NameLayout LayOutNameLines(GfxFont& font, int width, int height) const;
    // The width of what follows the own name online: the gap and the two
    // buttons (0 offline).
    float OwnButtonsWidth() const;
    // The left edge of the buttons at the bottom-right corner on the own
    // line's row, or of the top row; the width when none is shown.
    float BottomRowRightLimit(float width) const;
    float TopRowLeftEdge(float width) const;

    // Where the card-counter lines go: their rectangles (empty: not drawn;
    // the up and down lines are drawn from their rectangles' bottom-left and
    // top-right corners), and the font and scale of the own line: the small
    // font at scale 1, or, where the line is drawn smaller to stay between
    // the side seats' hands, the large font scaled down (its smoothed glyphs
    // stay legible smaller than the small font's).
    struct CounterLayout {
        std::array<TextRect, 4> rects{};
        GfxFont* ownFont = nullptr;
        float ownScale = 1;
    };
    CounterLayout LayOutCardCounterLines(GfxFont& font, int width, int height) const;
    void DrawCardCounterLines(const Frame& frame) const;
    void DrawNameLines(const Frame& frame) const;
    // The own name online: its words alternately yellow and white, the bar
    // behind it and the two buttons after it (or above, on the top row).
    void DrawOwnLineOnline(const Frame& frame, int x, int y, bool buttonsAbove) const;
    // The information block's lines, their tops counted from the block's
    // top, and the row of the level widgets ("blood" bar and tips).
    struct InfoLine {
        std::wstring text;
        int top = 0;
    };
    struct InfoBlock {
        std::vector<InfoLine> lines;
        int widgetsRow = -1;    // -1: no level widgets
        int frameRateTop = -1;  // an administrator's frame-rate lines; -1: none
    };
    InfoBlock InformationBlock() const;
    void DrawInformationBlock(const Frame& frame) const;
    // The match lines of the player outside a table in play type 1; y is the
    // next line's top.
    void AddPlacementLines(InfoBlock& block, int& y) const;
    void AddLevelLines(InfoBlock& block, int& y) const;
    // The frame-rate lines at frameRateTop, after the frame is counted.
    void AddFrameRateLines(InfoBlock& block) const;
    // The "blood" bar and tips at row, the challenge bars at the bottom-left.
    void PlaceLevelWidgets(const Frame& frame, int row) const;

    CTableContext& m_Context;
    CTableServices& m_Table;
    // The frames drawn per second, counted every frame (whether the line is
    // shown or not, so that a period holds every frame drawn in it).
    tabletexts::CDrawnFrameRate m_FrameRate{FrameRatePeriodMs};
};
