#pragma once
// A small scene font that draws nothing and records each text it is asked
// to draw, with the direction, place and colour; it measures with the
// font's own cell rule (a character below U+2000 half a cell, any other a
// whole one; one line is one cell high), so expected places are easy to
// compute.

#include "scene/GfxFont.h"
#include "util/textconv.h"

#include <string>
#include <vector>

class CRecordingFont : public GfxFont {
public:
    struct Text {
        char direction;  // 'R' right, 'U' up, 'D' down
        float x;
        float y;
        std::wstring text;
        DWORD colour;
        float scale = 1;  // the font's scale (left-to-right texts)
    };

    explicit CRecordingFont(int size) : GfxFont(nullptr, L"宋体", static_cast<float>(size), false, false, false), m_Size(size) {}

    void Draw(float x, float y, const std::wstring& text) override
    {
        m_Texts.push_back({'R', x, y, text, m_Colour, GetScale()});
    }
    void DrawUp(float x, float y, const std::wstring& text) override { m_Texts.push_back({'U', x, y, text, m_Colour}); }
    void DrawDown(float x, float y, const std::wstring& text) override
    {
        m_Texts.push_back({'D', x, y, text, m_Colour});
    }
    void SetColor(DWORD color, int) override { m_Colour = color; }
    DWORD GetColor(int) const override { return m_Colour; }
    SceneSize MeasureText(const std::wstring& text) override { return {Width(text), m_Size}; }
    float GetPixelSize() const override { return static_cast<float>(m_Size); }

    int Width(const std::wstring& text) const
    {
        int width = 0;
        for (wchar_t c : text)
            width += c < 0x2000 ? m_Size / 2 : m_Size;
        return width;
    }
    // The drawn texts, in order.
    std::vector<std::wstring> Drawn() const
    {
        std::vector<std::wstring> texts;
        for (const Text& text : m_Texts)
            texts.push_back(text.text);
        return texts;
    }
    // The first drawn text equal to text; null when none.
    const Text* Find(const std::wstring& text) const
    {
        for (const Text& drawn : m_Texts) {
            if (drawn.text == text)
                return &drawn;
        }
        return nullptr;
    }

    std::vector<Text> m_Texts;
    DWORD m_Colour = 0;
    int m_Size;
};
