/*
 * Draws an image-based progress bar over its owner window. LoadImages fills the four-slot image
 * array and sets m_Loaded only when every image loaded. Render checks the owner's alpha and the
 * image widths, remakes the text font when its size no longer matches, and tints every sprite with
 * the owner's alpha. It then computes the bar's origin and length into m_X0, m_Y0 and m_Length.
 * DrawPart and DrawText read those three fields, so they only place pieces correctly when called
 * from Render after that step.
 */
#include "scene/CHWAProgress.h"

#include <algorithm>
#include <cmath>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeWindow.h"
#include "scene/GfxFont.h"

namespace {

// Radians passed to RenderEx for the vertical directions; the sign picks the turning direction.
constexpr float QuarterTurn = static_cast<float>(M_PI / 2);
// Lower bound for m_Length, so a window shorter than this still gets a bar of this length.
constexpr float MinimumLength = 10;
// Indexed by Part: the order must match LeftCap, RightCap, Middle, Fill, because LoadImages pairs
// m_Images[i] with ImageNames[i].
const wchar_t* const ImageNames[4] = {L"left.png", L"right.png", L"center.png", L"bar.png"};
const std::wstring TextFace = L"宋体";

// Truncates toward zero, so with +0.5 added it rounds non-negative values; e.g. 11.6 + 0.5 gives
// 12.
int Whole(float v)
{
    return static_cast<int>(v);
}

}  // namespace

CHWAProgress::CHWAProgress() = default;

CHWAProgress::~CHWAProgress()
{
    m_TextFont.reset();
    FreeImages();
}

CHWAProgress* CHWAProgress::FromWindow(CHgeWindow* window)
{
    // A null window gives null, and so does a window whose action is another type, through
    // dynamic_cast.
    return window ? dynamic_cast<CHWAProgress*>(window->GetAction()) : nullptr;
}

bool CHWAProgress::LoadImages(const std::wstring& folder)
{
    // Freeing first also clears m_Loaded, so a failed reload leaves the bar undrawn.
    FreeImages();
    if (!m_Engine)
        return false;
    // The images that load stay loaded (the middle one still gives its
    // height), but the bar is drawn only when all four are there.
    bool all = true;
    for (size_t i = 0; i < m_Images.size(); ++i)
        all = m_Images[i].Load(m_Engine, folder + ImageNames[i]) && all;
    m_Loaded = all;
    return m_Loaded;
}

void CHWAProgress::FreeImages()
{
    m_Loaded = false;
    for (CSceneImage& image : m_Images)
        image.Free();
}

int CHWAProgress::GetImageHeight() const
{
    return m_Images[Middle].GetHeight();
}

// Each call borrows the part's one sprite, so the texture rect and hot spot are set per call. For
// example, in the Upwards direction with m_Length 200 and along 0, drawing starts at m_Y0 + 200
// and runs up, so the bar fills from the bottom.
void CHWAProgress::DrawPart(Part part, float along, float sourceX, float length)
{
    const CSceneImage& image = m_Images[part];
    hgeSprite& sprite = *image.GetSprite();
    const float height = static_cast<float>(image.GetHeight());
    sprite.SetTextureRect(sourceX, 0, length, height);
    switch (m_Direction) {
    case Downwards:
        // Turned clockwise about the bottom-left corner: the part runs down
        // from the hot spot and lies right of the bar's left edge.
        sprite.SetHotSpot(0, height);
        sprite.RenderEx(m_X0, m_Y0 + along, QuarterTurn);
        break;
    case Upwards:
        // Turned counter-clockwise about the top-left corner: the part runs up
        // from the hot spot.
        sprite.SetHotSpot(0, 0);
        sprite.RenderEx(m_X0, m_Y0 + m_Length - along, -QuarterTurn);
        break;
    default:
        sprite.SetHotSpot(0, 0);
        sprite.Render(Snap(m_X0 + along), m_Y0);
        break;
    }
    // Restores the hot spot and the full-image rect, so the next call starts from the whole image
    // whatever rect and direction this one used.
    sprite.SetHotSpot(0, 0);
    sprite.SetTextureRect(0, 0, static_cast<float>(image.GetWidth()), height);
}

void CHWAProgress::Render()
{
    if (!m_Engine || !m_Owner || !m_Loaded || m_Owner->GetAlpha() == 0)
        return;
    // Tiles are counted by dividing by the image widths.
    if (std::any_of(m_Images.begin(), m_Images.end(), [](const CSceneImage& image) { return image.GetWidth() <= 0; }))
        return;
    const int alpha = m_Owner->GetAlpha();

    // The rounded pixel size is compared with m_FontSize; a mismatch discards the font so the next
    // step remakes it at m_FontSize.
    if (m_TextFont && Whole(m_TextFont->GetPixelSize() + 0.5f) != m_FontSize)
        m_TextFont.reset();
    if (!m_TextFont)
        m_TextFont = std::make_unique<GfxFont>(m_Engine, TextFace, static_cast<float>(m_FontSize), false, false,
                                               false);
    // Alpha goes in the top byte and the low 24 bits of m_TextColor supply the RGB; e.g. alpha
    // 0x80 with colour 0x00FF00 gives 0x8000FF00.
    m_TextFont->SetColor(static_cast<DWORD>(alpha) << 24 | (static_cast<DWORD>(m_TextColor) & 0xFFFFFF));
    for (CSceneImage& image : m_Images)
        image.GetSprite()->SetColor(static_cast<DWORD>(alpha) << 24 | 0xFFFFFF);
    SetPixelSnap(true);

    // A stored maximum below 1 is raised to 1, so the division further down has a non-zero
    // divisor.
    m_Max = std::max(m_Max, 1);
    const int value = std::clamp(m_Value, 0, m_Max);

    m_X0 = Snap(m_Owner->GetScreenX());
    m_Y0 = Snap(m_Owner->GetScreenY());
    m_Length = std::max(MinimumLength, Snap(m_Direction == Horizontal ? m_Owner->GetWidth() : m_Owner->GetHeight()));
    const float leftWidth = static_cast<float>(m_Images[LeftCap].GetWidth());
    const float rightWidth = static_cast<float>(m_Images[RightCap].GetWidth());
    const float middleWidth = static_cast<float>(m_Images[Middle].GetWidth());
    const float fillWidth = static_cast<float>(m_Images[Fill].GetWidth());
    const float inner = m_Length - leftWidth - rightWidth;

    DrawPart(LeftCap, 0, 0, leftWidth);
    DrawPart(RightCap, m_Length - rightWidth, 0, rightWidth);
    // A bar shorter than its caps has no room for fill or middle.
    if (inner > 0) {
        // E.g. value 30, max 100 and inner 180 give 54 filled pixels; min keeps rounding from
        // passing inner.
        const float filled = std::min(inner, Snap(static_cast<float>(value) / m_Max * inner));
        if (filled > 0) {
            // Ceiling division: filled 54 with fillWidth 20 gives 53 / 20 + 1 = 3 tiles, the last
            // one 14 pixels wide.
            const int tiles = (Whole(filled) - 1) / Whole(fillWidth) + 1;
            for (int m = 0; m < tiles; ++m) {
                const float tile = m + 1 < tiles ? fillWidth : filled - m * fillWidth;
                DrawPart(Fill, leftWidth + m * fillWidth, 0, tile);
            }
        }
        float emptyStart = leftWidth + filled;
        float empty = inner - filled;
        // Only a partly full bar gets the one-pixel column from the right cap's left edge, which
        // takes that pixel from the empty part.
        if (filled > 0 && filled < inner) {
            DrawPart(RightCap, emptyStart, 0, 1);
            emptyStart += 1;
            empty -= 1;
        }
        if (empty > 0) {
            // Tiled from the right end, so the leftmost tile shows the right
            // part of the image and starts exactly where the fill ends.
            const float emptyEnd = emptyStart + empty;
            const int tiles = (Whole(empty) - 1) / Whole(middleWidth) + 1;
            for (int k = 0; k < tiles; ++k) {
                const float right = emptyEnd - k * middleWidth;
                const float left = std::max(emptyStart, right - middleWidth);
                // sourceX is middleWidth minus the drawn width, so a clipped tile shows the
                // image's right end; e.g. middleWidth 16 with 5 pixels left gives source 11 and
                // length 5.
                DrawPart(Middle, left, middleWidth - (right - left), right - left);
            }
        }
    }
    // Drawn last, so the text lies over every piece.
    DrawText();
}

void CHWAProgress::DrawText()
{
    if (m_Text.empty())
        return;
    const SceneSize text = m_TextFont->MeasureText(m_Text);
    const float middleHeight = static_cast<float>(m_Images[Middle].GetHeight());
    // across centres the text in the middle image's height and along centres it in the bar's
    // length; e.g. length 200 and text 60 wide give along 70. For Downwards, across is measured
    // back from m_X0 + middleHeight; for Upwards, along is measured up from the bar's bottom end,
    // matching DrawPart's placement.
    const float across = (middleHeight - text.height) * 0.5f;
    const float along = (m_Length - text.width) * 0.5f;
    switch (m_Direction) {
    case Downwards: m_TextFont->DrawDown(Snap(m_X0 + middleHeight - across), Snap(along + m_Y0), m_Text); break;
    case Upwards: m_TextFont->DrawUp(Snap(across + m_X0), Snap(m_Y0 + m_Length - along), m_Text); break;
    default: m_TextFont->Draw(Snap(along + m_X0), Snap(across + m_Y0), m_Text); break;
    }
}
