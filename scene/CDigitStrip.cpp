/*
 * Cuts a loaded strip image into ten digit sprites that share its texture. Load frees first, so
 * reloading replaces the image and the sprites together, and Free drops the sprites before the
 * image.
 */
#include "scene/CDigitStrip.h"

#include "platform/hge/hgesprite.h"

CDigitStrip::CDigitStrip() = default;

CDigitStrip::~CDigitStrip()
{
    Free();
}

bool CDigitStrip::Load(HGE* engine, const std::wstring& path)
{
    Free();
    if (!m_Image.Load(engine, path))
        return false;
    // Integer division: a 125-pixel-wide strip gives 12-pixel cells, and its last 5 columns are
    // never shown.
    const int cellWidth = m_Image.GetWidth() / 10;
    const int height = m_Image.GetHeight();
    for (int digit = 0; digit < 10; ++digit)
        m_Digits[digit] = std::make_unique<hgeSprite>(m_Image.GetTexture(), static_cast<float>(digit * cellWidth),
                                                      0.0f, static_cast<float>(cellWidth), static_cast<float>(height));
    return true;
}

void CDigitStrip::Free()
{
    // The sprites go before the texture they show.
    for (auto& digit : m_Digits)
        digit.reset();
    m_Image.Free();
}

void CDigitStrip::SetColor(DWORD color)
{
    for (auto& digit : m_Digits) {
        if (digit)
            digit->SetColor(color);
    }
}
