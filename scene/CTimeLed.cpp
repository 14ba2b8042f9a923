/*
 * Draws a turn clock from three images once the window has attached it and set its engine and
 * owner. LoadImages loads the images and sizes the owner from the face, and SetProgress and
 * SetSeconds set what it shows. Render draws the face, a cover cut to a height that falls with
 * progress, and two digits centred on the face. LookAt repeats Render's placement of the cover in
 * whole pixels, so two progresses can be compared to tell whether a redraw would move the bar.
 */
#include "scene/CTimeLed.h"

#include <algorithm>
#include <cmath>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeWindow.h"

namespace {

// Rows of the cover that stay when the turn is almost up, and the rows that
// shrink away over the turn.
constexpr float CoverRowsKept = 16;
constexpr float CoverRowsShrinking = 116;

}  // namespace

CTimeLed::CTimeLed()
{
    SetPixelSnap(true);
}

CTimeLed::~CTimeLed()
{
    FreeImages();
}

CTimeLed* CTimeLed::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CTimeLed*>(window->GetAction()) : nullptr;
}

void CTimeLed::FreeImages()
{
    m_Face.Free();
    m_Digits.Free();
    m_Cover.Free();
}

bool CTimeLed::LoadImages(const std::wstring& coverPath, const std::wstring& facePath, const std::wstring& digitPath)
{
    // All three loads run even when one fails, so the face can still size the window; the result
    // is false if any load failed.
    FreeImages();
    if (!m_Engine)
        return false;
    const bool cover = m_Cover.Load(m_Engine, coverPath);
    const bool face = m_Face.Load(m_Engine, facePath);
    // The window takes the face's size: 0 x 0 without a face.
    if (m_Owner) {
        m_Owner->SetWidth(static_cast<float>(m_Face.GetWidth()));
        m_Owner->SetHeight(static_cast<float>(m_Face.GetHeight()));
    }
    const bool digits = m_Digits.Load(m_Engine, digitPath);
    return cover && face && digits;
}

void CTimeLed::DecodeAhead() const
{
    m_Cover.DecodeAhead();
    m_Face.DecodeAhead();
    m_Digits.DecodeAhead();
}

void CTimeLed::SetProgress(float progress)
{
    m_Progress = std::clamp(progress, 0.0f, 1.0f);
}

float CTimeLed::CoverHeight(float progress) const
{
    // Progress 0 shows the cover's whole picture height; above that the height falls from 132 rows
    // towards 16: progress 0.5 gives 0.5 x 116 + 16 = 74 rows, and the result may be fractional.
    return progress == 0 ? static_cast<float>(m_Cover.GetHeight()) : (1 - progress) * CoverRowsShrinking + CoverRowsKept;
}

CTimeLed::CLook CTimeLed::LookAt(float progress) const
{
    progress = std::clamp(progress, 0.0f, 1.0f);
    CLook look;
    look.face = progress > 0;
    look.cover = progress < 1;
    if (!look.cover || !m_Owner)
        return look;
    // As Render places it: the cover's bottom edge is its top plus its
    // height scaled; a pixel row is drawn when its centre lies above that
    // edge, and the picture's rows shown end with the one the edge cuts.
    const float height = CoverHeight(progress);
    const float bottom = Snap(m_Owner->GetScreenY()) + height * m_Owner->GetScale();
    // Rounds the edge to a pixel row: a snapped top of 10, height 74 and scale 1 give bottom 84,
    // and ceil(83.5) = 84.
    look.coverEndRow = static_cast<int>(std::ceil(static_cast<double>(bottom) - 0.5));
    constexpr double PictureRowTolerance = 1e-3;
    // The tolerance keeps float error from counting an extra row: a height of 74.0004 gives
    // ceil(73.9994) - 1 = 73, the same as 74 exactly.
    look.coverLastPictureRow = static_cast<int>(std::ceil(static_cast<double>(height) - PictureRowTolerance)) - 1;
    return look;
}

void CTimeLed::Render()
{
    if (!m_Engine || !m_Owner || !m_Cover.IsLoaded() || !m_Face.IsLoaded() || m_Owner->GetAlpha() == 0
        || !m_Digits.IsLoaded())
        return;
    const DWORD color = static_cast<DWORD>(m_Owner->GetAlpha()) << 24 | 0xFFFFFF;
    hgeSprite& face = *m_Face.GetSprite();
    face.SetColor(color);
    m_Digits.SetColor(color);
    const float scale = m_Owner->GetScale();
    const float x = m_Owner->GetScreenX();
    const float y = m_Owner->GetScreenY();

    if (m_Progress > 0)
        face.RenderEx(Snap(x), Snap(y), 0, scale, scale);
    if (m_Progress < 1) {
        const float coverWidth = static_cast<float>(m_Cover.GetWidth());
        // A fresh sprite each frame, cut to the top CoverHeight rows of the cover texture at full
        // width, then stretched by the window's scale.
        hgeSprite cover(m_Cover.GetTexture(), 0, 0, coverWidth, CoverHeight(m_Progress));
        cover.SetColor(color);
        cover.RenderEx(Snap(x), Snap(y), 0, scale, scale);
    }

    if (m_Seconds < 0)
        m_Seconds = 0;
    // 125 seconds shows 2 and 5; 7 shows 0 and 7.
    const int tens = m_Seconds % 100 / 10;
    const int units = m_Seconds % 10;
    const float faceWidth = face.GetWidth();
    const float faceHeight = face.GetHeight();
    const float digitWidth = m_Digits.GetDigit(0)->GetWidth();
    const float digitHeight = m_Digits.GetDigit(0)->GetHeight();
    const auto whole = [](float v) { return static_cast<float>(static_cast<int>(v)); };
    const float digitY = Snap(whole(y + scale * ((faceHeight - digitHeight - 6) * 0.5f)));
    // The tens digit ends at the face's horizontal middle and the units digit starts there, so the
    // pair is centred as a whole; whole truncates each position before snapping.
    m_Digits.GetDigit(tens)->RenderEx(Snap(whole(x + (faceWidth * 0.5f - digitWidth) * scale)), digitY, 0, scale,
                                      scale);
    m_Digits.GetDigit(units)->RenderEx(Snap(whole(x + faceWidth * 0.5f * scale)), digitY, 0, scale, scale);
}
