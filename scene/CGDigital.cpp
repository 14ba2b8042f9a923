/*
 * Draws a non-negative number with the digit sprites of a CDigitStrip. SetNumber stores the
 * magnitude and its decimal text and sizes the owner window to fit. Render then draws that text
 * cell by cell at the owner's screen position, scale and alpha.
 */
#include "scene/CGDigital.h"

#include <cstdlib>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeWindow.h"

CGDigital::CGDigital()
{
    SetPixelSnap(true);
}

CGDigital::~CGDigital()
{
    FreeDigits();
}

CGDigital* CGDigital::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CGDigital*>(window->GetAction()) : nullptr;
}

bool CGDigital::LoadDigits(const std::wstring& path)
{
    FreeDigits();
    if (!m_Engine)
        return false;
    const bool loaded = m_Digits.Load(m_Engine, path);
    // Sizes the owner for 0 right away; when the load failed, GetDigit(0) is null and the window
    // becomes 0 x 0.
    SetNumber(0);
    return loaded;
}

void CGDigital::DecodeAhead() const
{
    m_Digits.DecodeAhead();
}

void CGDigital::FreeDigits()
{
    m_Digits.Free();
}

void CGDigital::SetNumber(int n)
{
    // The magnitude in 64 bits, so that the most negative int has one too.
    m_Value = std::llabs(static_cast<int64_t>(n));
    m_DigitText = std::to_string(m_Value);
    if (!m_Owner)
        return;
    const hgeSprite* cell = m_Digits.GetDigit(0);
    const bool shown = cell && (m_Value != 0 || m_ShowZero);
    // The size uses unscaled cell sizes: -305 gives "305" and a width of three cells, while a
    // hidden zero collapses the window to nothing.
    m_Owner->SetWidth(shown ? m_DigitText.size() * cell->GetWidth() : 0.0f);
    m_Owner->SetHeight(shown ? cell->GetHeight() : 0.0f);
}

void CGDigital::Render()
{
    if (!m_Engine || !m_Owner || !m_Digits.IsLoaded() || m_Owner->GetAlpha() == 0 || (m_Value == 0 && !m_ShowZero))
        return;
    // Only the alpha comes from the window; a white tint keeps the strip's own colours.
    m_Digits.SetColor(static_cast<DWORD>(m_Owner->GetAlpha()) << 24 | 0xFFFFFF);
    const float cellWidth = m_Digits.GetDigit(0)->GetWidth();
    const float scale = m_Owner->GetScale();
    const float x = m_Owner->GetScreenX();
    const float y = m_Owner->GetScreenY();
    for (size_t i = 0; i < m_DigitText.size(); ++i) {
        const char c = m_DigitText[i];
        if (c >= '0' && c <= '9')
            m_Digits.GetDigit(c - '0')->RenderEx(Snap(x + i * cellWidth * scale), Snap(y), 0, scale, scale);
    }
}
