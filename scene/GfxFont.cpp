/*
 * Draws text through the engine one glyph at a time: GetGlyph finds or makes a cached glyph,
 * MakeGlyph rasterises it into a new texture of white with coverage as alpha, and BindGlyph aims
 * the one shared sprite at that texture before each draw. Draw, DrawTurned, MeasureText and CharAt
 * all walk the text up to its first zero character and advance by CharWidth plus the character
 * spacing. The sprite is made last in the constructor, so IsValid is true only when the engine and
 * rasterizer both came up.
 */
#include "scene/GfxFont.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/hge/hgesprite.h"
#include "scene/CGlyphRasterizer.h"

namespace {

constexpr wchar_t NoGlyph = 0xFFFF;
constexpr float QuarterTurn = static_cast<float>(M_PI / 2);

float SnapToPixel(float v)
{
    // Adds 0.5 and truncates toward zero: 2.5 gives 3 and 2.4 gives 2, but -1.6 gives -1.
    return static_cast<float>(static_cast<int>(v + 0.5f));
}

bool IsLineBreak(wchar_t c)
{
    return c == L'\n' || c == L'\r';
}

// The text up to its first zero character.
std::wstring_view Terminated(const std::wstring& text)
{
    const size_t end = text.find(L'\0');
    return std::wstring_view(text).substr(0, end);
}

}  // namespace

GfxFont::GfxFont(HGE* engine, const std::wstring& face, float pixelSize, bool bold, bool italic, bool antialias)
    : m_Engine(engine)
{
    if (!m_Engine)
        return;
    m_Rasterizer = std::make_unique<CGlyphRasterizer>(face, static_cast<int>(pixelSize), bold, italic);
    if (!m_Rasterizer->IsValid()) {
        m_Rasterizer.reset();
        return;
    }
    m_OutlineFormat = antialias ? CGlyphRasterizer::FormatGray8 : CGlyphRasterizer::FormatBitmap;
    m_Ascent = m_Rasterizer->GetAscent();
    m_PixelSize = pixelSize;
    m_Sprite = std::make_unique<hgeSprite>(0, 0.0f, 0.0f, 0.0f, 0.0f);
    m_Sprite->SetColor(0xFFFFFFFF);
}

GfxFont::~GfxFont()
{
    if (m_Engine) {
        for (const auto& [character, glyph] : m_Glyphs) {
            if (glyph.texture)
                m_Engine->Texture_Free(glyph.texture);
        }
    }
}

DWORD GfxFont::GreyLevelAlpha(int level)
{
    // Negative levels give 0, level 32 gives 128, and 4 x 64 = 256 is capped at 255.
    return static_cast<DWORD>(std::min(255, 4 * std::clamp(level, 0, CGlyphRasterizer::GrayLevels)));
}

const GfxFont::Glyph* GfxFont::GetGlyph(wchar_t c)
{
    if (c == NoGlyph || !IsValid())
        return nullptr;
    // operator[] adds an empty entry on first use; references to unordered_map elements stay valid
    // as it grows, so the returned pointer survives later insertions.
    Glyph& glyph = m_Glyphs[c];
    if (!glyph.texture)
        MakeGlyph(c, glyph);
    return &glyph;
}

void GfxFont::MakeGlyph(wchar_t c, Glyph& glyph)
{
    GlyphMetrics metrics;
    std::vector<uint8_t> bitmap;
    // A negative size is a failure and leaves the entry empty; a zero size still gets a texture,
    // but nothing is copied into it.
    const int size = m_Rasterizer->GetGlyphOutline(c, m_OutlineFormat, metrics, bitmap);
    if (size < 0)
        return;
    const HTEXTURE texture = m_Engine->Texture_Create(metrics.blackBoxX, metrics.blackBoxY);
    // Without a texture the entry stays empty and the glyph is tried again
    // on its next use.
    if (!texture)
        return;

    if (size > 0) {
        if (DWORD* pixels = m_Engine->Texture_Lock(texture, false)) {
            // The locked rows are spaced by the texture's actual width, not the requested one,
            // since the engine may make the texture wider than the black box.
            const int pitch = m_Engine->Texture_GetWidth(texture, false);
            const int rowBytes = CGlyphRasterizer::RowBytes(m_OutlineFormat, metrics.blackBoxX);
            for (int y = 0; y < metrics.blackBoxY; ++y) {
                const uint8_t* source = bitmap.data() + static_cast<size_t>(y) * rowBytes;
                DWORD* destination = pixels + static_cast<size_t>(y) * pitch;
                for (int x = 0; x < metrics.blackBoxX; ++x) {
                    if (m_OutlineFormat == CGlyphRasterizer::FormatBitmap)
                        destination[x] = (source[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFF : 0x00000000;
                    else
                        destination[x] = GreyLevelAlpha(source[x]) << 24 | 0xFFFFFF;
                }
            }
            m_Engine->Texture_Unlock(texture);
        }
    }
    glyph.texture = texture;
    glyph.width = static_cast<float>(metrics.blackBoxX);
    glyph.height = static_cast<float>(metrics.blackBoxY);
    // Draw subtracts both offsets, so at scale 1 the black box's corner lands at pen + originX,
    // line + ascent - originY.
    glyph.offsetX = static_cast<float>(-metrics.originX);
    glyph.offsetY = static_cast<float>(metrics.originY - m_Ascent);
}

HTEXTURE GfxFont::GetGlyphTexture(wchar_t c)
{
    const Glyph* glyph = GetGlyph(c);
    return glyph ? glyph->texture : 0;
}

float GfxFont::CharWidth(wchar_t c)
{
    GetGlyph(c);
    // The glyph is made only for its side effect, and the advance ignores it: at pixel size 15,
    // 'A' gives trunc(7.5 + 0.5) = 8, and any character at or above U+2000 gives 15.
    return c < 0x2000 ? static_cast<float>(static_cast<int>(m_PixelSize * 0.5f + 0.5f)) : m_PixelSize;
}

bool GfxFont::BindGlyph(const Glyph* glyph)
{
    if (!glyph || !glyph->texture)
        return false;
    m_Sprite->SetTexture(glyph->texture);
    m_Sprite->SetTextureRect(0, 0, glyph->width, glyph->height);
    return true;
}

void GfxFont::Draw(float x, float y, const std::wstring& text)
{
    if (!IsValid())
        return;
    float pen = x;
    float line = y;
    for (const wchar_t c : Terminated(text)) {
        if (IsLineBreak(c)) {
            pen = x;
            line += (m_PixelSize + m_LineSpacing) * m_Scale;
            continue;
        }
        const Glyph* glyph = GetGlyph(c);
        if (BindGlyph(glyph)) {
            // At scale 1 the offsets are applied before snapping; otherwise pen and line are
            // snapped, the scaled y offset is snapped separately and the x offset is not scaled.
            if (m_Scale == 1.0f)
                m_Sprite->Render(SnapToPixel(pen - glyph->offsetX), SnapToPixel(line - glyph->offsetY));
            else
                m_Sprite->RenderEx(SnapToPixel(pen) - glyph->offsetX,
                                   SnapToPixel(line) - SnapToPixel(glyph->offsetY * m_Scale), 0, m_Scale,
                                   m_Scale);
        }
        // The pen moves even when the glyph has no texture, so a missing glyph leaves a gap of its
        // width.
        pen += (CharWidth(c) + m_CharSpacing) * m_Scale;
    }
}

void GfxFont::DrawUp(float x, float y, const std::wstring& text)
{
    DrawTurned(Direction::Up, x, y, text);
}

void GfxFont::DrawDown(float x, float y, const std::wstring& text)
{
    DrawTurned(Direction::Down, x, y, text);
}

void GfxFont::DrawUpsideDown(float x, float y, const std::wstring& text)
{
    DrawTurned(Direction::UpsideDown, x, y, text);
}

void GfxFont::DrawTurned(Direction direction, float x, float y, const std::wstring& text)
{
    if (!IsValid())
        return;
    // The pen runs along the line; lines step across it.
    const float start = direction == Direction::UpsideDown ? x : y;
    float pen = start;
    const float lineStep = m_PixelSize + m_LineSpacing;
    for (const wchar_t c : Terminated(text)) {
        if (IsLineBreak(c)) {
            pen = start;
            switch (direction) {
            // Line steps ignore the scale: up-running text moves its next line right, down-running
            // text moves it left, and upside-down text moves it up the screen.
            case Direction::Up: x += lineStep; break;
            case Direction::Down: x -= lineStep; break;
            case Direction::UpsideDown: y -= lineStep; break;
            }
            continue;
        }
        const Glyph* glyph = GetGlyph(c);
        if (BindGlyph(glyph)) {
            switch (direction) {
            case Direction::Up:
                m_Sprite->RenderEx(SnapToPixel(x - glyph->offsetY), SnapToPixel(pen + glyph->offsetX),
                                   -QuarterTurn, 1.0f, 0.0f);
                break;
            case Direction::Down:
                m_Sprite->RenderEx(SnapToPixel(x + glyph->offsetY), SnapToPixel(pen - glyph->offsetX),
                                   QuarterTurn, 1.0f, 0.0f);
                break;
            case Direction::UpsideDown:
                m_Sprite->RenderEx(SnapToPixel(pen + glyph->offsetX), SnapToPixel(y + glyph->offsetY),
                                   2 * QuarterTurn, 1.0f, 0.0f);
                break;
            }
        }
        const float advance = CharWidth(c) + m_CharSpacing;
        pen += direction == Direction::Down ? advance : -advance;
    }
}

void GfxFont::SetColor(DWORD color, int corner)
{
    if (m_Sprite)
        m_Sprite->SetColor(color, corner);
}

DWORD GfxFont::GetColor(int corner) const
{
    return m_Sprite ? m_Sprite->GetColor(corner) : 0;
}

SceneSize GfxFont::MeasureText(const std::wstring& text)
{
    if (!IsValid())
        return {};
    // One line is counted from the start: "ab\ncd" at pixel size 16 with no spacing measures 16 x
    // 32, and a trailing break adds another line's height.
    SceneSize size{0, static_cast<int>(m_PixelSize)};
    float lineWidth = 0;
    for (const wchar_t c : Terminated(text)) {
        if (IsLineBreak(c)) {
            size.width = std::max(size.width, static_cast<int>(lineWidth));
            lineWidth = 0;
            size.height += static_cast<int>(m_PixelSize + m_LineSpacing);
        } else {
            lineWidth += CharWidth(c) + m_CharSpacing;
        }
    }
    size.width = std::max(size.width, static_cast<int>(lineWidth));
    return size;
}

wchar_t GfxFont::CharAt(const std::wstring& text, float px, float py)
{
    if (!IsValid())
        return 0;
    const std::wstring_view characters = Terminated(text);
    float pen = 0;
    float top = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        // A line break moves to the next line; the unit after it counts as a
        // character even when it is itself a line break.
        if (IsLineBreak(characters[i])) {
            pen = 0;
            top += m_PixelSize + m_LineSpacing;
            // Text ending in a line break has no cell after it, so nothing is hit.
            if (++i == characters.size())
                return 0;
        }
        const wchar_t c = characters[i];
        const float width = CharWidth(c);
        // Cells are open on the left and top: at pixel size 16 with py 1, "ab" gives 'a' for px 8
        // and 'b' for px 8.5, and a point in the character spacing hits nothing.
        if (pen < px && px <= pen + width && top < py && py <= top + m_PixelSize)
            return c;
        pen += width + m_CharSpacing;
    }
    return 0;
}

void GfxFont::SetCharSpacing(float spacing)
{
    m_CharSpacing = spacing;
}

void GfxFont::SetLineSpacing(float spacing)
{
    m_LineSpacing = spacing;
}

float GfxFont::GetCharSpacing() const
{
    return m_CharSpacing;
}

float GfxFont::GetLineSpacing() const
{
    return m_LineSpacing;
}

float GfxFont::GetPixelSize() const
{
    return m_PixelSize;
}
