#pragma once

#include <array>
#include <string>

#include "scene/CHWAPicture.h"
#include "scene/CHgeFont.h"
#include "scene/CSceneImage.h"

// A framed box drawn from nine image pieces, with a centred title, a
// separator line under it, a centred body text and an optional faint cup.
//
// Pieces "box0.png" .. "box8.png" of the box folder: 0 centre, 1 top-left,
// 2 top-right, 3 bottom-left, 4 bottom-right corner, 5 top, 6 left, 7 right,
// 8 bottom edge; corners and edges are 32 x 32 and drawn at their own size
// (edges tiled, the last tile cut), the centre stretched. Only the box's
// outer size follows the scale. "boxline.png" is the separator and
// "cup.png" the optional cup.
//
// Drawing raises the window's unscaled size to at least 150 x 150.
class CHWABox : public CHWAPicture {
public:
    enum Piece {
        Centre = 0,
        TopLeft = 1,
        TopRight = 2,
        BottomLeft = 3,
        BottomRight = 4,
        Top = 5,
        Left = 6,
        Right = 7,
        Bottom = 8,
    };
    static constexpr int PieceSide = 32;
    static constexpr float MinimumSide = 150;

    CHWABox();
    ~CHWABox() override;

    // The window's behaviour as a box; null when it is none.
    static CHWABox* FromWindow(CHgeWindow* window);

    void FreeImages();
    // folder ends with a separator; true when the nine pieces and the line
    // loaded (the cup may be missing). Also resets both texts.
    bool LoadImages(const std::wstring& folder);
    bool IsLoaded() const { return m_Loaded; }
    // The caller fills them with CHgeFont::AddText and CHgeFont::NewLine.
    CHgeFont* GetTitleFont() { return &m_TitleFont; }
    CHgeFont* GetBodyFont() { return &m_BodyFont; }
    // Pixels between the title and the separator line.
    void SetTitleGap(int gap) { m_TitleGap = gap; }
    void ShowCup(bool show) { m_ShowCup = show; }

    void Render() override;

private:
    // Draws piece along one edge from start over length pixels: 32-pixel
    // tiles, the last one cut to the remainder.
    void TileEdge(Piece piece, bool across, float x, float y, int length);

    std::array<CSceneImage, 9> m_Pieces;
    CSceneImage m_Line;
    CSceneImage m_Cup;
    int m_TitleGap = 12;
    bool m_Loaded = false;
    bool m_ShowCup = false;
    CHgeFont m_TitleFont;
    CHgeFont m_BodyFont;
};
