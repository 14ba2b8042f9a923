// The card-counter lines along the inner edges of the hands: above the own
// hand the cards still out (neither in it nor played), by the others the
// cards each has played.

#include "client/table/CTableTexts.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/table/GameStates.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"

#include <algorithm>

namespace {

// The card-counter lines keep 4 desktop units from the hands.
constexpr float CardCounterGap = 4;

}  // namespace

// Every rect stays zero-sized unless a game is being played and the player is in the own lobby,
// that is, not at a table and with a master uid of 0. The draw and query functions treat a width
// of 0 as nothing to show.
CTableTexts::CounterLayout CTableTexts::LayOutCardCounterLines(GfxFont& font, int W, int H) const
{
    CounterLayout layout;
    std::array<TextRect, 4>& rects = layout.rects;
    const CClientData& data = m_Context.clientData;
    const CPlayerList& players = m_Context.players;
    const CHgeData& hge = m_Context.hgeData;
    if (data.m_GameState != GamePlaying || players.InTable() || players.m_MasterUid != 0)
        return layout;
    // The gap grows with the desktop's scale; for example, a scale of 1.5 gives 6 units, and
    // without a desktop it stays 4.
    const float gap = CardCounterGap * (hge.m_Desktop ? hge.m_Desktop->GetScale() : 1.0f);
    // The edges are read by seat. Entry 0 is the own hand's top; the own line sits that far above
    // it. Entries 1 and 3 are the right and left hands' inner x. Entry 2 is the top hand's bottom.
    const std::array<float, 4>& edges = hge.m_InnerHandEdges;
    const auto hidden = [&hge](CHgeData::ButtonIndex index) {
        return !hge.m_Buttons[index] || !hge.m_Buttons[index]->IsVisible();
    };
    const auto& lines = data.m_SeatLines2;
    const auto f = [](int value) { return static_cast<float>(value); };
    // The own line is placed only while both the redeal and swap-cards buttons are hidden or
    // missing.
    if (!lines[0].empty() && hidden(CHgeData::ButtonRedeal) && hidden(CHgeData::ButtonSwapCards)) {
        // The side seats' columns reach below the own hand's top edge on a
        // desktop wider than high: the line stays between them, drawn
        // smaller where it is wider than the room they leave.
        const float left = edges[3] + gap;
        const float right = edges[1] - gap;
        SceneSize size = font.MeasureText(lines[0]);
        layout.ownFont = &font;
        // When the line is wider than the room and a large font exists, the line is measured again
        // in that font.
        if (f(size.width) > right - left && hge.m_LargeFont) {
            layout.ownFont = hge.m_LargeFont.get();
            size = layout.ownFont->MeasureText(lines[0]);
        }
        if (size.width > 0 && right > left) {
            // The scale is never above 1. As an example, take a room from 200 to 500 and a width
            // of 400: the scale is 0.75 and the drawn width is 300. The unscaled centre
            // (1024-400)/2 = 312 is then clamped to 200..200, so x = 200.
            layout.ownScale = std::min(1.0f, (right - left) / f(size.width));
            const float width = f(size.width) * layout.ownScale;
            const float height = f(size.height) * layout.ownScale;
            rects[0] = {std::clamp(f((W - size.width) / 2), left, right - width), edges[0] - height - gap, width,
                        height};
        }
    }
    if (!lines[1].empty()) {
        const SceneSize size = font.MeasureText(lines[1]);
        // The side lines run vertically, so the measured width and height swap. The line is
        // centred on the root's height, with integer division before the float conversion.
        rects[1] = {edges[1] - f(size.height) - gap, f((H - size.width) / 2), f(size.height), f(size.width)};
    }
    if (!lines[2].empty()) {
        const SceneSize size = font.MeasureText(lines[2]);
        rects[2] = {f((W - size.width) / 2), edges[2] + gap, f(size.width), f(size.height)};
    }
    if (!lines[3].empty()) {
        const SceneSize size = font.MeasureText(lines[3]);
        rects[3] = {edges[3] + gap, f((H - size.width) / 2), f(size.height), f(size.width)};
    }
    return layout;
}

// Without a root or an info font, all four rects are zero.
std::array<CTableTexts::TextRect, 4> CTableTexts::CardCounterLineRects() const
{
    const CHgeData& hge = m_Context.hgeData;
    if (!hge.m_Root || !hge.m_InfoFont)
        return {};
    return LayOutCardCounterLines(*hge.m_InfoFont, static_cast<int>(hge.m_Root->GetWidth()),
                                  static_cast<int>(hge.m_Root->GetHeight()))
        .rects;
}

void CTableTexts::DrawCardCounterLines(const Frame& frame) const
{
    // The layout is recomputed each frame from the frame's font and size, and is not cached.
    const CounterLayout layout = LayOutCardCounterLines(frame.font, frame.width, frame.height);
    const std::array<TextRect, 4>& rects = layout.rects;
    const auto& lines = m_Context.clientData.m_SeatLines2;
    GfxFont& font = frame.font;
    font.SetColor(CardCounterColour);
    // A positive width here means the own line was placed, and that also set ownFont.
    if (rects[0].width > 0) {
        GfxFont& own = *layout.ownFont;
        // The font's own scale is saved and restored around the draw, because the same font object
        // is used elsewhere.
        const float scale = own.GetScale();
        own.SetColor(CardCounterColour);
        own.SetScale(layout.ownScale);
        own.Draw(rects[0].x, rects[0].y, lines[0]);
        own.SetScale(scale);
    }
    if (rects[1].width > 0)
        font.DrawUp(rects[1].x, rects[1].y + rects[1].height, lines[1]);
    if (rects[2].width > 0)
        font.Draw(rects[2].x, rects[2].y, lines[2]);
    if (rects[3].width > 0)
        font.DrawDown(rects[3].x + rects[3].width, rects[3].y, lines[3]);
}
