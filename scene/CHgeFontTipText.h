#pragma once

#include "scene/CHgeFont.h"
#include "scene/ITipText.h"

#include <optional>

// A button's tip text laid out and drawn by a CHgeFont: one segment, no
// character or line spacing.
//
// The layout is made when the tip is first measured or drawn, not when its
// text is set: a table sets the tips of all its buttons at start-up and
// again at every resize, and most of them are never shown before the next.
class CHgeFontTipText : public ITipText {
public:
    void Layout(HGE* engine, const std::wstring& text, int size, DWORD color, bool antialias,
                const std::wstring& face) override;
    void Clear() override;
    int GetWidth() const override;
    int GetHeight() const override;
    void Render(int x, int y, int alpha) override;

private:
    struct CPending {
        HGE* engine;
        std::wstring text;
        int size;
        DWORD color;
        bool antialias;
        std::wstring face;
    };
    // Lays out the text set last, once.
    void MakeLayout() const;

    mutable CHgeFont m_Font;
    mutable std::optional<CPending> m_Pending; // set, not laid out yet
};
