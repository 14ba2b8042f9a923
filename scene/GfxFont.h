#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/hge/hge.h"
#include "scene/SceneSize.h"
#include "util/format.h"
#include "util/textconv.h"

class hgeSprite;
class CGlyphRasterizer;

// Text in one face, pixel size and style, drawn through the engine. Each
// character is rasterised once, on first use, into its own small texture
// (white, the glyph's coverage in the alpha channel) and then drawn as a
// sprite tinted with the font's colour.
//
// Layout does not follow the face's own widths: a character below U+2000
// (Latin letters, digits, punctuation) advances half a cell, trunc(pixel size
// / 2 + 0.5), every other character a full cell, the pixel size; the line
// height is the pixel size. Line feed and carriage return each start a new
// line (so CR LF advances two lines).
//
// A font whose construction failed (no engine, no usable font) draws and
// measures nothing.
//
// Textures are engine textures owned by the font until it is destroyed.
// UI thread only.
class GfxFont {
public:
    // The formatting buffer: a formatted text is cut to one byte less.
    static constexpr size_t FormatBufferSize = 10240;

    GfxFont(HGE* engine, const std::wstring& face, float pixelSize, bool bold, bool italic, bool antialias);
    virtual ~GfxFont();
    GfxFont(const GfxFont&) = delete;
    GfxFont& operator=(const GfxFont&) = delete;

    // Formats with the program's formatter (format is always the program's
    // own literal), cuts the result to FormatBufferSize - 1 bytes, reads it
    // as ANSI text and draws it.
    template <typename... Values>
    void DrawFormatted(float x, float y, const char* format, const Values&... values)
    {
        std::string text = FormatString(format, values...);
        if (text.size() >= FormatBufferSize)
            text.resize(FormatBufferSize - 1);
        Draw(x, y, AnsiToWide(text));
    }
    // Left to right from the top-left corner (x, y) of the first line.
    virtual void Draw(float x, float y, const std::wstring& text);
    // Turned a quarter counter-clockwise, running upwards from (x, y).
    virtual void DrawUp(float x, float y, const std::wstring& text);
    // Turned a quarter clockwise, running downwards from (x, y).
    virtual void DrawDown(float x, float y, const std::wstring& text);
    // Turned half round, running right to left from (x, y).
    virtual void DrawUpsideDown(float x, float y, const std::wstring& text);
    // corner 0..3, or -1 for all four.
    virtual void SetColor(DWORD color, int corner = -1);
    virtual DWORD GetColor(int corner = 0) const;
    // Width of the widest line and height of all lines, at scale 1.
    virtual SceneSize MeasureText(const std::wstring& text);
    // The character whose cell holds the point (px, py) relative to the
    // text's top-left corner, 0 when none does.
    virtual wchar_t CharAt(const std::wstring& text, float px, float py);
    virtual void SetCharSpacing(float spacing);
    virtual void SetLineSpacing(float spacing);
    virtual float GetCharSpacing() const;
    virtual float GetLineSpacing() const;
    virtual float GetPixelSize() const;

    // Scales Draw only: advances, line height and glyphs.
    void SetScale(float scale) { m_Scale = scale; }
    float GetScale() const { return m_Scale; }

    // The layout advance of c; makes its glyph when needed.
    float CharWidth(wchar_t c);
    bool IsValid() const { return m_Sprite != nullptr; }
    // The texture of c's glyph, made when needed; 0 when it has none.
    HTEXTURE GetGlyphTexture(wchar_t c);

    // The grey table: alpha of each of the 65 coverage levels, min(255, 4 level).
    static DWORD GreyLevelAlpha(int level);

private:
    struct Glyph {
        HTEXTURE texture = 0;
        float width = 0;    // black box in pixels
        float height = 0;
        float offsetX = 0;  // minus the glyph origin's x
        float offsetY = 0;  // the glyph origin's y minus the ascent
    };

    // The glyph of c, made on first use; null for U+FFFF, which is never made.
    const Glyph* GetGlyph(wchar_t c);
    void MakeGlyph(wchar_t c, Glyph& glyph);
    // Binds the glyph's texture to the sprite; false when it has none.
    bool BindGlyph(const Glyph* glyph);
    enum class Direction { Up, Down, UpsideDown };
    // Draws each character turned a quarter or half round; see DrawUp,
    // DrawDown and DrawUpsideDown.
    void DrawTurned(Direction direction, float x, float y, const std::wstring& text);

    HGE* m_Engine;                                  // not owned
    std::unique_ptr<CGlyphRasterizer> m_Rasterizer; // null when construction failed
    std::unordered_map<wchar_t, Glyph> m_Glyphs;    // textures owned
    int m_OutlineFormat = 0;
    int m_Ascent = 0;
    float m_PixelSize = 0;
    float m_CharSpacing = 0;
    float m_LineSpacing = 0;
    float m_Scale = 1.0f;
    std::unique_ptr<hgeSprite> m_Sprite;            // reused for every glyph
};
