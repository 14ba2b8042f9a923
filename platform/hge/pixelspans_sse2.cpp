// SSE2 versions of the span loops (pixelspans.h), four pixels at a time;
// every x86-64 processor runs them.
//
// Each 32-bit pixel is split like pixels.h does it: x & 0x00FF00FF holds blue
// and red, (x >> 8) & 0x00FF00FF green and alpha, each channel in the low
// byte of a 16-bit lane. A channel times a weight of at most 256 (or times
// another channel) plus the rounding terms stays below 65536, so 16-bit
// multiplies and shifts give exactly the 32-bit results of the plain code.

#include "platform/hge/pixelspans.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/hge/pixels.h"
#include "platform/hge/pixelspans_lanes.h"

namespace hgecore {

namespace {

inline __m128i Sse2LaneMask()
{
    return _mm_set1_epi32(0x00FF00FF);
}

// x * factor / 255 per channel, rounded; factor holds the same 0..255 in both
// 16-bit halves of each 32-bit lane (MultiplyPixel).
inline __m128i Sse2Multiply(__m128i x, __m128i factor)
{
    const __m128i mask = Sse2LaneMask(), round = _mm_set1_epi16(0x80);
    __m128i low = _mm_mullo_epi16(_mm_and_si128(x, mask), factor);
    low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), round), 8);
    __m128i high = _mm_mullo_epi16(_mm_srli_epi16(x, 8), factor);
    high = _mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), round);
    return _mm_or_si128(low, _mm_andnot_si128(mask, high));
}

// Source over destination (BlendPixel).
inline __m128i Sse2Blend(__m128i source, __m128i destination)
{
    __m128i alpha = _mm_srli_epi32(source, 24);
    __m128i inverse = _mm_sub_epi32(_mm_set1_epi32(255), alpha);
    inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
    return _mm_add_epi32(source, Sse2Multiply(destination, inverse));
}

// Each channel of x times the same channel of factor (ModulatePixel).
inline __m128i Sse2Modulate(__m128i x, __m128i factor)
{
    const __m128i mask = Sse2LaneMask(), round = _mm_set1_epi16(0x80);
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, mask), _mm_and_si128(factor, mask)), round);
    low = _mm_srli_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), 8);
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(x, 8), _mm_srli_epi16(factor, 8)), round);
    high = _mm_add_epi16(high, _mm_srli_epi16(high, 8));
    return _mm_or_si128(low, _mm_andnot_si128(mask, high));
}

// a * (256 - w) + b * w, / 256 truncated, per channel; weightB holds w in both
// 16-bit halves (MixPixels).
inline __m128i Sse2Mix(__m128i a, __m128i b, __m128i weightB)
{
    const __m128i mask = Sse2LaneMask();
    __m128i weightA = _mm_sub_epi16(_mm_set1_epi16(256), weightB);
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, mask), weightA),
                                _mm_mullo_epi16(_mm_and_si128(b, mask), weightB));
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), weightA),
                                 _mm_mullo_epi16(_mm_srli_epi16(b, 8), weightB));
    return _mm_or_si128(_mm_srli_epi16(low, 8), _mm_andnot_si128(mask, high));
}

inline bool Sse2AllOpaque(__m128i source)
{
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(source, alphaMask), alphaMask)) == 0xFFFF;
}

inline bool Sse2AllTransparent(__m128i source)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi32(source, _mm_setzero_si128())) == 0xFFFF;
}

// Runs body(destination, source, count) on blocks of Lanes pixels and once on
// the remainder through a copy, so the body only ever sees whole blocks.
template <int Lanes, typename Body>
inline void ForEachBlock(uint32_t* destination, const uint32_t* source, int count, Body body)
{
    int whole = count - count % Lanes;
    for (int i = 0; i < whole; i += Lanes)
        body(destination + i, source ? source + i : nullptr);
    int rest = count - whole;
    if (rest == 0)
        return;
    uint32_t destinationBlock[Lanes] = {}, sourceBlock[Lanes] = {};
    std::memcpy(destinationBlock, destination + whole, size_t(rest) * 4);
    if (source)
        std::memcpy(sourceBlock, source + whole, size_t(rest) * 4);
    body(destinationBlock, source ? sourceBlock : nullptr);
    std::memcpy(destination + whole, destinationBlock, size_t(rest) * 4);
}

void Sse2BlendSpan(uint32_t* destination, const uint32_t* source, int count)
{
    ForEachBlock<4>(destination, source, count, [](uint32_t* d, const uint32_t* s) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        if (Sse2AllTransparent(pixels))
            return;
        if (!Sse2AllOpaque(pixels))
            pixels = Sse2Blend(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pixels);
    });
}

void Sse2ModulateBlendSpan(uint32_t* destination, const uint32_t* source, int count, uint32_t color)
{
    const __m128i factor = _mm_set1_epi32(int(color));
    ForEachBlock<4>(destination, source, count, [&](uint32_t* d, const uint32_t* s) {
        __m128i pixels = Sse2Modulate(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), factor);
        __m128i result = Sse2Blend(pixels, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), result);
    });
}

void Sse2BlendColorSpan(uint32_t* destination, int count, uint32_t color)
{
    if ((color >> 24) == 255) {
        std::fill(destination, destination + count, color);
        return;
    }
    if (color == 0)
        return;
    const __m128i source = _mm_set1_epi32(int(color));
    ForEachBlock<4>(destination, nullptr, count, [&](uint32_t* d, const uint32_t*) {
        __m128i result = Sse2Blend(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), result);
    });
}

// Texel fetches one by one (SSE2 has no gather), the mixing four at a time.
void Sse2SampleSpan(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU, int64_t stepV, int count,
                    uint32_t* samples)
{
    if (!FitsLanes(u, stepU, count) || !FitsLanes(v, stepV, count)) {
        PlainSpanKernels().m_Sample(source, u, v, stepU, stepV, count, samples);
        return;
    }
    // Unsigned steps: lanes past the span's end may wrap; their addresses are clamped all the same.
    uint32_t laneU = uint32_t(u), laneV = uint32_t(v), laneStepU = uint32_t(stepU), laneStepV = uint32_t(stepV);
    for (int i = 0; i < count; i += 4) {
        alignas(16) uint32_t texel[4][4]; // top left, top right, bottom left, bottom right
        alignas(16) uint32_t weightX[4], weightY[4];
        for (int k = 0; k < 4; ++k, laneU += laneStepU, laneV += laneStepV) {
            int x0 = int32_t(laneU) >> 16, y0 = int32_t(laneV) >> 16;
            int x1 = std::clamp(x0 + 1, source.m_MinX, source.m_MaxX);
            int y1 = std::clamp(y0 + 1, source.m_MinY, source.m_MaxY);
            x0 = std::clamp(x0, source.m_MinX, source.m_MaxX);
            y0 = std::clamp(y0, source.m_MinY, source.m_MaxY);
            const uint32_t* top = source.m_Pixels + size_t(y0) * source.m_Stride;
            const uint32_t* bottom = source.m_Pixels + size_t(y1) * source.m_Stride;
            texel[0][k] = top[x0];
            texel[1][k] = top[x1];
            texel[2][k] = bottom[x0];
            texel[3][k] = bottom[x1];
            uint32_t fx = (laneU & 0xFFFF) >> 8, fy = (laneV & 0xFFFF) >> 8;
            weightX[k] = fx | fx << 16;
            weightY[k] = fy | fy << 16;
        }
        auto load = [](const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
        __m128i fx = load(weightX), fy = load(weightY);
        __m128i top = Sse2Mix(load(texel[0]), load(texel[1]), fx);
        __m128i bottom = Sse2Mix(load(texel[2]), load(texel[3]), fx);
        __m128i result = Sse2Mix(top, bottom, fy);
        alignas(16) uint32_t block[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(block), result);
        std::memcpy(samples + i, block, size_t(std::min(4, count - i)) * 4);
    }
}

void Sse2SampleTexelRow(const CSampleSource& source, int row, int64_t u, int64_t stepU, int count,
                        uint32_t* samples)
{
    if (!FitsLanes(u, stepU, count)) {
        PlainSpanKernels().m_SampleRow(source, row, u, stepU, count, samples);
        return;
    }
    const uint32_t* texels = source.m_Pixels + size_t(row) * source.m_Stride;
    uint32_t laneU = uint32_t(u), laneStepU = uint32_t(stepU);
    for (int i = 0; i < count; i += 4) {
        alignas(16) uint32_t left[4], right[4], weight[4];
        for (int k = 0; k < 4; ++k, laneU += laneStepU) {
            int x0 = int32_t(laneU) >> 16;
            left[k] = texels[std::clamp(x0, source.m_MinX, source.m_MaxX)];
            right[k] = texels[std::clamp(x0 + 1, source.m_MinX, source.m_MaxX)];
            uint32_t fx = (laneU & 0xFFFF) >> 8;
            weight[k] = fx | fx << 16;
        }
        auto load = [](const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
        alignas(16) uint32_t block[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(block), Sse2Mix(load(left), load(right), load(weight)));
        std::memcpy(samples + i, block, size_t(std::min(4, count - i)) * 4);
    }
}

void Sse2SamplePlannedRow(const uint32_t* texels, int64_t, const CRowPlan& plan, uint32_t* samples)
{
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    for (int i = 0; i < plan.m_Count; i += 4) {
        alignas(16) uint32_t left[4], right[4];
        for (int k = 0; k < 4; ++k) {
            left[k] = texels[plan.m_Left[size_t(i + k)]];
            right[k] = texels[plan.m_Right[size_t(i + k)]];
        }
        alignas(16) uint32_t block[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(block),
                        Sse2Mix(load(left), load(right), load(plan.m_Weights.data() + i)));
        std::memcpy(samples + i, block, size_t(std::min(4, plan.m_Count - i)) * 4);
    }
}

void Sse2MixSpans(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count)
{
    const __m128i weight = _mm_set1_epi32(int(weightB | weightB << 16));
    auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), Sse2Mix(load(a + i), load(b + i), weight));
    for (; i < count; ++i)
        destination[i] = MixPixels(a[i], b[i], weightB);
}

// The mix of a stretch of the span, then its blend, a stretch at a time so
// that the mixed pixels stay in the first-level cache.
void Sse2MixBlendSpan(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count,
                      uint32_t color)
{
    constexpr int Stretch = 64;
    alignas(16) uint32_t mixed[Stretch];
    for (int i = 0; i < count; i += Stretch) {
        int length = std::min(Stretch, count - i);
        Sse2MixSpans(mixed, a + i, b + i, weightB, length);
        if (color == 0xFFFFFFFFu)
            Sse2BlendSpan(destination + i, mixed, length);
        else
            Sse2ModulateBlendSpan(destination + i, mixed, length, color);
    }
}

constexpr CSpanKernels Sse2Kernels{"sse2",
                                   Sse2BlendSpan,
                                   Sse2ModulateBlendSpan,
                                   Sse2BlendColorSpan,
                                   Sse2SampleSpan,
                                   Sse2SampleTexelRow,
                                   Sse2SamplePlannedRow,
                                   Sse2MixSpans,
                                   Sse2MixBlendSpan};

} // namespace

const CSpanKernels* Sse2SpanKernels()
{
    return &Sse2Kernels;
}

} // namespace hgecore

#else

namespace hgecore {

const CSpanKernels* Sse2SpanKernels()
{
    return nullptr;
}

} // namespace hgecore

#endif
