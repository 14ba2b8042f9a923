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
    if (!engine)
        return false;
    m_Texture = engine->Texture_Load(path.c_str());
    if (!m_Texture)
        return false;
    m_Engine = engine;
    const int cellWidth = engine->Texture_GetWidth(m_Texture, true) / 10;
    const int height = engine->Texture_GetHeight(m_Texture, true);
    for (int digit = 0; digit < 10; ++digit)
        m_Digits[digit] = std::make_unique<hgeSprite>(m_Texture, static_cast<float>(digit * cellWidth), 0.0f,
                                                      static_cast<float>(cellWidth), static_cast<float>(height));
    return true;
}

void CDigitStrip::Free()
{
    for (auto& digit : m_Digits)
        digit.reset();
    if (m_Texture && m_Engine)
        m_Engine->Texture_Free(m_Texture);
    m_Texture = 0;
    m_Engine = nullptr;
}

void CDigitStrip::SetColor(DWORD color)
{
    for (auto& digit : m_Digits) {
        if (digit)
            digit->SetColor(color);
    }
}
