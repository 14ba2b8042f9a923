/*
 * Draws a progress bar with the engine's line primitive, one line per pixel row, and animates the
 * fill it shows. SetValue and SetProgress store the old fraction in m_StartFraction. They then
 * either jump m_ShownFraction to the new fraction or leave it for Update to move toward
 * GetFraction each frame. Render reads only m_ShownFraction: it takes every colour and the text
 * position from the percent maps through ColorAt. It draws the track, the fill and the border with
 * rows shortened by RowIndent, then places the text with PlaceText.
 */
#include "scene/CHWAProgressHorizontal.h"

#include <algorithm>
#include <cmath>

#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"

namespace {

constexpr float LineZ = 0.5f;

}  // namespace

CHWAProgressHorizontal::CHWAProgressHorizontal() = default;

CHWAProgressHorizontal::~CHWAProgressHorizontal() = default;

CHWAProgressHorizontal* CHWAProgressHorizontal::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CHWAProgressHorizontal*>(window->GetAction()) : nullptr;
}

bool CHWAProgressHorizontal::SetColorEntry(std::map<int, DWORD>& map, int percent, DWORD color)
{
    if (percent < 0 || percent > 100)
        return false;
    // An existing key is overwritten; a new key starts a band at that percent.
    map[percent] = color;
    return true;
}

bool CHWAProgressHorizontal::SetBarColor(int percent, DWORD color)
{
    return SetColorEntry(m_BarColors, percent, color);
}

bool CHWAProgressHorizontal::SetTrackColor(int percent, DWORD color)
{
    return SetColorEntry(m_TrackColors, percent, color);
}

bool CHWAProgressHorizontal::SetBorderColor(int percent, DWORD color)
{
    return SetColorEntry(m_BorderColors, percent, color);
}

bool CHWAProgressHorizontal::SetTextColor(int percent, DWORD color)
{
    return SetColorEntry(m_TextColors, percent, color);
}

bool CHWAProgressHorizontal::SetTextBackColor(int percent, DWORD color)
{
    return SetColorEntry(m_TextBackColors, percent, color);
}

void CHWAProgressHorizontal::SetTextPosition(int percent, int position)
{
    // Unlike the colour setters, this stores any percent without a range check.
    m_TextPositions[percent] = position;
}

float CHWAProgressHorizontal::GetFraction() const
{
    // A zero maximum returns before the division; a ratio below 0 clamps to 0 and one above 1
    // clamps to 1.
    if (m_Max == 0)
        return 0;
    return std::clamp(static_cast<float>(m_Value) / static_cast<float>(m_Max), 0.0f, 1.0f);
}

void CHWAProgressHorizontal::SetValue(int value, bool animate)
{
    // Setting both fields snaps the shown bar to the old target before the slide begins, even if a
    // slide was under way.
    m_StartFraction = m_ShownFraction = GetFraction();
    m_Value = value;
    if (!animate || !m_Animate)
        m_ShownFraction = GetFraction();
}

void CHWAProgressHorizontal::SetProgress(int maximum, int value, bool animate)
{
    // Identical values return early, so a running slide is not restarted.
    if (maximum == m_Max && value == m_Value)
        return;
    SetMax(maximum);
    SetValue(value, animate);
}

// Rows within radius of the top or bottom are indented to make 45-degree corners; e.g. 6 rows with
// radius 2 give indents 2, 1, 0, 0, 1, 2.
int CHWAProgressHorizontal::RowIndent(int row, int rows, int radius)
{
    if (row < radius)
        return radius - row;
    if (rows - row - 1 < radius)
        return radius + row - rows + 1;
    return 0;
}

ScenePoint CHWAProgressHorizontal::PlaceText(int position, int width, int height, int filled, SceneSize text,
                                             int radius, int offset)
{
    const int tw = text.width;
    const int th = text.height;
    const int r = radius;
    const int o = offset;
    const int insideLeft = r + o;
    const int insideRight = width - tw - r - o;
    const int centredX = (width - tw) / 2;
    const int middleY = (height - th) / 2;
    switch (position) {
    case 1: return {insideLeft, middleY};
    case 2: return {insideRight, middleY};
    // The text's right edge goes to filled - r - o. If that crosses insideLeft, the text goes just
    // after the fill, and if it then passes insideRight, it is centred. E.g. width 200, r 2, o 5,
    // text 40 wide, filled 30: 30 - 47 = -17 < 7, so x = 35; 35 + 40 = 75 is within 153, so x
    // stays 35.
    case 3: {
        int x = filled - tw - r - o;
        if (x < insideLeft) {
            x = filled + o;
            if (insideRight < filled + o + tw)
                x = centredX;
        }
        return {x, middleY};
    }
    case 4: {
        int x = filled + o;
        if (insideRight < filled + o + tw) {
            x = filled - tw - r - o;
            if (x < insideLeft)
                x = centredX;
        }
        return {x, middleY};
    }
    // Negative coordinates put the text left of or above the window.
    case 5: return {-tw - o, middleY};
    case 6: return {width + o, middleY};
    case 7: return {centredX, -th - o};
    case 8: return {insideLeft, -th - o};
    case 9: return {insideRight, -th - o};
    case 10: return {centredX, height + o};
    case 11: return {insideLeft, height + o};
    case 12: return {insideRight, height + o};
    default: return {centredX, middleY};
    }
}

void CHWAProgressHorizontal::Update(float dt)
{
    const float target = GetFraction();
    // With m_DistanceSpeed, the step is the slide's whole distance times dt over m_AnimationTime,
    // so each slide takes about that many seconds; e.g. from 0.2 to 0.8 with dt 0.016 and time 1,
    // the step is 0.0096. Otherwise m_AnimationTime is used directly as the step per call.
    const float step =
        m_DistanceSpeed ? std::fabs(target - m_StartFraction) * dt / m_AnimationTime : m_AnimationTime;
    // min and max stop at the target, so the shown fraction lands on it exactly and IsAnimating's
    // equality test can become false.
    if (target > m_ShownFraction)
        m_ShownFraction = std::min(target, m_ShownFraction + step);
    else if (target < m_ShownFraction)
        m_ShownFraction = std::max(target, m_ShownFraction - step);
    m_ShownFraction = std::clamp(m_ShownFraction, 0.0f, 1.0f);
}

bool CHWAProgressHorizontal::IsAnimating() const
{
    return std::clamp(GetFraction(), 0.0f, 1.0f) != m_ShownFraction;
}

void CHWAProgressHorizontal::Render()
{
    if (!m_Engine || !m_Owner)
        return;
    const float X = m_Owner->GetScreenX();
    const float Y = m_Owner->GetScreenY();
    const float R = m_Owner->GetScreenRight();
    const int H = static_cast<int>(m_Owner->GetScreenHeight());
    const int r = m_CornerRadius;
    const auto line = [this](float x1, float y, float x2, DWORD color) {
        m_Engine->Gfx_RenderLine(x1, y, x2, y, color, LineZ);
    };

    const DWORD track = ColorAt(m_TrackColors, DefaultTrackColor);
    for (int i = 0; i < H; ++i) {
        const int indent = RowIndent(i, H, r);
        line(X + indent, Y + i, R - indent, track);
    }
    // Truncated fill length in pixels; e.g. a width of 150 at 0.33 gives 49.
    const int filled = static_cast<int>(m_Owner->GetScreenWidth() * m_ShownFraction);
    if (filled > 0) {
        const DWORD bar = ColorAt(m_BarColors, DefaultBarColor);
        for (int i = 0; i < H; ++i) {
            const int indent = RowIndent(i, H, r);
            line(X + indent, Y + i, X + filled - indent, bar);
        }
    }
    const DWORD border = ColorAt(m_BorderColors, DefaultBorderColor);
    for (int i = 0; i < H; ++i) {
        const int indent = RowIndent(i, H, r);
        // The top and bottom rows get a full line; every other row gets a one-pixel segment at
        // each end, which traces the slanted corners.
        if (i == 0 || i == H - 1) {
            line(X + indent, Y + i, R - indent, border);
        } else {
            line(X + indent - 1, Y + i, X + indent, border);
            line(R - indent - 1, Y + i, R - indent, border);
        }
    }

    if (m_Text.empty())
        return;
    // Made and destroyed with each draw.
    GfxFont font(m_Engine, m_FontFace, static_cast<float>(m_FontSize), false, false, m_FontSize > 16);
    const SceneSize text = font.MeasureText(m_Text);
    // E.g. the default -3 with text 18 pixels high gives an offset of 6.
    const int offset = m_TextOffset < 0 ? text.height / -m_TextOffset : m_TextOffset;
    // The position is read through ColorAt as well, so it can change with the shown percentage.
    const ScenePoint place = PlaceText(ColorAt(m_TextPositions, 0), static_cast<int>(m_Owner->GetScreenWidth()), H,
                                       filled, text, r, offset);
    const DWORD background = ColorAt(m_TextBackColors, DefaultTextBackColor);
    // Each text row gets a line from one pixel left of the text to two pixels right of it, one
    // pixel lower.
    if (background >> 24 != 0) {
        for (int l = 0; l < text.height; ++l)
            line(X + place.x - 1, Y + place.y + l + 1, X + place.x + text.width + 2, background);
    }
    font.SetColor(ColorAt(m_TextColors, DefaultTextColor));
    font.Draw(X + place.x, Y + place.y, m_Text);
}
