/*
 * Checks GfxFont's layout arithmetic, the glyph textures it builds, where its draw calls put ink,
 * and the font-face tables, all on the one offscreen engine that Get() starts. Layout cases
 * compare returned numbers directly. Glyph cases lock a glyph texture and inspect its distinct
 * texels. Draw cases capture a frame and compare the bounding box of non-background pixels. Those
 * cases mostly build non-antialiased fonts, so glyph edges give exact pixel boxes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "offscreen_engine.h"
#include "scene/CGlyphRasterizer.h"
#include "scene/FontFaces.h"
#include "scene/GfxFont.h"

using namespace OffscreenEngine;

namespace {

// A character above U+2000, so it takes a whole cell; the glyph tests treat it as a horizontal
// stroke.
constexpr wchar_t Ideograph = L'一';

// Every font here uses the same face; only size and antialiasing vary. Get() starts the engine on
// first use.
GfxFont MakeFont(float size, bool antialias = true)
{
    return GfxFont(Get(), L"黑体", size, false, false, antialias);
}

// The distinct texels of a texture.
std::set<DWORD> ReadTexels(HTEXTURE texture)
{
    HGE* engine = Get();
    // Width and height come from the true calls and bound the loops. The width from the false call
    // is the row stride, so any texels past the image width in a row are skipped.
    const int width = engine->Texture_GetWidth(texture, true);
    const int height = engine->Texture_GetHeight(texture, true);
    const int pitch = engine->Texture_GetWidth(texture, false);
    std::set<DWORD> texels;
    // A texture that cannot be locked yields an empty set, which fails the set-comparing tests
    // rather than crashing them.
    if (const DWORD* pixels = engine->Texture_Lock(texture, true)) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                texels.insert(pixels[y * pitch + x]);
        }
        engine->Texture_Unlock(texture);
    }
    return texels;
}

}  // namespace

// Below U+2000 a character is half the size wide, with an odd size rounded up: 15 gives 8 and 13
// gives 7. From U+2000 it is the full size. The 0x1FFF and 0x2000 cases pin the boundary.
TEST(GfxFontLayout, CharWidthIsHalfACellBelowU2000AndAWholeCellAbove)
{
    struct WidthCase {
        float size;
        wchar_t c;
        float width;
    };
    const WidthCase cases[] = {
        {16, L'A', 8}, {16, Ideograph, 16}, {15, L'A', 8}, {15, Ideograph, 15},
        {13, L'A', 7}, {16, 0x1FFF, 8},     {16, 0x2000, 16}, {16, L' ', 8},
    };
    for (const WidthCase& c : cases) {
        GfxFont font = MakeFont(c.size);
        EXPECT_EQ(font.CharWidth(c.c), c.width) << "size " << c.size << " character " << int(c.c);
    }
}

TEST(GfxFontLayout, MeasureTextCountsEveryLineBreakAndTheSpacingAfterEachCharacter)
{
    struct MeasureCase {
        const char* name;
        float charSpacing, lineSpacing;
        std::wstring text;
        SceneSize size;
    };
    // Each expected size is {width, height}; an empty text still measures one line high.
    const MeasureCase cases[] = {
        {"one line", 0, 0, L"AB", {16, 16}},
        {"empty text is one empty line", 0, 0, L"", {0, 16}},
        {"CR LF is two line breaks", 0, 4, L"AB\r\nCD", {16, 16 + 2 * 20}},
        {"widest line wins", 0, 0, L"一A\nA", {24, 32}},
        {"spacing follows the last character too", 2, 0, L"AB", {20, 16}},
        {"line height is truncated", 0, 0.5f, L"A\nB", {8, 32}},
        {"text ends at a zero character", 0, 0, std::wstring(L"AB\0CD", 5), {16, 16}},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFont font = MakeFont(16);
        font.SetCharSpacing(c.charSpacing);
        font.SetLineSpacing(c.lineSpacing);
        EXPECT_EQ(font.MeasureText(c.text), c.size);
    }
}

TEST(GfxFontLayout, CharAtFindsTheCharacterWhoseCellHoldsThePoint)
{
    struct HitCase {
        float x, y;
        wchar_t expected;
    };
    // "AB" over "CD" at 16 pixels: cells 8 wide, 16 high; a cell takes its
    // right and bottom edge, not its left and top.
    const HitCase cases[] = {
        {4, 8, L'A'}, {8, 16, L'A'}, {8.5f, 8, L'B'}, {0, 8, 0},    {4, 0, 0},
        {4, 20, L'C'}, {12, 32, L'D'}, {17, 8, 0},     {4, 33, 0},
    };
    // The second line's cells span y from 16 to 32, so y 33 falls below the text and y 0 above it.
    GfxFont font = MakeFont(16);
    for (const HitCase& c : cases)
        EXPECT_EQ(font.CharAt(L"AB\nCD", c.x, c.y), c.expected) << "at " << c.x << "," << c.y;
    // An empty last line has no cells, so a point below the break finds nothing.
    EXPECT_EQ(font.CharAt(L"AB\n", 4, 20), 0) << "a text that ends in a line break";
}

TEST(GfxFontLayout, AFontThatCouldNotBeMadeDrawsAndMeasuresNothing)
{
    // A null engine makes an invalid font; every call below must then do nothing rather than fail.
    GfxFont font(nullptr, L"黑体", 16, false, false, true);
    EXPECT_FALSE(font.IsValid());
    EXPECT_EQ(font.MeasureText(L"AB"), SceneSize{});
    EXPECT_EQ(font.CharAt(L"AB", 4, 8), 0);
    const QImage frame = Capture([&] {
        font.SetColor(0xFFFFFFFF);
        font.Draw(10, 10, L"AB");
        font.DrawUp(10, 100, L"AB");
        font.DrawFormatted(10, 10, "%d", 42);
    });
    EXPECT_TRUE(DrawnArea(frame).isEmpty());
}

// The alphas are quantised: grey level n becomes 4n, so levels 1 to 63 give 4 to 252.
TEST(GfxFontGlyphs, AnAntialiasedGlyphIsWhiteWithGreyLevelAlphas)
{
    GfxFont font = MakeFont(16, true);
    const HTEXTURE texture = font.GetGlyphTexture(Ideograph);
    ASSERT_NE(texture, 0u);
    // A horizontal stroke: wider than high.
    EXPECT_GT(Get()->Texture_GetWidth(texture, true), Get()->Texture_GetHeight(texture, true));
    bool fullyCovered = false;
    for (const DWORD texel : ReadTexels(texture)) {
        const DWORD alpha = texel >> 24;
        EXPECT_EQ(texel & 0xFFFFFF, 0xFFFFFFu) << "every texel is white";
        EXPECT_TRUE(alpha == 255 || (alpha % 4 == 0 && alpha <= 252)) << "alpha " << alpha;
        fullyCovered = fullyCovered || alpha == 255;
    }
    EXPECT_TRUE(fullyCovered) << "the stroke's core is fully covered";
    // Level 64 would be 256, which does not fit a byte, so full coverage maps to 255 instead.
    EXPECT_EQ(GfxFont::GreyLevelAlpha(1), 4u);
    EXPECT_EQ(GfxFont::GreyLevelAlpha(63), 252u);
    EXPECT_EQ(GfxFont::GreyLevelAlpha(64), 255u);
}

TEST(GfxFontGlyphs, AGlyphWithoutAntialiasingIsFullyInkedOrEmpty)
{
    GfxFont font = MakeFont(16, false);
    // Set equality needs both values to appear: the gaps inside 'W' are transparent, and its
    // strokes are opaque white.
    EXPECT_EQ(ReadTexels(font.GetGlyphTexture(L'W')), (std::set<DWORD>{0x00000000, 0xFFFFFFFF}));
}

// Rows pad to a multiple of four bytes. In the bitmap format 33 pixels take 5 bytes, padded to 8.
// In the grey format, 5 pixels take 5 bytes, padded to 8.
TEST(GlyphRasterizer, BitmapRowsArePaddedToFourBytes)
{
    struct RowCase {
        int format, width, bytes;
    };
    const RowCase cases[] = {
        {CGlyphRasterizer::FormatBitmap, 33, 8}, {CGlyphRasterizer::FormatBitmap, 32, 4},
        {CGlyphRasterizer::FormatBitmap, 1, 4},  {CGlyphRasterizer::FormatGray8, 5, 8},
        {CGlyphRasterizer::FormatGray8, 4, 4},   {CGlyphRasterizer::FormatGray8, 1, 4},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(CGlyphRasterizer::RowBytes(c.format, c.width), c.bytes) << c.format << " " << c.width;

    Get();  // the font database needs the application
    const CGlyphRasterizer rasterizer(L"黑体", 40, false, false);
    for (const int format : {CGlyphRasterizer::FormatBitmap, CGlyphRasterizer::FormatGray8}) {
        GlyphMetrics metrics;
        std::vector<uint8_t> bitmap;
        const int size = rasterizer.GetGlyphOutline(L'W', format, metrics, bitmap);
        // The returned size equals padded row bytes times black-box rows, and it matches the
        // vector the call filled.
        EXPECT_EQ(size, CGlyphRasterizer::RowBytes(format, metrics.blackBoxX) * metrics.blackBoxY);
        EXPECT_EQ(static_cast<size_t>(size), bitmap.size());
    }
    GlyphMetrics blank;
    std::vector<uint8_t> bitmap;
    // A space has no ink, so no bytes come back, yet its black box still reports a width of 1.
    EXPECT_EQ(rasterizer.GetGlyphOutline(L' ', CGlyphRasterizer::FormatGray8, blank, bitmap), 0);
    EXPECT_EQ(blank.blackBoxX, 1);
}

// The glyph's left edge is x + originX. Its top is the line top plus the ascent, less originY,
// which is measured up from the baseline.
TEST(GfxFontDraw, AGlyphHangsFromTheBaselineAtItsOrigin)
{
    Get();  // the font database needs the application
    const CGlyphRasterizer rasterizer(L"黑体", 16, false, false);
    GlyphMetrics metrics;
    std::vector<uint8_t> bitmap;
    ASSERT_GT(rasterizer.GetGlyphOutline(Ideograph, CGlyphRasterizer::FormatBitmap, metrics, bitmap), 0);
    GfxFont font = MakeFont(16, false);
    const QImage frame = Capture([&] { font.Draw(10, 20, std::wstring(1, Ideograph)); });
    // The line's top at y 20, its baseline an ascent lower.
    EXPECT_EQ(DrawnArea(frame), QRect(10 + metrics.originX, 20 + rasterizer.GetAscent() - metrics.originY,
                                      metrics.blackBoxX, metrics.blackBoxY));
}

TEST(GfxFontDraw, ScaleWidensTheAdvanceAndTheGlyphs)
{
    const std::wstring one(1, Ideograph);
    const std::wstring two(2, Ideograph);
    // Indexed by scale 1 and 2; element 0 is unused.
    int heights[3] = {};
    for (const int scale : {1, 2}) {
        GfxFont font = MakeFont(16, false);
        font.SetScale(static_cast<float>(scale));
        const QRect single = DrawnArea(Capture([&] { font.Draw(10, 20, one); }));
        const QRect pair = DrawnArea(Capture([&] { font.Draw(10, 20, two); }));
        // The second glyph shifts the right edge by one advance, 16 at scale 1 and 32 at scale 2.
        EXPECT_EQ(pair.width() - single.width(), 16 * scale) << "scale " << scale;
        heights[scale] = single.height();
    }
    // Rounding of the glyph edges lets the doubled height miss by up to 2 pixels.
    EXPECT_NEAR(heights[2], 2 * heights[1], 2);
}

TEST(GfxFontDraw, TurnedTextRunsAndStepsLinesInItsOwnDirection)
{
    // How the drawn area of a second character, or of a second line, moves
    // the edges of the area of one character (left, top, right, bottom).
    using Draw = void (GfxFont::*)(float, float, const std::wstring&);
    struct TurnCase {
        const char* name;
        Draw draw;
        std::wstring text;
        int left, top, right, bottom;
    };
    const std::wstring one(1, Ideograph);
    const std::wstring two = one + one;
    const std::wstring twoLines = one + L"\n" + one;
    const TurnCase cases[] = {
        {"up: characters run upwards", &GfxFont::DrawUp, two, 0, -16, 0, 0},
        {"up: lines step right", &GfxFont::DrawUp, twoLines, 0, 0, 16, 0},
        {"down: characters run downwards", &GfxFont::DrawDown, two, 0, 0, 0, 16},
        {"down: lines step left", &GfxFont::DrawDown, twoLines, -16, 0, 0, 0},
        {"upside down: characters run leftwards", &GfxFont::DrawUpsideDown, two, -16, 0, 0, 0},
        {"upside down: lines step up", &GfxFont::DrawUpsideDown, twoLines, 0, -16, 0, 0},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        GfxFont font = MakeFont(16, false);
        // Drawing at the screen centre keeps the text on screen whichever way it runs.
        const QRect single = DrawnArea(Capture([&] { (font.*c.draw)(160, 120, one); }));
        const QRect both = DrawnArea(Capture([&] { (font.*c.draw)(160, 120, c.text); }));
        ASSERT_FALSE(single.isEmpty());
        // The horizontal stroke stands upright when turned a quarter.
        EXPECT_EQ(single.height() > single.width(), c.draw != &GfxFont::DrawUpsideDown);
        EXPECT_NEAR(both.left() - single.left(), c.left, 1);
        EXPECT_NEAR(both.top() - single.top(), c.top, 1);
        EXPECT_NEAR(both.right() - single.right(), c.right, 1);
        EXPECT_NEAR(both.bottom() - single.bottom(), c.bottom, 1);
    }
}

TEST(GfxFontDraw, DrawFormattedCutsAnOverlongTextInsteadOfFailing)
{
    GfxFont font = MakeFont(16, false);
    // The text is three times the format buffer. Ink starting at x 0 shows it was drawn, cut,
    // rather than dropped.
    const std::string longText(3 * GfxFont::FormatBufferSize, 'W');
    const QImage frame = Capture([&] { font.DrawFormatted(0, 0, "%s|%d", longText, 7); });
    EXPECT_EQ(DrawnArea(frame).left(), 0);
}

TEST(FontFaces, TheTablesFacesResolveToInstalledFonts)
{
    struct AliasCase {
        std::wstring face;
        QString family;
    };
    const AliasCase cases[] = {
        {L"黑体", "WenQuanYi Micro Hei"},
        {L"宋体", "AR PL UMing CN"},
        {L"新宋体", "AR PL UMing CN"},
        {L"微软雅黑", "WenQuanYi Micro Hei"},
        {L"楷体", "AR PL UKai CN"},
        {L"Tahoma", "DejaVu Sans"},
        {L"DejaVu Serif", "DejaVu Serif"},
    };
    // The font database needs the application, which Get() creates.
    Get();
    for (const AliasCase& c : cases)
        EXPECT_EQ(ResolveFontFamily(c.face), c.family);

    const std::set<std::wstring> installed = InstalledFontFaces();
    for (const wchar_t* face : {L"宋体", L"黑体", L"楷体", L"Tahoma", L"DejaVu Sans", L"WenQuanYi Micro Hei"})
        EXPECT_TRUE(installed.count(face)) << QString::fromWCharArray(face).toStdString();
    // A face absent from the installed list must not be reported.
    EXPECT_FALSE(installed.count(L"幼圆"));
}
