// The vectorised span loops and the renderer's shortcuts (opaque-run copies,
// shared texel rows) against the plain loops without shortcuts, over random
// pixels, spans and quads: every channel within one level of the plain result.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/hge/pixels.h"
#include "platform/hge/pixelspans.h"
#include "platform/hge/rasterizer.h"

namespace {

using hgecore::CSpanKernels;

// Wraps a Mersenne Twister with a fixed seed, so each run draws the same pixels, spans and quads
// and any failure can be reproduced.
class CRandom {
public:
    explicit CRandom(uint32_t seed) : m_Generator(seed) {}

    // Both bounds are inclusive, as uniform_int_distribution draws from the closed range.
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_Generator); }
    double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_Generator); }

    // A premultiplied pixel; fully transparent and fully opaque ones are
    // frequent, as in card images.
    uint32_t Premultiplied()
    {
        // Kind 0 is transparent, 1 is opaque, and 2 or 3 draw any alpha, so half the pixels have
        // an extreme alpha.
        int kind = Between(0, 3);
        uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : uint32_t(Between(0, 255));
        uint32_t pixel = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8)
            pixel |= uint32_t(Between(0, int(alpha))) << shift;
        return pixel;
    }

    std::vector<uint32_t> Pixels(size_t count)
    {
        std::vector<uint32_t> pixels(count);
        for (uint32_t& pixel : pixels)
            pixel = Premultiplied();
        return pixels;
    }

private:
    std::mt19937 m_Generator;
};

// Every channel of the two spans within one level.
::testing::AssertionResult WithinOneLevel(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& actual)
{
    // Only expected's length is walked, so actual must be at least that long. All four channels,
    // alpha included, may differ by at most 1.
    for (size_t i = 0; i < expected.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            int a = int((expected[i] >> shift) & 0xFF), b = int((actual[i] >> shift) & 0xFF);
            if (std::abs(a - b) > 1)
                return ::testing::AssertionFailure()
                    << "pixel " << i << ": expected " << std::hex << expected[i] << ", got " << actual[i];
        }
    return ::testing::AssertionSuccess();
}

std::vector<const CSpanKernels*> FastKernels()
{
    std::vector<const CSpanKernels*> kernels = hgecore::AvailableSpanKernels();
    // This relies on AvailableSpanKernels putting the plain set first, which the next test checks.
    kernels.erase(kernels.begin()); // the plain ones are the reference
    return kernels;
}

TEST(SpanKernels, PlainComesFirstAndTheFastestIsAvailable)
{
    std::vector<const CSpanKernels*> kernels = hgecore::AvailableSpanKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), &hgecore::PlainSpanKernels());
    // The fastest set must be one of those listed.
    EXPECT_NE(std::find(kernels.begin(), kernels.end(), &hgecore::FastestSpanKernels()), kernels.end());
}

TEST(SpanKernels, BlendModulateAndColourMatchThePlainLoops)
{
    const CSpanKernels& plain = hgecore::PlainSpanKernels();
    for (const CSpanKernels* fast : FastKernels()) {
        SCOPED_TRACE(fast->m_Name);
        CRandom random(3);
        for (int round = 0; round < 400; ++round) {
            // Every remainder of a block, starting at every offset from an aligned address.
            int count = round < 40 ? round : random.Between(0, 300);
            int offset = random.Between(0, 7);
            std::vector<uint32_t> source = random.Pixels(size_t(count + offset));
            std::vector<uint32_t> under = random.Pixels(size_t(count + offset));
            // Every fourth round uses opaque white, which leaves the source unchanged when
            // modulated.
            uint32_t color = round % 4 == 0 ? 0xFFFFFFFFu : random.Premultiplied();
            SCOPED_TRACE("count " + std::to_string(count) + " offset " + std::to_string(offset));

            // Both copies start from the same destination. The first offset pixels are never
            // written, and the comparison checks that they stay equal.
            std::vector<uint32_t> expected = under, actual = under;
            plain.m_Blend(expected.data() + offset, source.data() + offset, count);
            fast->m_Blend(actual.data() + offset, source.data() + offset, count);
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "blend";

            expected = actual = under;
            plain.m_ModulateBlend(expected.data() + offset, source.data() + offset, count, color);
            fast->m_ModulateBlend(actual.data() + offset, source.data() + offset, count, color);
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "modulate " << std::hex << color;

            expected = actual = under;
            plain.m_BlendColor(expected.data() + offset, count, color);
            fast->m_BlendColor(actual.data() + offset, count, color);
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "colour " << std::hex << color;
        }
    }
}

// The fused mix and blend gives exactly the pixels of the mix followed by the
// blend, in every version, over every remainder of a block and every start.
TEST(SpanKernels, MixBlendIsTheMixThenTheBlendExactly)
{
    const CSpanKernels& plain = hgecore::PlainSpanKernels();
    // The plain set is tested as well. The fused kernel must match the two-step reference exactly
    // (ASSERT_EQ), not just within one level.
    for (const CSpanKernels* kernels : hgecore::AvailableSpanKernels()) {
        SCOPED_TRACE(kernels->m_Name);
        CRandom random(13);
        for (int round = 0; round < 600; ++round) {
            int count = round < 70 ? round : random.Between(0, 300);
            int offset = random.Between(0, 15);
            std::vector<uint32_t> a = random.Pixels(size_t(count + offset)), b = random.Pixels(size_t(count + offset));
            std::vector<uint32_t> under = random.Pixels(size_t(count + offset));
            // On rounds divisible by 5 the weight is 0 or 256, by the round's parity (round 0
            // gives 0, round 5 gives 256). Other rounds draw from 0..256.
            uint32_t weight = round % 5 == 0 ? uint32_t(round % 2 * 256) : uint32_t(random.Between(0, 256));
            uint32_t color = round % 3 == 0 ? random.Premultiplied() : 0xFFFFFFFFu;
            SCOPED_TRACE("count " + std::to_string(count) + " offset " + std::to_string(offset) + " weight "
                         + std::to_string(weight));

            // The reference mixes into a separate buffer with the plain loop, then modulate-blends
            // that buffer onto the destination.
            std::vector<uint32_t> mixed(size_t(count) + 1), expected = under, actual = under;
            plain.m_Mix(mixed.data(), a.data() + offset, b.data() + offset, weight, count);
            plain.m_ModulateBlend(expected.data() + offset, mixed.data(), count, color);
            kernels->m_MixBlend(actual.data() + offset, a.data() + offset, b.data() + offset, weight, count, color);
            ASSERT_EQ(expected, actual) << "round " << round << " colour " << std::hex << color;
        }
    }
}

TEST(SpanKernels, BilinearSamplesAndTheirHalvesMatchThePlainLoops_InsideOutsideAndFarOutside)
{
    const CSpanKernels& plain = hgecore::PlainSpanKernels();
    // Odd sizes, so rows do not fill whole vector blocks.
    constexpr int Width = 37, Height = 23;
    for (const CSpanKernels* fast : FastKernels()) {
        SCOPED_TRACE(fast->m_Name);
        CRandom random(5);
        std::vector<uint32_t> texture = random.Pixels(size_t(Width) * Height);
        for (int round = 0; round < 1000; ++round) {
            hgecore::CSampleSource source{texture.data(), Width, Height, 0, 0, 0, 0};
            // The sample bounds form a random sub-rectangle with min <= max on each axis, inside
            // the texture.
            source.m_MinX = random.Between(0, Width - 1);
            source.m_MaxX = random.Between(source.m_MinX, Width - 1);
            source.m_MinY = random.Between(0, Height - 1);
            source.m_MaxY = random.Between(source.m_MinY, Height - 1);
            int count = random.Between(0, 70);
            // Mostly around the texture (scaled and rotated steps, both
            // directions); every tenth far outside, where the fixed-point
            // coordinates leave the range of 32-bit lanes.
            double reach = round % 10 == 9 ? 1e7 : 60;
            // 16.16 fixed point: 1.5 texels becomes 98304.
            auto fixed = [](double texels) { return int64_t(std::llround(texels * 65536)); };
            int64_t u = fixed(random.Real(-reach, reach)), v = fixed(random.Real(-reach, reach));
            int64_t stepU = fixed(random.Real(-2, 2)), stepV = fixed(random.Real(-2, 2));
            if (round % 5 == 0)
                stepV = 0; // a row of an axis-aligned quad
            std::vector<uint32_t> expected(static_cast<size_t>(count)), actual(static_cast<size_t>(count));
            plain.m_Sample(source, u, v, stepU, stepV, count, expected.data());
            fast->m_Sample(source, u, v, stepU, stepV, count, actual.data());
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "round " << round;

            // The horizontal half along one texel row, and the vertical half.
            int row = random.Between(source.m_MinY, source.m_MaxY);
            plain.m_SampleRow(source, row, u, stepU, count, expected.data());
            fast->m_SampleRow(source, row, u, stepU, count, actual.data());
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "row, round " << round;
            std::vector<uint32_t> other = random.Pixels(static_cast<size_t>(count));
            uint32_t weight = uint32_t(random.Between(0, 256));
            // The mix reads count pixels from the texture, and at most 70 are needed out of its
            // 851.
            plain.m_Mix(expected.data(), texture.data(), other.data(), weight, count);
            fast->m_Mix(actual.data(), texture.data(), other.data(), weight, count);
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "mix, round " << round;
        }
    }
}

TEST(SpanKernels, PlannedRowSamplesAreTheRowSamples_AlsoAtTheTexturesEnd)
{
    // A texture narrower than a window of sixteen texels, one just wider, and
    // a wide one; rows up to the last, whose windows would reach past the end.
    for (int width : {5, 17, 90}) {
        constexpr int Height = 6;
        CRandom random(uint32_t(7 + width));
        std::vector<uint32_t> texture = random.Pixels(size_t(width) * Height);
        for (const CSpanKernels* kernels : hgecore::AvailableSpanKernels()) {
            SCOPED_TRACE(std::string(kernels->m_Name) + " width " + std::to_string(width));
            for (int round = 0; round < 300; ++round) {
                hgecore::CSampleSource source{texture.data(), width, Height, 0, 0, 0, Height - 1};
                source.m_MinX = random.Between(0, width - 1);
                source.m_MaxX = random.Between(source.m_MinX, width - 1);
                int count = random.Between(1, 70);
                auto fixed = [](double texels) { return int64_t(std::llround(texels * 65536)); };
                // Scales around one (the common case) and far from it, both directions.
                double step = round % 3 == 0 ? random.Real(-3, 3) : random.Real(0.7, 1.4);
                // u starts up to 10 texels outside either end of the row, so the plan has to
                // handle clamped texels.
                int64_t u = fixed(random.Real(-10, width + 10)), stepU = fixed(step);
                hgecore::CRowPlan plan;
                // PlanRow prepares the row walk for this source, start, step and count, and IsFor
                // confirms the plan matches those inputs.
                hgecore::PlanRow(source, u, stepU, count, plan);
                ASSERT_TRUE(plan.IsFor(source, u, stepU, count));
                int row = round % Height;
                std::vector<uint32_t> expected(static_cast<size_t>(count)), actual(static_cast<size_t>(count));
                hgecore::PlainSpanKernels().m_SampleRow(source, row, u, stepU, count, expected.data());
                // The kernel gets the row's first texel and the count of texels from there to the
                // texture's end. For width 5 at the last row, that is 5 * (6 - 5) = 5.
                kernels->m_SamplePlannedRow(texture.data() + size_t(row) * width,
                                            int64_t(width) * (Height - row), plan, actual.data());
                // Planned sampling must equal plain row sampling exactly in every set.
                ASSERT_EQ(expected, actual) << "round " << round;
            }
        }
    }
}

// A card-like texture: opaque inside, transparent rounded corners with a
// soft edge, and some translucent marks.
hgecore::CTexture CardTexture(CRandom& random, int width, int height)
{
    hgecore::CTexture texture;
    texture.m_Width = width;
    texture.m_Height = height;
    texture.m_Pixels.resize(size_t(width) * height);
    const double radius = 5;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // How far the pixel centre lies into a corner square of side radius, and 0 away from
            // corners. For pixel (0, 0) both are 4.5.
            double cornerX = std::max({radius - x - 0.5, x + 0.5 - (width - radius), 0.0});
            double cornerY = std::max({radius - y - 0.5, y + 0.5 - (height - radius), 0.0});
            // Coverage is radius + 0.5 minus the distance from the corner's centre, clamped to
            // 0..1. Pixel (0, 0) gives 5.5 - 6.36 < 0, so it is transparent.
            double coverage = std::clamp(radius + 0.5 - std::hypot(cornerX, cornerY), 0.0, 1.0);
            uint32_t straight = 0xFF000000u | uint32_t(random.Between(0, 0xFFFFFF));
            if (coverage < 1)
                straight = (uint32_t(std::lround(coverage * 255)) << 24) | (straight & 0xFFFFFF);
            else if (random.Between(0, 30) == 0)
                straight = (uint32_t(random.Between(0, 254)) << 24) | (straight & 0xFFFFFF);
            // The texture stores premultiplied pixels, built from straight colours.
            texture.m_Pixels[size_t(y) * width + x] = hgecore::PremultiplyPixel(straight);
        }
    // Called after the pixels are written, as the stretched-picture test also does after it
    // changes a texel.
    texture.UpdateOpaque();
    return texture;
}

hgeQuad RandomQuad(CRandom& random, const hgecore::CTexture& texture, int round)
{
    hgeQuad quad{};
    float width = float(texture.m_Width), height = float(texture.m_Height);
    // A sub-rectangle of the texture, sometimes mirrored.
    float u1 = float(random.Between(0, 3)), v1 = float(random.Between(0, 3));
    float u2 = width - float(random.Between(0, 3)), v2 = height - float(random.Between(0, 3));
    // Swapping u or v mirrors the quad horizontally or vertically on some rounds.
    if (round % 7 == 3)
        std::swap(u1, u2);
    if (round % 11 == 5)
        std::swap(v1, v2);
    const float corners[4][2] = {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}};
    float cellWidth = std::fabs(u2 - u1), cellHeight = std::fabs(v2 - v1);
    float x = float(random.Between(-20, 90)), y = float(random.Between(-20, 70));
    // Kinds 0 and 1 keep the texel size, kind 2 scales by 0.5 to 2, and kind 3 turns by any angle.
    // Kinds 0 to 2 turn a quarter on rounds divisible by 13.
    int kind = round % 4;
    float scale = kind == 2 ? float(random.Real(0.5, 2.0)) : 1.0f;
    float angle = kind == 3 ? float(random.Real(-std::numbers::pi, std::numbers::pi))
                            : (round % 13 == 0 ? std::numbers::pi_v<float> / 2 : 0.0f);
    const float offsets[4][2] = {{0, 0}, {cellWidth, 0}, {cellWidth, cellHeight}, {0, cellHeight}};
    for (int i = 0; i < 4; ++i) {
        float dx = offsets[i][0] * scale, dy = offsets[i][1] * scale;
        // Each corner offset is turned about the first corner at (x, y).
        quad.v[i].x = x + dx * std::cos(angle) - dy * std::sin(angle);
        quad.v[i].y = y + dx * std::sin(angle) + dy * std::cos(angle);
        quad.v[i].tx = corners[i][0] / width;
        quad.v[i].ty = corners[i][1] / height;
        quad.v[i].col = 0xFFFFFFFFu;
    }
    // Colour sets 0, 4 and 5 stay opaque white. Set 1 is half-faded white, set 2 is one opaque
    // tint, and set 3 is a separate colour per corner.
    int colors = round % 6;
    if (colors == 1 || colors == 2) {
        // Faded or tinted, the same at every corner.
        DWORD color = colors == 1 ? 0x80FFFFFFu : 0xFF000000u | DWORD(random.Between(0, 0xFFFFFF));
        for (hgeVertex& vertex : quad.v)
            vertex.col = color;
    } else if (colors == 3) {
        for (hgeVertex& vertex : quad.v)
            vertex.col = DWORD(random.Between(0, 0x7FFFFFFF)) * 2 + 1;
    }
    return quad;
}

TEST(SpanKernels, QuadsDrawnWithFastLoopsAndShortcutsMatchThePlainDrawing)
{
    CRandom random(11);
    std::vector<hgecore::CTexture> textures;
    textures.push_back(CardTexture(random, 31, 40));
    textures.push_back(CardTexture(random, 9, 7));
    std::vector<uint32_t> background = random.Pixels(size_t(96) * 80);
    for (uint32_t& pixel : background)
        pixel |= 0xFF000000u; // the frame is opaque

    struct CVersion {
        const CSpanKernels* kernels;
        bool shortcuts;
    };
    // The plain set with shortcuts, and each fast set without and with shortcuts, are all compared
    // against the plain set without shortcuts.
    std::vector<CVersion> versions{{&hgecore::PlainSpanKernels(), true}};
    for (const CSpanKernels* fast : FastKernels()) {
        versions.push_back({fast, false});
        versions.push_back({fast, true});
    }
    for (int round = 0; round < 300; ++round) {
        const hgecore::CTexture& texture = textures[size_t(round % 2)];
        hgeQuad quad = RandomQuad(random, texture, round);
        // One round in 17 draws the quad with no texture.
        bool textured = round % 17 != 0;

        hgecore::CRasterizer reference;
        reference.SetSpanKernels(hgecore::PlainSpanKernels());
        reference.SetShortcuts(false);
        reference.Resize(96, 80);
        std::copy(background.begin(), background.end(), reference.GetPixels());
        // A fresh rasterizer per drawing, so nothing kept from earlier rounds affects the
        // reference.
        reference.DrawQuad(quad, textured ? &texture : nullptr);
        std::vector<uint32_t> expected(reference.GetPixels(), reference.GetPixels() + background.size());

        for (const CVersion& version : versions) {
            SCOPED_TRACE(std::string(version.kernels->m_Name) + (version.shortcuts ? " with shortcuts" : ""));
            hgecore::CRasterizer rasterizer;
            rasterizer.SetSpanKernels(*version.kernels);
            rasterizer.SetShortcuts(version.shortcuts);
            rasterizer.Resize(96, 80);
            std::copy(background.begin(), background.end(), rasterizer.GetPixels());
            rasterizer.DrawQuad(quad, textured ? &texture : nullptr);
            std::vector<uint32_t> actual(rasterizer.GetPixels(), rasterizer.GetPixels() + background.size());
            ASSERT_TRUE(WithinOneLevel(expected, actual)) << "round " << round;
        }
    }
}

// Quads turned by quarters and scaled axis-aligned quads take paths of their
// own with shortcuts on; each gives exactly the plain drawing's pixels.
TEST(SpanKernels, QuarterTurnsAndScaledQuadsWithShortcutsMatchThePlainDrawingExactly)
{
    CRandom random(17);
    hgecore::CTexture texture = CardTexture(random, 23, 31);
    constexpr int Width = 90, Height = 70;
    std::vector<uint32_t> background = random.Pixels(size_t(Width) * Height);
    for (uint32_t& pixel : background)
        pixel |= 0xFF000000u;

    struct CQuadCase {
        const char* name;
        float angle, scale, x, y;
        bool mirrored;
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    const CQuadCase quads[] = {
        {"quarter turn on whole pixels", quarter, 1, 40, 10, false},
        {"quarter turn on half pixels", quarter, 1, 40.5f, 10.5f, false},
        {"quarter turn back", -quarter, 1, 20, 50, false},
        {"half turn", 2 * quarter, 1, 50.5f, 45, false},
        {"quarter turn mirrored", quarter, 1, 40, 10, true},
        {"quarter turn shrunk", quarter, 0.8f, 45.25f, 12, false},
        {"quarter turn grown", -quarter, 1.3f, 30, 55.5f, false},
        {"quarter turn over the frame's edge", quarter, 1.1f, 8, -5, false},
        {"shrunk", 0, 0.77f, 10.5f, 7.25f, false},
        {"grown and mirrored", 0, 1.21f, 3, 2, true},
        {"one texel per pixel between pixels", 0, 1, 12.5f, 20.5f, false},
    };
    auto makeQuad = [&](const CQuadCase& c, DWORD color) {
        hgeQuad quad{};
        float w = float(texture.m_Width), h = float(texture.m_Height);
        const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        float cosine = std::cos(c.angle), sine = std::sin(c.angle);
        for (int i = 0; i < 4; ++i) {
            // As a sprite turns and scales about its hot spot (here its centre).
            float dx = (corners[i][0] - w / 2) * c.scale, dy = (corners[i][1] - h / 2) * c.scale;
            quad.v[i].x = c.x + dx * cosine - dy * sine;
            quad.v[i].y = c.y + dx * sine + dy * cosine;
            // Mirroring maps each corner's u to w - u.
            quad.v[i].tx = (c.mirrored ? w - corners[i][0] : corners[i][0]) / w;
            quad.v[i].ty = corners[i][1] / h;
            quad.v[i].col = color;
        }
        return quad;
    };

    auto draw = [&](const CSpanKernels& kernels, bool shortcuts, const hgeQuad& quad) {
        hgecore::CRasterizer rasterizer;
        rasterizer.SetSpanKernels(kernels);
        rasterizer.SetShortcuts(shortcuts);
        rasterizer.Resize(Width, Height);
        std::copy(background.begin(), background.end(), rasterizer.GetPixels());
        rasterizer.DrawQuad(quad, &texture);
        return std::vector<uint32_t>(rasterizer.GetPixels(), rasterizer.GetPixels() + background.size());
    };
    for (const CQuadCase& c : quads)
        for (DWORD color : {0xFFFFFFFFu, 0x80FFFFFFu}) {
            SCOPED_TRACE(std::string(c.name) + (color == 0xFFFFFFFFu ? "" : ", faded"));
            hgeQuad quad = makeQuad(c, color);
            std::vector<uint32_t> expected = draw(hgecore::PlainSpanKernels(), false, quad);
            for (const CSpanKernels* kernels : hgecore::AvailableSpanKernels())
                EXPECT_EQ(expected, draw(*kernels, true, quad)) << kernels->m_Name;
        }
}

// The whole texture stretched over the rectangle (left, top) - (right, bottom).
hgeQuad StretchedQuad(float left, float top, float right, float bottom, DWORD color)
{
    hgeQuad quad{};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        // A corner coordinate of 1 picks right or bottom. Vertices run top-left, top-right,
        // bottom-right, bottom-left, with texture coordinates spanning 0..1.
        quad.v[i].x = corners[i][0] ? right : left;
        quad.v[i].y = corners[i][1] ? bottom : top;
        quad.v[i].tx = corners[i][0];
        quad.v[i].ty = corners[i][1];
        quad.v[i].col = color;
    }
    return quad;
}

// A card of 71.5 x 96.25 pixels at (left, top), the whole texture on it.
hgeQuad CardQuad(float left, float top, DWORD color)
{
    // Fractional sizes, so the texel steps are not whole numbers.
    return StretchedQuad(left, top, left + 71.5f, top + 96.25f, color);
}

// A frame of random opaque pixels.
std::vector<uint32_t> OpaqueFrame(CRandom& random, int width, int height)
{
    std::vector<uint32_t> pixels = random.Pixels(size_t(width) * height);
    for (uint32_t& pixel : pixels)
        pixel |= 0xFF000000u;
    return pixels;
}

// A stretched picture keeps its samples between frames: drawn again at the
// same place it blends the kept samples, and the pixels are the plain
// drawing's every time; new texels, another place or another frame size take
// new samples, and a frame that does not draw it drops them.
TEST(SpanKernels, StretchedPicturesDrawnFromKeptSamplesMatchThePlainDrawingExactly)
{
    CRandom random(23);
    hgecore::CTexture texture = CardTexture(random, 37, 29);
    texture.UpdateOpaque();
    constexpr int Width = 200, Height = 150;
    std::vector<uint32_t> background = random.Pixels(size_t(Width) * Height);
    for (uint32_t& pixel : background)
        pixel |= 0xFF000000u;
    const auto stretched = StretchedQuad;
    auto plain = [&](const hgeQuad& quad) {
        hgecore::CRasterizer reference;
        reference.SetSpanKernels(hgecore::PlainSpanKernels());
        reference.SetShortcuts(false);
        reference.Resize(Width, Height);
        std::copy(background.begin(), background.end(), reference.GetPixels());
        reference.DrawQuad(quad, &texture);
        return std::vector<uint32_t>(reference.GetPixels(), reference.GetPixels() + background.size());
    };
    for (const CSpanKernels* kernels : hgecore::AvailableSpanKernels()) {
        SCOPED_TRACE(kernels->m_Name);
        hgecore::CRasterizer rasterizer;
        rasterizer.SetSpanKernels(*kernels);
        rasterizer.Resize(Width, Height);
        // One rasterizer serves all frames, so samples kept by one frame are there for the next.
        // EndFrame runs before the pixels are read, and the tests expect the pixels to be
        // unchanged by it.
        auto frame = [&](const hgeQuad& quad) {
            std::copy(background.begin(), background.end(), rasterizer.GetPixels());
            rasterizer.DrawQuad(quad, &texture);
            rasterizer.EndFrame();
            return std::vector<uint32_t>(rasterizer.GetPixels(), rasterizer.GetPixels() + background.size());
        };
        // One quad inside the frame, one overhanging every edge, and one faded and tinted.
        const hgeQuad quads[] = {stretched(3.5f, 2.25f, 190.75f, 141.5f, 0xFFFFFFFFu),
                                 stretched(-20, 10, 230, 160, 0xFFFFFFFFu),
                                 stretched(10.25f, 5, 180, 120.5f, 0x80FFC0FFu)};
        for (const hgeQuad& quad : quads) {
            const std::vector<uint32_t> expected = plain(quad);
            EXPECT_EQ(frame(quad), expected) << "samples taken";
            EXPECT_EQ(rasterizer.GetKeptStretchCount(), 1u);
            // The second and third frames at the same place must reuse the kept samples with
            // identical pixels.
            EXPECT_EQ(frame(quad), expected) << "kept samples";
            EXPECT_EQ(frame(quad), expected) << "kept samples again";
            // Moving to the next quad still leaves one kept set, so the earlier place's samples
            // are dropped.
            EXPECT_EQ(rasterizer.GetKeptStretchCount(), 1u) << "the other place's samples are dropped";
        }
        // New texels.
        texture.m_Pixels[size_t(12) * 37 + 20] ^= 0x00FFFFFFu;
        texture.UpdateOpaque();
        EXPECT_EQ(frame(quads[0]), plain(quads[0]));
        // A frame without the picture drops its samples; so does a resize.
        frame(quads[0]);
        // A second EndFrame with nothing drawn since the first is a frame without the picture, and
        // the kept samples are dropped.
        rasterizer.EndFrame();
        EXPECT_EQ(rasterizer.GetKeptStretchCount(), 0u);
        frame(quads[0]);
        // Resizing, even to the same size, drops the kept samples.
        rasterizer.Resize(Width, Height);
        EXPECT_EQ(rasterizer.GetKeptStretchCount(), 0u);
    }
}

} // namespace

// A stretched picture moved by whole pixels (a card flying, one card back
// dealt many times, upright or turned a quarter as in the hands at the
// sides) blends the samples kept where it was first drawn at the same size
// and sub-pixel phase, also partly off the frame; another phase, a place the
// frame's left edge cuts (its samples step from there), or samples taken of a
// picture the frame's edge cut, take samples anew. The pixels are the plain
// drawing's every time.
TEST(SpanKernels, AStretchedPictureMovedByWholePixelsReusesItsSamplesWithThePlainPixels)
{
    CRandom random(31);
    hgecore::CTexture texture = CardTexture(random, 37, 29);
    texture.UpdateOpaque();
    constexpr int Width = 240, Height = 160;
    const std::vector<uint32_t> background = OpaqueFrame(random, Width, Height);
    const auto card = CardQuad;
    // The card turned a quarter clockwise: its top edge down the right side.
    auto turned = [](float left, float top, DWORD color) {
        hgeQuad quad = CardQuad(left, top, color);
        const float right = left + 96.25f, bottom = top + 71.5f;
        const float corners[4][2] = {{right, top}, {right, bottom}, {left, bottom}, {left, top}};
        for (int i = 0; i < 4; ++i) {
            quad.v[i].x = corners[i][0];
            quad.v[i].y = corners[i][1];
        }
        return quad;
    };
    auto plain = [&](const std::vector<hgeQuad>& quads) {
        hgecore::CRasterizer reference;
        reference.SetSpanKernels(hgecore::PlainSpanKernels());
        reference.SetShortcuts(false);
        reference.Resize(Width, Height);
        std::copy(background.begin(), background.end(), reference.GetPixels());
        for (const hgeQuad& quad : quads)
            reference.DrawQuad(quad, &texture);
        return std::vector<uint32_t>(reference.GetPixels(), reference.GetPixels() + background.size());
    };
    struct CFrameCase {
        const char* name;
        std::vector<hgeQuad> quads;
        // The increase in GetTakenStretchCount during the frame.
        size_t taken; // samples taken to keep in this frame
    };
    // The cases share one rasterizer in this order, so each count depends on what the earlier
    // frames kept. Cards at .25/.5 share a phase; -29.75 also has a fractional part of .25 but is
    // cut by the left edge. Reordering the cases changes the counts.
    const CFrameCase frames[] = {
        {"first place", {card(10.25f, 5.5f, 0xFFFFFFFFu)}, 1},
        {"two more places, one faded", {card(100.25f, 40.5f, 0xFFFFFFFFu), card(20.25f, 50.5f, 0x80FFC0FFu)}, 0},
        {"partly off the frame's right, top and bottom", {card(200.25f, -20.5f, 0xFFFFFFFFu),
                                                         card(100.25f, 100.5f, 0xFFFFFFFFu)}, 0},
        {"cut by the frame's left edge", {card(-29.75f, 100.5f, 0xFFFFFFFFu), card(30.25f, 20.5f, 0xFFFFFFFFu)}, 1},
        {"another phase", {card(60.75f, 30.5f, 0xFFFFFFFFu)}, 1},
        {"cut by the frame's edge first", {card(-5.75f, 30.5f, 0xFFFFFFFFu)}, 1},
        {"moved from there", {card(-5.75f, 30.5f, 0xFFFFFFFFu), card(50.25f, 31.5f, 0xFFFFFFFFu)}, 1},
        {"turned a quarter", {turned(30.25f, 20.5f, 0xFFFFFFFFu)}, 1},
        {"turned, at two more places, one faded", {turned(120.25f, 40.5f, 0xFFFFFFFFu),
                                                   turned(10.25f, 80.5f, 0x80FFC0FFu)}, 0},
        {"turned, partly off the frame's right and bottom", {turned(180.25f, 120.5f, 0xFFFFFFFFu)}, 0},
        {"turned, cut by the frame's left edge", {turned(-20.75f, 40.5f, 0xFFFFFFFFu)}, 1},
        {"turned, another phase", {turned(60.5f, 30.75f, 0xFFFFFFFFu)}, 1},
    };
    for (const CSpanKernels* kernels : hgecore::AvailableSpanKernels()) {
        SCOPED_TRACE(kernels->m_Name);
        hgecore::CRasterizer rasterizer;
        rasterizer.SetSpanKernels(*kernels);
        rasterizer.Resize(Width, Height);
        for (const CFrameCase& frame : frames) {
            SCOPED_TRACE(frame.name);
            // The counter keeps growing across frames, so the frame's share is a difference.
            const size_t before = rasterizer.GetTakenStretchCount();
            std::copy(background.begin(), background.end(), rasterizer.GetPixels());
            for (const hgeQuad& quad : frame.quads)
                rasterizer.DrawQuad(quad, &texture);
            const std::vector<uint32_t> pixels(rasterizer.GetPixels(), rasterizer.GetPixels() + background.size());
            // The reference draws the same quads on a fresh plain rasterizer without shortcuts.
            EXPECT_EQ(pixels, plain(frame.quads));
            EXPECT_EQ(rasterizer.GetTakenStretchCount() - before, frame.taken);
            // The next frame starts with the last picture's samples kept.
            rasterizer.EndFrame();
        }
    }
}

// A scene drawn as a batch (rows of overlapping cards from kept samples, a
// turned one, a faded one, a line and a picture drawn without kept samples
// in between) leaves undrawn what the next picture's opaque samples cover,
// and its pixels are the plain drawing's, also within a clip.
TEST(SpanKernels, ABatchSkipsWhatTheNextPictureCoversWithThePlainPixels)
{
    CRandom random(37);
    hgecore::CTexture texture = CardTexture(random, 37, 29);
    hgecore::CTexture small = CardTexture(random, 9, 7);
    constexpr int Width = 240, Height = 160;
    const std::vector<uint32_t> background = OpaqueFrame(random, Width, Height);
    const auto card = CardQuad;
    struct CItem {
        hgeQuad quad;
        const hgecore::CTexture* texture; // null: a line from the quad's first corner to its second
    };
    std::vector<CItem> scene;
    // Cards 14 pixels apart and 71.5 wide, so each overlaps the next.
    for (int k = 0; k < 6; ++k)
        scene.push_back({card(10.25f + 14 * k, 5.5f, 0xFFFFFFFFu), &texture});
    scene.push_back({card(50.25f, 40.5f, 0x80FFC0FFu), &texture});
    scene.push_back({card(55.25f, 42.5f, 0xFFFFFFFFu), &texture});
    scene.push_back({StretchedQuad(100, 20, 130, 40, 0xFFFFFFFFu), &small});
    scene.push_back({card(110.25f, 30.5f, 0xFFFFFFFFu), &texture});
    hgeQuad line = StretchedQuad(100, 60, 200, 90, 0xFFFF0000u);
    // DrawLine is given (v0.x, v0.y) to (v1.x, v2.y), which is (100, 60) to (200, 90) in opaque
    // red.
    scene.push_back({line, nullptr});
    scene.push_back({card(150.25f, 50.5f, 0xFFFFFFFFu), &texture});
    scene.push_back({card(170.25f, 52.5f, 0xFFFFFFFFu), &texture});
    auto draw = [&](hgecore::CRasterizer& rasterizer) {
        for (const CItem& item : scene) {
            if (item.texture)
                rasterizer.DrawQuad(item.quad, item.texture);
            else
                rasterizer.DrawLine(item.quad.v[0].x, item.quad.v[0].y, item.quad.v[1].x, item.quad.v[2].y,
                                    item.quad.v[0].col);
        }
    };
    hgecore::CRasterizer reference;
    reference.SetSpanKernels(hgecore::PlainSpanKernels());
    reference.SetShortcuts(false);
    reference.Resize(Width, Height);
    std::copy(background.begin(), background.end(), reference.GetPixels());
    draw(reference);
    const std::vector<uint32_t> expected(reference.GetPixels(), reference.GetPixels() + background.size());

    for (const CSpanKernels* kernels : hgecore::AvailableSpanKernels()) {
        SCOPED_TRACE(kernels->m_Name);
        hgecore::CRasterizer rasterizer;
        rasterizer.SetSpanKernels(*kernels);
        rasterizer.Resize(Width, Height);
        // The first frame takes the samples, the next ones draw from them.
        for (const char* frame : {"samples taken", "kept samples", "kept samples, clipped"}) {
            SCOPED_TRACE(frame);
            // Only the third frame is clipped.
            const bool clipped = std::string(frame) == "kept samples, clipped";
            std::copy(background.begin(), background.end(), rasterizer.GetPixels());
            const size_t coveredBefore = rasterizer.GetCoveredPixelCount();
            // The check below expects x in [30, 180) and y in [20, 120) to be drawn and everything
            // else left as background.
            if (clipped)
                rasterizer.SetClip(30, 20, 180, 120);
            rasterizer.BeginBatch();
            draw(rasterizer);
            rasterizer.EndBatch();
            const std::vector<uint32_t> pixels(rasterizer.GetPixels(), rasterizer.GetPixels() + background.size());
            if (clipped) {
                // Clears the clip so later drawing is not limited by it.
                rasterizer.ClearClip();
                for (int y = 0; y < Height; ++y)
                    for (int x = 0; x < Width; ++x) {
                        const size_t at = size_t(y) * Width + x;
                        const bool inside = x >= 30 && x < 180 && y >= 20 && y < 120;
                        ASSERT_EQ(pixels[at], inside ? expected[at] : background[at]) << x << ", " << y;
                    }
            } else {
                EXPECT_EQ(pixels, expected);
                // EndFrame runs only after unclipped frames, and the clipped frame is the last.
                rasterizer.EndFrame();
            }
            // The covered-pixel count accumulates, so each batch must add to it, including the
            // clipped one.
            EXPECT_GT(rasterizer.GetCoveredPixelCount(), coveredBefore);
        }
    }
}
