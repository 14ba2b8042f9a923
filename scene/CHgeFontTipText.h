#pragma once

#include "scene/CHgeFont.h"
#include "scene/ITipText.h"

// A button's tip text laid out and drawn by a CHgeFont: one segment, no
// character or line spacing.
class CHgeFontTipText : public ITipText {
public:
    void Layout(HGE* engine, const std::wstring& text, int size, DWORD color, bool antialias,
                const std::wstring& face) override;
    void Clear() override;
    int GetWidth() const override;
    int GetHeight() const override;
    void Render(int x, int y, int alpha) override;

private:
    CHgeFont m_Font;
};
