/*
 * Defers a one-segment CHgeFont layout. Layout only records its arguments, and the first later
 * GetWidth, GetHeight or Render builds the font. Later calls reuse that layout until the next
 * Layout or Clear.
 */
#include "scene/CHgeFontTipText.h"

void CHgeFontTipText::Layout(HGE* engine, const std::wstring& text, int size, DWORD color, bool antialias,
                             const std::wstring& face)
{
    m_Pending = CPending{engine, text, size, color, antialias, face};
}

void CHgeFontTipText::MakeLayout() const
{
    if (!m_Pending)
        return;
    const CPending pending = std::move(*m_Pending);
    // The record is dropped even if AddText then adds nothing, so such text stays measured as 0 x
    // 0 without retrying.
    m_Pending.reset();
    m_Font.Reset(pending.engine, 0, 0);
    m_Font.AddText(pending.text, pending.color, pending.size, false, false, pending.antialias, pending.face);
}

void CHgeFontTipText::Clear()
{
    m_Pending.reset();
    m_Font.Clear();
}

int CHgeFontTipText::GetWidth() const
{
    MakeLayout();
    return m_Font.GetSize().width;
}

int CHgeFontTipText::GetHeight() const
{
    MakeLayout();
    return m_Font.GetSize().height;
}

void CHgeFontTipText::Render(int x, int y, int alpha)
{
    MakeLayout();
    m_Font.Render(x, y, alpha);
}
