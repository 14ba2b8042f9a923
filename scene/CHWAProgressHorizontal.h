#pragma once

#include <iterator>
#include <map>
#include <string>

#include "scene/CHWAPicture.h"
#include "scene/SceneSize.h"

// A horizontal bar drawn from one-pixel lines: 45-degree corners, a border,
// a filled part that slides to a new value, and a text. Its colours and the
// text's place are maps from a percentage key: the bar uses the entry of the
// largest key not above the percentage shown, trunc(shown fraction x 100).
//
// Text positions (r the corner radius, o the text offset; the text's
// top-left corner relative to the window):
//   1 left inside, 2 right inside, 3 right-aligned to the fill's end (after
//   it when the fill is too short), 4 after the fill's end (before it when
//   there is no room), 5 left outside, 6 right outside, 7/8/9 above
//   centred/left/right, 10/11/12 below centred/left/right, other: centred.
class CHWAProgressHorizontal : public CHWAPicture {
public:
    // The colours of key 0 until they are set.
    static constexpr DWORD DefaultBarColor = 0xFFE0A000;
    static constexpr DWORD DefaultTrackColor = 0xFF404040;
    static constexpr DWORD DefaultBorderColor = 0xFF808080;
    static constexpr DWORD DefaultTextColor = 0xFFFFFFFF;
    static constexpr DWORD DefaultTextBackColor = 0;

    CHWAProgressHorizontal();
    ~CHWAProgressHorizontal() override;

    // The window's behaviour as a line-drawn bar; null when it is none.
    static CHWAProgressHorizontal* FromWindow(CHgeWindow* window);

    // Each sets the colour (ARGB) from percent on; false and no change for a
    // percent outside 0..100.
    bool SetBarColor(int percent, DWORD color);
    bool SetTrackColor(int percent, DWORD color);
    bool SetBorderColor(int percent, DWORD color);
    bool SetTextColor(int percent, DWORD color);
    // Drawn behind the text only when its alpha is not 0.
    bool SetTextBackColor(int percent, DWORD color);
    void SetTextPosition(int percent, int position);
    void SetCornerRadius(int radius) { m_CornerRadius = radius; }
    // Antialiased above 16 pixels.
    void SetFontSize(int size) { m_FontSize = size; }
    void SetText(const std::wstring& text) { m_Text = text; }
    void SetMax(int maximum) { m_Max = maximum; }
    // A slide starts from the fraction before the change (the previous
    // target); without animate the bar jumps.
    void SetValue(int value, bool animate);
    // SetMax and SetValue, only when either differs from the stored one.
    void SetProgress(int maximum, int value, bool animate);

    int GetValue() const { return m_Value; }
    int GetMax() const { return m_Max; }
    const std::wstring& GetText() const { return m_Text; }
    int GetCornerRadius() const { return m_CornerRadius; }
    int GetFontSize() const { return m_FontSize; }
    // value / maximum clamped to 0..1; 0 when the maximum is 0.
    float GetFraction() const;
    float GetShownFraction() const { return m_ShownFraction; }

    // Pixels row of rows is indented by at a corner radius.
    static int RowIndent(int row, int rows, int radius);
    // The text's top-left corner relative to the window for a position, in a
    // window width x height with the fill filled pixels long.
    static ScenePoint PlaceText(int position, int width, int height, int filled, SceneSize text, int radius,
                                int offset);

    // The entry of a percent map for the shown percentage p = trunc(shown
    // fraction x 100): the value of the largest key not above p, else
    // fallback. Every colour map and the text positions are read through it.
    template <typename Value>
    Value ColorAt(const std::map<int, Value>& map, Value fallback) const;

    void Update(float dt) override;
    void Render() override;
    // The shown fraction is still on its way to the value.
    bool IsAnimating() const override;

private:
    bool SetColorEntry(std::map<int, DWORD>& map, int percent, DWORD color);

    int m_CornerRadius = 2;
    std::map<int, DWORD> m_BarColors{{0, DefaultBarColor}};
    std::map<int, DWORD> m_TrackColors{{0, DefaultTrackColor}};
    std::map<int, DWORD> m_BorderColors{{0, DefaultBorderColor}};
    int m_Value = 0;
    int m_Max = 0;
    std::wstring m_Text;
    std::map<int, DWORD> m_TextColors{{0, DefaultTextColor}};
    std::map<int, DWORD> m_TextBackColors{{0, DefaultTextBackColor}};
    std::map<int, int> m_TextPositions{{0, 0}};
    int m_FontSize = 16;
    std::wstring m_FontFace = L"宋体";
    // Distance of the text from its anchor; negative: the text height
    // divided by -offset.
    int m_TextOffset = -3;
    bool m_Animate = true;
    // Slides cover their distance in the animation time.
    bool m_DistanceSpeed = true;
    float m_AnimationTime = 1.0f;
    float m_ShownFraction = 0;
    float m_StartFraction = 0;
};

template <typename Value>
Value CHWAProgressHorizontal::ColorAt(const std::map<int, Value>& map, Value fallback) const
{
    const int percent = static_cast<int>(m_ShownFraction * 100);
    auto above = map.upper_bound(percent);
    return above == map.begin() ? fallback : std::prev(above)->second;
}
