/*
 * Builds a rich-text layout segment by segment and draws it. AddText makes one GfxFont per segment
 * and updates the running width and height as it goes. NewLine appends a null-font marker that
 * ends the current line. PlaceSegments walks the three parallel vectors again and derives each
 * segment's corner from the stored sizes and the alignment. Render relies on PlaceSegments giving
 * one point per non-null font, in vector order, and applies alpha by rewriting each font's colour
 * for the draw only.
 */
#include "scene/CHgeFont.h"

#include <algorithm>

#include "scene/GfxFont.h"
#include "util/strings.h"

CHgeFont::CHgeFont()
{
    // With a null engine, AddText adds nothing until Reset supplies one.
    Reset(nullptr, 0, 0);
}

CHgeFont::CHgeFont(HGE* engine, int charSpacing, int lineSpacing)
{
    Reset(engine, charSpacing, lineSpacing);
}

CHgeFont::~CHgeFont()
{
    Clear();
}

void CHgeFont::Reset(HGE* engine, int charSpacing, int lineSpacing)
{
    m_Engine = engine;
    m_CharSpacing = charSpacing;
    m_LineSpacing = lineSpacing;
    m_Align = AlignLeft;
    // Clearing destroys every segment's GfxFont through its unique_ptr.
    Clear();
}

void CHgeFont::Clear()
{
    m_Width = 0;
    m_Height = 0;
    m_LineWidth = 0;
    m_LineHeight = 0;
    m_Sizes.clear();
    m_Texts.clear();
    m_Fonts.clear();
}

SceneSize CHgeFont::AddText(const std::wstring& text, DWORD color, int size, bool bold, bool italic,
                            bool antialias, const std::wstring& face)
{
    if (!m_Engine)
        return {};
    // Works on a copy, so line breaks inside the text are dropped rather than honoured; only
    // NewLine starts a line.
    std::wstring segment = text;
    ReplaceAllInPlaceW(segment, L"\n", L"");
    ReplaceAllInPlaceW(segment, L"\r", L"");
    if (segment.empty())
        return {};

    auto font = std::make_unique<GfxFont>(m_Engine, face, static_cast<float>(size), bold, italic, antialias);
    font->SetCharSpacing(static_cast<float>(m_CharSpacing));
    font->SetColor(color);
    const SceneSize measured = font->MeasureText(segment);
    m_Fonts.push_back(std::move(font));
    m_Texts.push_back(std::move(segment));
    m_Sizes.push_back(measured);

    // Line spacing is added once, on the first segment of a line after earlier text; the first
    // line gets none because m_Height is still 0.
    if (m_LineWidth == 0 && m_Height > 0)
        m_Height += m_LineSpacing;
    if (measured.height > m_LineHeight) {
        m_Height += measured.height - m_LineHeight;
        m_LineHeight = measured.height;
    }
    m_LineWidth += measured.width;
    m_Width = std::max(m_Width, m_LineWidth);
    // The height is always 0 here; callers get only the width of the line built so far.
    return {m_LineWidth, 0};
}

SceneSize CHgeFont::NewLine()
{
    // Consecutive calls each push a marker, but the empty lines between them add no height here or
    // in PlaceSegments.
    if (!m_Fonts.empty()) {
        m_Fonts.push_back(nullptr);
        m_Texts.emplace_back();
        m_Sizes.push_back({});
        m_LineWidth = 0;
        m_LineHeight = 0;
    }
    return {};
}

SceneSize CHgeFont::MeasureLine(size_t first) const
{
    SceneSize line;
    // Stops at the next line-break marker or the end.
    for (size_t i = first; i < m_Fonts.size() && m_Fonts[i]; ++i) {
        line.width += m_Sizes[i].width;
        line.height = std::max(line.height, m_Sizes[i].height);
    }
    return line;
}

std::vector<ScenePoint> CHgeFont::PlaceSegments(int x, int y) const
{
    std::vector<ScenePoint> places;
    int offset = 0;
    int lineTop = 0;
    int lineHeight = 0;
    for (size_t i = 0; i < m_Fonts.size(); ++i) {
        // lineTop advances only after a line that held text, matching the height AddText counted.
        if (!m_Fonts[i]) {
            offset = 0;
            if (lineHeight > 0)
                lineTop += lineHeight + m_LineSpacing;
            lineHeight = 0;
            continue;
        }
        if (lineHeight == 0) {
            const SceneSize line = MeasureLine(i);
            lineHeight = line.height;
            if (m_Align == AlignCentre)
                offset = (m_Width - line.width) / 2;
            else if (m_Align == AlignRight)
                offset = m_Width - line.width;
        }
        // Segments of one line share their bottom edge.
        places.push_back({x + offset, y + lineTop + lineHeight - m_Sizes[i].height});
        offset += m_Sizes[i].width;
    }
    return places;
}

void CHgeFont::Render(int x, int y, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    if (!m_Engine || alpha == 0)
        return;
    const std::vector<ScenePoint> places = PlaceSegments(x, y);
    size_t place = 0;
    for (size_t i = 0; i < m_Fonts.size(); ++i) {
        GfxFont* font = m_Fonts[i].get();
        if (!font)
            continue;
        // Markers have no place, so this index runs separately from i.
        const ScenePoint at = places[place++];
        const DWORD color = font->GetColor();
        // Alpha replaces the top byte of the colour: alpha 128 on 0xFF112233 draws 0x80112233. The
        // old colour is restored after drawing.
        if (alpha < 255)
            font->SetColor(static_cast<DWORD>(alpha) << 24 | (color & 0xFFFFFF));
        font->Draw(static_cast<float>(at.x), static_cast<float>(at.y), m_Texts[i]);
        if (alpha < 255)
            font->SetColor(color);
    }
}
