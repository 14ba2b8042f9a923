/*
 * Portable versions of the span kernels the renderer runs on rows of premultiplied pixels:
 * blending, colour modulation, bilinear sampling and mixing. The file also chooses at run time
 * between these and the vector kernel sets. Sample positions are 16.16 fixed point, and the top
 * eight bits of the fraction serve as the weight. PlanRow computes a row's texel pairs and weights
 * once, so a row can then be sampled with PlainSamplePlannedRow from just a pointer to its texels.
 * PlanRow also records blocks whose reads fall inside a narrow window of columns.
 */
#include "platform/hge/pixelspans.h"

#include <algorithm>
#include <cstddef>

#include "platform/hge/pixels.h"

namespace hgecore {

namespace {

void PlainBlend(uint32_t* destination, const uint32_t* source, int count)
{
    // BlendPixel returns an opaque source pixel unchanged and blends translucent ones over the
    // destination.
    for (int i = 0; i < count; ++i)
        destination[i] = BlendPixel(source[i], destination[i]);
}

void PlainModulateBlend(uint32_t* destination, const uint32_t* source, int count, uint32_t color)
{
    for (int i = 0; i < count; ++i)
        destination[i] = BlendPixel(ModulatePixel(source[i], color), destination[i]);
}

void PlainBlendColor(uint32_t* destination, int count, uint32_t color)
{
    // An opaque colour replaces every pixel, and colour 0, fully transparent, changes none; both
    // cases skip the per-pixel blend.
    if ((color >> 24) == 255) {
        std::fill(destination, destination + count, color);
        return;
    }
    if (color == 0)
        return;
    for (int i = 0; i < count; ++i)
        destination[i] = BlendPixel(color, destination[i]);
}

// A coordinate pair left of (above) the rectangle takes its first texel
// twice, right of (below) it its last: the mix of a texel with itself is that
// texel whatever the weight.
inline void ClampPair(int& first, int& second, int low, int high)
{
    first = std::clamp(first, low, high);
    second = std::clamp(second, low, high);
}

void PlainSample(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU, int64_t stepV, int count,
                 uint32_t* samples)
{
    for (int i = 0; i < count; ++i, u += stepU, v += stepV) {
        // The integer part of u picks the column and the top eight fraction bits give the weight:
        // u = 0x28000 (2.5) gives column 2 and fx 128.
        int64_t columnLeft = u >> 16, rowTop = v >> 16;
        uint32_t fx = uint32_t(u & 0xFFFF) >> 8, fy = uint32_t(v & 0xFFFF) >> 8;
        // Clamping first to one past each edge keeps the value in int range. ClampPair then turns
        // a pair outside the rectangle into the same edge texel twice. With m_MinX 0, column -5
        // becomes -1, so the pair (-1, 0) clamps to (0, 0).
        int x0 = int(std::clamp<int64_t>(columnLeft, source.m_MinX - 1, source.m_MaxX + 1));
        int y0 = int(std::clamp<int64_t>(rowTop, source.m_MinY - 1, source.m_MaxY + 1));
        int x1 = x0 + 1, y1 = y0 + 1;
        ClampPair(x0, x1, source.m_MinX, source.m_MaxX);
        ClampPair(y0, y1, source.m_MinY, source.m_MaxY);
        const uint32_t* top = source.m_Pixels + size_t(y0) * source.m_Stride;
        const uint32_t* bottom = source.m_Pixels + size_t(y1) * source.m_Stride;
        samples[i] = BilinearPixel(top[x0], top[x1], bottom[x0], bottom[x1], fx, fy);
    }
}

void PlainSampleRow(const CSampleSource& source, int row, int64_t u, int64_t stepU, int count, uint32_t* samples)
{
    // The row is fixed, so only the horizontal pair is mixed.
    const uint32_t* texels = source.m_Pixels + size_t(row) * source.m_Stride;
    for (int i = 0; i < count; ++i, u += stepU) {
        int x0 = int(std::clamp<int64_t>(u >> 16, source.m_MinX - 1, source.m_MaxX + 1)), x1 = x0 + 1;
        ClampPair(x0, x1, source.m_MinX, source.m_MaxX);
        samples[i] = MixPixels(texels[x0], texels[x1], uint32_t(u & 0xFFFF) >> 8);
    }
}

void PlainSamplePlannedRow(const uint32_t* texels, int64_t, const CRowPlan& plan, uint32_t* samples)
{
    // The plan's columns index into texels, the start of one row; only the low half of each weight
    // is used.
    for (int i = 0; i < plan.m_Count; ++i)
        samples[i] = MixPixels(texels[plan.m_Left[size_t(i)]], texels[plan.m_Right[size_t(i)]],
                               plan.m_Weights[size_t(i)] & 0xFFFF);
}

void PlainMix(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = MixPixels(a[i], b[i], weightB);
}

void PlainMixBlend(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count,
                   uint32_t color)
{
    // Modulating by 255 in every channel returns each channel unchanged, so white skips
    // ModulatePixel with the same result.
    if (color == 0xFFFFFFFFu) {
        for (int i = 0; i < count; ++i)
            destination[i] = BlendPixel(MixPixels(a[i], b[i], weightB), destination[i]);
        return;
    }
    for (int i = 0; i < count; ++i)
        destination[i] = BlendPixel(ModulatePixel(MixPixels(a[i], b[i], weightB), color), destination[i]);
}

// The portable set, which is also the fallback when no vector set is available.
constexpr CSpanKernels PlainKernels{"plain",
                                    PlainBlend,
                                    PlainModulateBlend,
                                    PlainBlendColor,
                                    PlainSample,
                                    PlainSampleRow,
                                    PlainSamplePlannedRow,
                                    PlainMix,
                                    PlainMixBlend};

} // namespace

void PlanRow(const CSampleSource& source, int64_t u, int64_t stepU, int count, CRowPlan& plan)
{
    plan.m_U = u;
    plan.m_StepU = stepU;
    // A negative count plans no samples.
    plan.m_Count = std::max(count, 0);
    plan.m_MinX = source.m_MinX;
    plan.m_MaxX = source.m_MaxX;
    // Padding to a multiple of 16 makes every block of 8 or 16 entries complete. Entries past the
    // count repeat the last sample's pair and weight.
    size_t padded = (size_t(plan.m_Count) + 15) / 16 * 16;
    plan.m_Left.resize(padded);
    plan.m_Right.resize(padded);
    plan.m_Weights.resize(padded);
    plan.m_Windows.resize(padded / 8);
    plan.m_WideWindows.resize(padded / 16);
    for (size_t i = 0; i < padded; ++i) {
        // As PlainSampleRow takes them.
        int64_t at = u + std::min<int64_t>(int64_t(i), plan.m_Count - 1) * stepU;
        int x0 = int(std::clamp<int64_t>(at >> 16, source.m_MinX - 1, source.m_MaxX + 1)), x1 = x0 + 1;
        ClampPair(x0, x1, source.m_MinX, source.m_MaxX);
        uint32_t weight = uint32_t(at & 0xFFFF) >> 8;
        plan.m_Left[i] = x0;
        plan.m_Right[i] = x1;
        // The weight is stored in both 16-bit halves; PlainSamplePlannedRow reads the low half.
        plan.m_Weights[i] = weight | weight << 16;
    }
    // A block's window is its lowest left column when every column it reads lies less than reach
    // columns above it, else -1. For example, lefts 40..47 with rights up to 48 span 8, under 16,
    // so the window is 40.
    auto window = [&](size_t first, size_t size, int32_t reach) {
        auto left = plan.m_Left.begin() + std::ptrdiff_t(first), right = plan.m_Right.begin() + std::ptrdiff_t(first);
        int32_t lowest = *std::min_element(left, left + std::ptrdiff_t(size));
        int32_t highest = *std::max_element(right, right + std::ptrdiff_t(size));
        return highest - lowest < reach ? lowest : -1;
    };
    // Blocks of 8 samples get a reach of 16 columns; blocks of 16 get 32.
    for (size_t block = 0; block < plan.m_Windows.size(); ++block)
        plan.m_Windows[block] = window(block * 8, 8, 16);
    for (size_t block = 0; block < plan.m_WideWindows.size(); ++block)
        plan.m_WideWindows[block] = window(block * 16, 16, 32);
}

const CSpanKernels& PlainSpanKernels()
{
    return PlainKernels;
}

const CSpanKernels& FastestSpanKernels()
{
    // Chosen once, on the first call: the first set whose getter returns one, trying AVX-512, then
    // AVX2, then SSE2, else the plain set.
    static const CSpanKernels* fastest = [] {
        if (const CSpanKernels* avx512 = Avx512SpanKernels())
            return avx512;
        if (const CSpanKernels* avx2 = Avx2SpanKernels())
            return avx2;
        if (const CSpanKernels* sse2 = Sse2SpanKernels())
            return sse2;
        return &PlainKernels;
    }();
    return *fastest;
}

std::vector<const CSpanKernels*> AvailableSpanKernels()
{
    // The plain set comes first, followed by each vector set whose getter returns one.
    std::vector<const CSpanKernels*> kernels{&PlainKernels};
    for (const CSpanKernels* version : {Sse2SpanKernels(), Avx2SpanKernels(), Avx512SpanKernels()})
        if (version)
            kernels.push_back(version);
    return kernels;
}

} // namespace hgecore
