#include "scene/CHgeFontTipText.h"

void CHgeFontTipText::Layout(HGE* engine, const std::wstring& text, int size, DWORD color, bool antialias,
                             const std::wstring& face)
{
    m_Font.Reset(engine, 0, 0);
    m_Font.AddText(text, color, size, false, false, antialias, face);
}

void CHgeFontTipText::Clear()
{
    m_Font.Clear();
}

int CHgeFontTipText::GetWidth() const
{
    return m_Font.GetSize().width;
}

int CHgeFontTipText::GetHeight() const
{
    return m_Font.GetSize().height;
}

void CHgeFontTipText::Render(int x, int y, int alpha)
{
    m_Font.Render(x, y, alpha);
}
