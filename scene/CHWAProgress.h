#pragma once

#include <array>
#include <memory>
#include <string>

#include "scene/CHWAPicture.h"
#include "scene/CSceneImage.h"

class GfxFont;

// A bar assembled from four images of the bar folder: the left cap
// "left.png", the right cap "right.png", the empty middle "center.png" and
// the filled part "bar.png", with a text centred on it in "宋体".
//
// The bar lies along the window's width (direction 0, filling left to right)
// or stands along its height (1: filling top to bottom, 2: bottom to top),
// at least 10 pixels long. Pieces are drawn at their image size: the fill is
// tiled from the start, the empty middle from the end, and a one-pixel column
// of the right cap marks the fill's edge. The window's scale only moves the
// bar's origin. An image without width draws no bar.
//
// The text colour is 0xRRGGBB; the alpha of the text and the pieces is the
// window's.
class CHWAProgress : public CHWAPicture {
public:
    enum Direction { Horizontal = 0, Downwards = 1, Upwards = 2 };

    CHWAProgress();
    ~CHWAProgress() override;

    // The window's behaviour as a progress bar; null when it is none.
    static CHWAProgress* FromWindow(CHgeWindow* window);

    // folder ends with a separator; true when all four images loaded (the
    // bar draws only then). The window's size is not changed.
    bool LoadImages(const std::wstring& folder);
    void FreeImages();
    // The middle image's height, 0 when it did not load.
    int GetImageHeight() const;
    void SetValue(int value) { m_Value = value; }
    void SetMax(int maximum) { m_Max = maximum; }
    int GetMax() const { return m_Max; }
    int GetValue() const { return m_Value; }
    const std::wstring& GetText() const { return m_Text; }
    int GetTextColor() const { return m_TextColor; }
    void SetText(const std::wstring& text) { m_Text = text; }
    void SetTextColor(int color) { m_TextColor = color; }
    // Direction 0, 1 or 2.
    void SetTextMode(int direction) { m_Direction = direction; }

    void Render() override;

private:
    enum Part { LeftCap = 0, RightCap = 1, Middle = 2, Fill = 3 };

    // Draws the texture rectangle (sourceX, 0, length, image height) of a
    // part at distance along from the bar's start.
    void DrawPart(Part part, float along, float sourceX, float length);
    // The text centred on the bar.
    void DrawText();

    std::array<CSceneImage, 4> m_Images;
    std::unique_ptr<GfxFont> m_TextFont;  // made on first draw
    int m_FontSize = 12;
    int m_TextColor = 0xFFFFFF;
    std::wstring m_Text;
    int m_Value = 0;
    int m_Max = 100;
    bool m_Loaded = false;
    int m_Direction = Horizontal;
    // The bar's origin and length during one draw.
    float m_X0 = 0;
    float m_Y0 = 0;
    float m_Length = 0;
};
