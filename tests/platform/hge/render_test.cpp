// Drawing: blending, colour modulation, sprite geometry (hot spot, flip,
// rotation, scale, stretch) and lines, checked pixel by pixel.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine_fixture.h"
#include "platform/hge/engineextras.h"
#include "platform/hge/hgesprite.h"

namespace {

// A 4 x 2 pattern with a distinct opaque colour per texel.
DWORD Pattern(int x, int y)
{
    // Red is x * 60 + 10, green y * 100 + 20 and blue x * 7 + y * 50. Over x 0..3 and y 0..1 each
    // stays under 256, so no channel spills into the next and every texel differs.
    return 0xFF000000u | DWORD(x * 60 + 10) << 16 | DWORD(y * 100 + 20) << 8 | DWORD(x * 7 + y * 50);
}

class RenderTest : public EngineTest {
};

struct BlendCase {
    const char* name;
    DWORD texel;      // 0 means: no texture, the sprite's colour alone
    DWORD color;
    DWORD background;
    DWORD expected;
};

TEST_F(RenderTest, BlendsAndModulatesTexelsOverTheFrame)
{
    // The expected values are the blend worked out by hand. Half-alpha red over blue gives red
    // 0x80 and blue 0x7F. 0x80 times 0x80 over 255 is 0x40, 0x40 times 0x80 is 0x20, and 0xC0
    // times 0x80 is 0x60. Two alphas of 0x80 give a quarter of white, 0x40. SameColor's tolerance
    // of 1 absorbs rounding.
    const BlendCase cases[] = {
        {"opaque_white_sprite_copies_the_texel", 0xFF336699, 0xFFFFFFFF, 0xFF000000, 0xFF336699},
        {"half_alpha_texel_blends_half_and_half", 0x80FF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF80007F},
        {"colour_multiplies_each_channel", 0xFF8040C0, 0xFF808080, 0xFF000000, 0xFF402060},
        {"colour_alpha_fades_the_texel", 0xFFFFFFFF, 0x40FFFFFF, 0xFF000000, 0xFF404040},
        {"both_alphas_multiply", 0x80FFFFFF, 0x80FFFFFF, 0xFF000000, 0xFF404040},
        {"transparent_texel_leaves_the_frame", 0x00FFFFFF, 0xFFFFFFFF, 0xFF123456, 0xFF123456},
        {"no_texture_draws_the_colour", 0, 0xFF00FF00, 0xFF000000, 0xFF00FF00},
        {"no_texture_half_colour_blends", 0, 0x80FFFFFF, 0xFF000000, 0xFF808080},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A texel of 0 picks texture handle 0, so the sprite draws in its colour alone.
        HTEXTURE texture = c.texel ? MakeTexture(2, 2, [&](int, int) { return c.texel; }) : 0;
        hgeSprite sprite(texture, 0, 0, 2, 2);
        sprite.SetColor(c.color);
        QImage frame = Draw(c.background, [&] { sprite.Render(10, 10); });
        EXPECT_TRUE(SameColor(c.expected, PixelAt(frame, 10, 10)));
        EXPECT_TRUE(SameColor(c.expected, PixelAt(frame, 11, 11)));
        // The 2 x 2 sprite at (10, 10) covers only columns 10 and 11, so column 12 keeps the
        // background exactly.
        EXPECT_EQ(PixelAt(frame, 12, 10), c.background);
        m_Engine->Texture_Free(texture);
    }
}

TEST_F(RenderTest, UnscaledSpriteCopiesTexelsExactly)
{
    // The XOR with x * 3 + y, at most 19 here, makes texels that repeat in the pattern differ, so
    // a shifted read would show.
    HTEXTURE texture = MakeTexture(6, 5, [](int x, int y) { return Pattern(x % 4, y % 2) ^ DWORD(x * 3 + y); });
    // The sprite shows the texture's sub-rectangle from (1, 1), 4 x 3.
    hgeSprite sprite(texture, 1, 1, 4, 3);
    QImage frame = Draw(0xFF000000, [&] { sprite.Render(7, 9); });
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(frame, 7 + x, 9 + y), Pattern((x + 1) % 4, (y + 1) % 2) ^ DWORD((x + 1) * 3 + y + 1))
                << x << "," << y;
    // Rows 8 and 12 and columns 6 and 11 border the 4 x 3 image at (7, 9) and must stay black.
    for (int x = 6; x <= 11; ++x) {
        EXPECT_EQ(PixelAt(frame, x, 8), 0xFF000000u);
        EXPECT_EQ(PixelAt(frame, x, 12), 0xFF000000u);
    }
    EXPECT_EQ(PixelAt(frame, 6, 9), 0xFF000000u);
    EXPECT_EQ(PixelAt(frame, 11, 9), 0xFF000000u);
}

struct PlacementCase {
    const char* name;
    float hotSpotX, hotSpotY;
    bool flipX, flipY, flipHotSpot;
    int left, top;           // where the sprite's top-left lands for Render(20, 20)
    float expectedHotX, expectedHotY;
};

TEST_F(RenderTest, HotSpotAndFlipPlaceAndMirrorTheImage)
{
    // With Render(20, 20), the top-left is the position minus the hot spot, so (1, 1) puts it at
    // (19, 19). With flipHotSpot, the hot x is mirrored to 4 - 1 = 3, moving the image to x 17;
    // flipping y as well turns hot y 0 into 2 - 0 = 2 and moves the top to 18. Without flipHotSpot
    // the hot spot stays put and the image mirrors in place.
    const PlacementCase cases[] = {
        {"hot_spot_lands_on_the_position", 1, 1, false, false, false, 19, 19, 1, 1},
        {"flip_x_mirrors_columns_in_place", 1, 0, true, false, false, 19, 20, 1, 0},
        {"flip_y_mirrors_rows_in_place", 0, 1, false, true, false, 20, 19, 0, 1},
        {"flip_with_hot_spot_mirrors_the_hot_spot", 1, 0, true, false, true, 17, 20, 3, 0},
        {"flip_both_with_hot_spot", 1, 0, true, true, true, 17, 18, 3, 2},
    };
    HTEXTURE texture = MakeTexture(4, 2, Pattern);
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        hgeSprite sprite(texture, 0, 0, 4, 2);
        sprite.SetHotSpot(c.hotSpotX, c.hotSpotY);
        sprite.SetFlip(c.flipX, c.flipY, c.flipHotSpot);
        float hotX, hotY;
        sprite.GetHotSpot(&hotX, &hotY);
        EXPECT_EQ(hotX, c.expectedHotX);
        EXPECT_EQ(hotY, c.expectedHotY);
        bool flipX, flipY;
        sprite.GetFlip(&flipX, &flipY);
        EXPECT_EQ(flipX, c.flipX);
        EXPECT_EQ(flipY, c.flipY);

        QImage frame = Draw(0xFF000000, [&] { sprite.Render(20, 20); });
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(PixelAt(frame, c.left + x, c.top + y), Pattern(c.flipX ? 3 - x : x, c.flipY ? 1 - y : y))
                    << x << "," << y;
        // The pixels just left and right of the image must stay black, so the placement is exact,
        // not merely overlapping.
        EXPECT_EQ(PixelAt(frame, c.left - 1, c.top), 0xFF000000u);
        EXPECT_EQ(PixelAt(frame, c.left + 4, c.top), 0xFF000000u);
    }
    // Turning the flip off again puts the hot spot back.
    hgeSprite sprite(texture, 0, 0, 4, 2);
    sprite.SetHotSpot(1, 0);
    sprite.SetFlip(true, false, true);
    sprite.SetFlip(false, false, false);
    float hotX, hotY;
    sprite.GetHotSpot(&hotX, &hotY);
    EXPECT_EQ(hotX, 1);
}

TEST_F(RenderTest, RotationTurnsClockwiseAboutTheHotSpot)
{
    HTEXTURE texture = MakeTexture(4, 2, Pattern);
    hgeSprite sprite(texture, 0, 0, 4, 2);
    // π/2 turns the sprite a quarter clockwise about the default hot spot (0, 0).
    QImage frame = Draw(0xFF000000, [&] { sprite.RenderEx(20, 20, std::numbers::pi_v<float> / 2); });
    // Texel (u, v) lands at (20 - 1 - v, 20 + u): the image's top edge now runs
    // down from the hot spot, its left edge to the left.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 4; ++u)
            EXPECT_TRUE(SameColor(Pattern(u, v), PixelAt(frame, 19 - v, 20 + u))) << u << "," << v;
    // These four pixels sit just outside the turned image, which covers x 18 to 19 and y 20 to 23.
    EXPECT_EQ(PixelAt(frame, 20, 20), 0xFF000000u);
    EXPECT_EQ(PixelAt(frame, 17, 20), 0xFF000000u);
    EXPECT_EQ(PixelAt(frame, 19, 24), 0xFF000000u);
    EXPECT_EQ(PixelAt(frame, 19, 19), 0xFF000000u);
}

TEST_F(RenderTest, ScaleAboutTheHotSpotWithVerticalZeroMeaningTheSame)
{
    HTEXTURE texture = MakeTexture(2, 2, [](int, int) { return 0xFFFF0000u; });
    hgeSprite sprite(texture, 0, 0, 2, 2);
    sprite.SetHotSpot(1, 1);
    // A horizontal scale of 3 with the vertical scale left at 0 scales both ways, giving 6 x 6.
    // The hot spot (1, 1) becomes 3 pixels, so the image spans 7 to 12 on both axes.
    QImage frame = Draw(0xFF000000, [&] { sprite.RenderEx(10, 10, 0, 3); });
    // 6 x 6 centred on (10, 10).
    for (int y = 4; y <= 17; ++y)
        for (int x = 4; x <= 17; ++x)
            EXPECT_EQ(PixelAt(frame, x, y), (x >= 7 && x < 13 && y >= 7 && y < 13) ? 0xFFFF0000u : 0xFF000000u)
                << x << "," << y;
    // Scaling at render time leaves the sprite's own width at 2.
    EXPECT_EQ(sprite.GetWidth(), 2);
}

TEST_F(RenderTest, ScaledSpriteSamplesBilinearly)
{
    // Black | white, stretched eight times across: a ramp between the texel
    // centres, flat beyond them (sampling stays inside the texture rectangle).
    HTEXTURE texture = MakeTexture(2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    hgeSprite sprite(texture, 0, 0, 2, 1);
    // Horizontal scale 8 and vertical scale 1 make a 16 x 1 strip on row 5 over blue. The texel
    // centres 0.5 and 1.5 map to x 4 and 12, so pixel 0 is fully black and pixel 15 fully white.
    QImage frame = Draw(0xFF0000FF, [&] { sprite.RenderEx(0, 5, 0, 8, 1); });
    EXPECT_EQ(PixelAt(frame, 0, 5), 0xFF000000u);
    EXPECT_EQ(PixelAt(frame, 15, 5), 0xFFFFFFFFu);
    int previous = -1;
    // Red must rise strictly from x 3 to 12; pixel 7, near the middle of the ramp, must be within
    // 20 of 0x7F.
    for (int x = 3; x <= 12; ++x) {
        int red = qRed(PixelAt(frame, x, 5));
        EXPECT_GT(red, previous) << x;
        previous = red;
    }
    EXPECT_TRUE(SameColor(0xFF7F7F7F, PixelAt(frame, 7, 5), 20));
}

TEST_F(RenderTest, StretchFillsTheRectangleIgnoringTheHotSpot)
{
    HTEXTURE texture = MakeTexture(2, 2, [](int, int) { return 0xFF00FF00u; });
    hgeSprite sprite(texture, 0, 0, 2, 2);
    sprite.SetHotSpot(1, 1);
    // The rectangle runs from (5, 6) up to (13, 10) exclusive, so x 5 to 12 and y 6 to 9 turn
    // green, and the hot spot (1, 1) does not shift it.
    QImage frame = Draw(0xFF000000, [&] { sprite.RenderStretch(5, 6, 13, 10); });
    for (int y = 4; y <= 11; ++y)
        for (int x = 3; x <= 14; ++x)
            EXPECT_EQ(PixelAt(frame, x, y), (x >= 5 && x < 13 && y >= 6 && y < 10) ? 0xFF00FF00u : 0xFF000000u)
                << x << "," << y;
}

TEST_F(RenderTest, TextureRectSelectsACellAndCanKeepTheSize)
{
    // Two cells side by side, red and blue.
    HTEXTURE texture = MakeTexture(4, 2, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    hgeSprite sprite(texture, 0, 0, 2, 2);
    // Without the final false, SetTextureRect also sizes the sprite to the new rectangle, which is
    // 2 x 2 here as well.
    sprite.SetTextureRect(2, 0, 2, 2);
    QImage frame = Draw(0xFF000000, [&] { sprite.Render(1, 1); });
    EXPECT_EQ(PixelAt(frame, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(frame, 2, 2), 0xFF0000FFu);
    // Without adjusting the size, a 1 x 1 cell fills the old 2 x 2 sprite; its
    // blue neighbour on the sheet does not bleed in.
    sprite.SetTextureRect(1, 0, 1, 1, false);
    // The width stays 2 while the texture rectangle is 1 wide, as GetTextureRect confirms below.
    EXPECT_EQ(sprite.GetWidth(), 2);
    frame = Draw(0xFF000000, [&] { sprite.Render(1, 1); });
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x)
            EXPECT_EQ(PixelAt(frame, x, y), 0xFFFF0000u) << x << "," << y;
    float x, y, width, height;
    sprite.GetTextureRect(&x, &y, &width, &height);
    EXPECT_EQ(width, 1);
}

TEST_F(RenderTest, CornerColoursAreKeptAndBlendAcrossTheQuad)
{
    // Handle 0 gives an untextured 10 x 1 sprite whose colour comes from its corners alone.
    hgeSprite sprite(0, 0, 0, 10, 1);
    // Corners 0 and 3 are black and corners 1 and 2 white, so the colour runs from left to right.
    sprite.SetColor(0xFF000000, 0);
    sprite.SetColor(0xFFFFFFFF, 1);
    sprite.SetColor(0xFFFFFFFF, 2);
    sprite.SetColor(0xFF000000, 3);
    EXPECT_EQ(sprite.GetColor(1), 0xFFFFFFFFu);
    EXPECT_EQ(sprite.GetColor(3), 0xFF000000u);
    QImage frame = Draw(0xFF0000FF, [&] { sprite.Render(0, 0); });
    // Pixel centres 0.5 and 9.5 out of 10 give 0.05 and 0.95 of 255, about 0x0D and 0xF2.
    EXPECT_TRUE(SameColor(0xFF0D0D0D, PixelAt(frame, 0, 0), 2));
    EXPECT_TRUE(SameColor(0xFFF2F2F2, PixelAt(frame, 9, 0), 2));
}

struct LineCase {
    const char* name;
    float x1, y1, x2, y2;
    std::vector<std::pair<int, int>> pixels; // every pixel the line draws
};

TEST_F(RenderTest, LinesDrawOnePixelWideWithoutTheirLastPixel)
{
    // Each line stops one pixel short of its end: 2 to 6 draws 2 to 5, and upward 9 to 6 draws 9
    // to 7. The shallow line to (4, 2) steps down at x 2, and a line from 5 to 5.5 covers no whole
    // pixel.
    const LineCase cases[] = {
        {"horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"vertical_upwards", 7, 9, 7, 6, {{7, 9}, {7, 8}, {7, 7}}},
        {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"single_point_draws_nothing", 5, 5, 5.5f, 5.5f, {}},
        {"clipped_from_far_outside", -1e7f, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage frame = Draw(0xFF000000, [&] { m_Engine->Gfx_RenderLine(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFF); });
        int drawn = 0;
        // Every lit pixel must be in the list, and their count must equal the list's size, so the
        // drawn set is exactly the list.
        for (int y = 0; y < FrameHeight; ++y)
            for (int x = 0; x < FrameWidth; ++x)
                if (PixelAt(frame, x, y) != 0xFF000000u) {
                    ++drawn;
                    EXPECT_NE(std::find(c.pixels.begin(), c.pixels.end(), std::pair(x, y)), c.pixels.end())
                        << x << "," << y;
                }
        EXPECT_EQ(drawn, int(c.pixels.size()));
    }
    QImage frame = Draw(0xFF0000FF, [&] { m_Engine->Gfx_RenderLine(0, 0, 3, 0, 0x80FF0000); });
    // Half-alpha red over blue gives the same 0xFF80007F as the sprite blend.
    EXPECT_EQ(PixelAt(frame, 1, 0), 0xFF80007Fu);
    // A NaN endpoint draws nothing, not even the start pixel.
    frame = Draw(0xFF000000, [&] { m_Engine->Gfx_RenderLine(0, 0, NAN, 5, 0xFFFFFFFF); });
    EXPECT_EQ(PixelAt(frame, 0, 0), 0xFF000000u);
}

TEST_F(RenderTest, DrawingOutsideAScene_AtImpossiblePositions_OrWithAFreedTexture_DrawsNothing)
{
    HTEXTURE texture = MakeTexture(2, 2, [](int, int) { return 0xFFFFFFFFu; });
    hgeSprite sprite(texture, 0, 0, 2, 2);
    // Draw ends its scene, so the sprite and line drawn after it fall outside any scene, and the
    // frame read back stays black.
    Draw(0xFF000000, [] {});
    sprite.Render(0, 0);
    m_Engine->Gfx_RenderLine(0, 1, 5, 1, 0xFFFFFFFF);
    QImage frame = m_Engine->Gfx_GetFrame();
    EXPECT_EQ(PixelAt(frame, 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(frame, 3, 1), 0xFF000000u);

    // Positions no frame can hold are dropped, not drawn as garbage.
    frame = Draw(0xFF000000, [&] {
        sprite.Render(NAN, 0);
        sprite.RenderEx(1, 1, 0, 1e30f);
        sprite.RenderStretch(-1e30f, -1e30f, 1e30f, 1e30f);
    });
    EXPECT_EQ(PixelAt(frame, 1, 1), 0xFF000000u);

    // After Texture_Free the sprite still holds the handle, and rendering it must draw nothing.
    m_Engine->Texture_Free(texture);
    frame = Draw(0xFF000000, [&] { sprite.Render(0, 0); });
    EXPECT_EQ(PixelAt(frame, 0, 0), 0xFF000000u);
    EXPECT_FALSE(m_Engine->Gfx_BeginScene(7));
}

// A scene of every kind of primitive over an opaque background: a
// translucent stretched picture, a turned and scaled sprite, corner colours,
// a mirrored copy, lines; the small sprite at x moves between frames.
void DrawMixedScene(HTEXTURE texture, float x, DWORD lineColor)
{
    // A 4 x 2 picture, first stretched translucent over most of the frame, then turned and scaled,
    // then mirrored.
    hgeSprite picture(texture, 0, 0, 4, 2);
    picture.SetColor(0xC0FFFFFF);
    picture.RenderStretch(1, 2, 45, 37);
    picture.SetColor(0xFFFFFFFF);
    picture.RenderEx(24, 20, 0.7f, 3.1f, 2.3f);
    picture.SetFlip(true, false);
    picture.Render(30, 4);
    // Handle 0 again: an untextured sprite coloured by two of its corners.
    hgeSprite shaded(0, 0, 0, 9, 5);
    shaded.SetColor(0x80FF0000, 0);
    shaded.SetColor(0xFF00FF00, 2);
    shaded.Render(5, 30);
    hgeSprite small(texture, 1, 0, 2, 2);
    small.RenderEx(x, 8, 0, 1.5f);
    // The lines must land in the frame the fixture's engine is drawing, so this hgeCreate reaches
    // that engine; Release balances the call.
    HGE* engine = hgeCreate(HGE_VERSION);
    engine->Gfx_RenderLine(40, 30, 44, 33, lineColor);
    engine->Gfx_RenderLine(3, 3, 3, 36, 0xFFFFFFFF);
    engine->Release();
}

TEST_F(RenderTest, AFrameIsDrawnOnlyWhereItChangedWithTheWholeRedrawsPixels)
{
    HTEXTURE texture = MakeTexture(4, 2, Pattern);
    // The first two draws are identical, so the second must report no drawn rectangles.
    Draw(0xFF203040, [&] { DrawMixedScene(texture, 6, 0x80FFFF00); });
    EXPECT_EQ(Gfx_GetDrawnRects(m_Engine).size(), 1u) << "the first frame is drawn whole";
    Draw(0xFF203040, [&] { DrawMixedScene(texture, 6, 0x80FFFF00); });
    EXPECT_TRUE(Gfx_GetDrawnRects(m_Engine).empty()) << "nothing changed";

    struct Case {
        const char* name;
        float x;
        DWORD lineColor;
    };
    const Case cases[] = {
        {"the small sprite moves", 9.5f, 0x80FFFF00},
        {"a line's colour changes", 9.5f, 0x80FF00FF},
        {"both", 13.25f, 0xFF00FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage partial = Draw(0xFF203040, [&] { DrawMixedScene(texture, c.x, c.lineColor); });
        const std::vector<hgecore::CPixelRect> rects = Gfx_GetDrawnRects(m_Engine);
        ASSERT_FALSE(rects.empty());
        int64_t area = 0;
        for (const hgecore::CPixelRect& rect : rects)
            area += rect.Area();
        // Together the changed rectangles must cover less than the 48 x 40 = 1920 pixels.
        EXPECT_LT(area, FrameWidth * FrameHeight);
        // Drawing the same scene whole, with partial frames off, gives the reference, and the
        // partial frame must match it pixel for pixel.
        Gfx_SetPartialFrames(m_Engine, false);
        const QImage whole = Draw(0xFF203040, [&] { DrawMixedScene(texture, c.x, c.lineColor); });
        Gfx_SetPartialFrames(m_Engine, true);
        EXPECT_TRUE(partial == whole);
    }

    // Without an opaque background that fills the frame, every frame is whole.
    Draw(0x80203040, [&] { DrawMixedScene(texture, 6, 0x80FFFF00); });
    EXPECT_EQ(Gfx_GetDrawnRects(m_Engine).size(), 1u);
    m_Engine->Texture_Free(texture);
}

// The count a benchmark reads to know its frames drew something: every
// rectangle drawn again adds its area, also one whose pixels came out as
// they were (and so is not shown again).
TEST_F(RenderTest, TheDrawnPixelCountAddsWhatEachFrameDrew)
{
    HTEXTURE texture = MakeTexture(4, 2, Pattern);
    // 48 x 40, so 1920 pixels.
    constexpr uint64_t Whole = uint64_t(FrameWidth) * FrameHeight;
    struct Case {
        const char* name;
        bool partial;
        float spriteX, lineX;
        uint64_t least, most; // pixels the frame adds
        bool shown;           // it shows pixels anew
    };
    // The cases run in order, each compared with the frame before it. The first frame is whole,
    // the repeat adds nothing, and moving the sprite by 3.5 pixels adds some area and shows it.
    // Moving the line a quarter pixel redraws its area but leaves its pixels as they were, so
    // nothing is shown. With partial frames off, the whole 1920 is added and shown.
    const Case cases[] = {
        {"the first frame is drawn whole", true, 6, 20, Whole, Whole, true},
        {"nothing changed", true, 6, 20, 0, 0, false},
        {"a sprite moved", true, 9.5f, 20, 1, Whole / 2, true},
        {"a line moved within its pixels", true, 9.5f, 20.25f, 1, Whole / 2, false},
        {"drawn whole on request", false, 9.5f, 20.25f, Whole, Whole, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gfx_SetPartialFrames(m_Engine, c.partial);
        const uint64_t before = Gfx_GetDrawnPixelCount(m_Engine);
        Draw(0xFF203040, [&] {
            DrawMixedScene(texture, c.spriteX, 0x80FFFF00);
            m_Engine->Gfx_RenderLine(c.lineX, 12, c.lineX + 6, 15, 0xFFFF8000);
        });
        // The difference of a running count, so it measures this frame alone.
        const uint64_t added = Gfx_GetDrawnPixelCount(m_Engine) - before;
        EXPECT_GE(added, c.least);
        EXPECT_LE(added, c.most);
        EXPECT_EQ(!Gfx_GetDrawnRects(m_Engine).empty(), c.shown);
    }
    // Partial frames are turned back on, the setting the other test also leaves the engine in.
    Gfx_SetPartialFrames(m_Engine, true);
    m_Engine->Texture_Free(texture);
}

TEST_F(RenderTest, ATextureChangedDuringASceneLeavesWhatWasDrawnBeforeAsItWas)
{
    HTEXTURE texture = MakeTexture(2, 2, [](int, int) { return 0xFF0000FFu; });
    hgeSprite sprite(texture, 0, 0, 2, 2);
    const QImage frame = Draw(0xFF000000, [&] {
        sprite.Render(0, 0);
        // The texture is rewritten to red between the two renders inside one scene.
        DWORD* pixels = m_Engine->Texture_Lock(texture, false);
        std::fill_n(pixels, 4, 0xFFFF0000u);
        m_Engine->Texture_Unlock(texture);
        sprite.Render(10, 0);
    });
    // The first sprite must stay blue even though the texture turned red before the scene ended.
    EXPECT_EQ(PixelAt(frame, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(frame, 11, 1), 0xFFFF0000u);
    m_Engine->Texture_Free(texture);
}

} // namespace
