#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/win32.h"
#include "scene/SceneSize.h"

class HGE;
class GfxFont;

// Rich text laid out for the table: a sequence of segments, each with its
// own face, size, colour and style, broken into lines by NewLine, measured
// while it is built and drawn with one alpha and a line alignment.
//
// Within a line, segments of different sizes share their bottom edge; the
// line spacing lies between two consecutive lines that hold text. Each line
// is aligned within the widest line.
//
// Each segment owns a GfxFont (with its glyph textures) until the next Clear
// or Reset, so text that changes often should be rebuilt sparingly.
// UI thread only.
class CHgeFont {
public:
    enum Align { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

    CHgeFont();
    CHgeFont(HGE* engine, int charSpacing, int lineSpacing);
    ~CHgeFont();
    CHgeFont(const CHgeFont&) = delete;
    CHgeFont& operator=(const CHgeFont&) = delete;

    // Stores the engine (segments are only made with one) and the spacings;
    // alignment left; clears.
    void Reset(HGE* engine, int charSpacing, int lineSpacing);
    void Clear();
    // Appends text, without its line feeds and carriage returns, as one
    // segment; returns the current line's width and 0. Nothing is added (and
    // 0, 0 returned) without an engine or when no character is left.
    SceneSize AddText(const std::wstring& text, DWORD color, int size, bool bold, bool italic, bool antialias,
                      const std::wstring& face);
    // Ends the current line; nothing before the first segment.
    SceneSize NewLine();
    // Width of the widest line, height of all lines with their spacing.
    SceneSize GetSize() const { return {m_Width, m_Height}; }
    void SetAlign(int align) { m_Align = align; }
    int GetAlign() const { return m_Align; }
    bool IsEmpty() const { return m_Fonts.empty(); }
    // Draws with the layout's top-left corner at (x, y); alpha 0 (or less)
    // draws nothing, above 255 counts as 255.
    void Render(int x, int y, int alpha);

    // Where Render draws each text segment (its top-left corner), in order,
    // for the layout's top-left corner at (x, y).
    std::vector<ScenePoint> PlaceSegments(int x, int y) const;

private:
    // The width and height of the line that starts at segment first.
    SceneSize MeasureLine(size_t first) const;

    std::vector<std::unique_ptr<GfxFont>> m_Fonts;  // null marks a line break
    std::vector<std::wstring> m_Texts;              // empty for a line break
    std::vector<SceneSize> m_Sizes;                 // 0 x 0 for a line break
    int m_Width = 0;
    int m_Height = 0;
    int m_CharSpacing = 0;
    int m_LineSpacing = 0;
    HGE* m_Engine = nullptr;                        // not owned
    int m_LineWidth = 0;                            // of the line being built
    int m_LineHeight = 0;                           // its tallest segment
    int m_Align = AlignLeft;
};
