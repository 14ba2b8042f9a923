// AVX2 versions of the span loops (pixelspans.h), eight pixels at a time.
//
// Each 32-bit pixel is split like pixels.h does it: x & 0x00FF00FF holds blue
// and red, (x >> 8) & 0x00FF00FF green and alpha, each channel in the low
// byte of a 16-bit lane. A channel times a weight of at most 256 (or times
// another channel) plus the rounding terms stays below 65536, so 16-bit
// multiplies and shifts give exactly the 32-bit results of the plain code.
//
// The functions carry a target attribute and run only after the processor
// reported AVX2; the file is compiled for the baseline processor.

#include "platform/hge/pixelspans.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/hge/pixels.h"
#include "platform/hge/pixelspans_lanes.h"

namespace hgecore {

namespace {

#define HGE_AVX2 __attribute__((target("avx2")))

HGE_AVX2 inline __m256i Avx2Multiply(__m256i x, __m256i factor)
{
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF), round = _mm256_set1_epi16(0x80);
    __m256i low = _mm256_mullo_epi16(_mm256_and_si256(x, mask), factor);
    low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), round), 8);
    __m256i high = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), factor);
    high = _mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), round);
    return _mm256_or_si256(low, _mm256_andnot_si256(mask, high));
}

HGE_AVX2 inline __m256i Avx2Blend(__m256i source, __m256i destination)
{
    __m256i inverse = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
    inverse = _mm256_or_si256(inverse, _mm256_slli_epi32(inverse, 16));
    return _mm256_add_epi32(source, Avx2Multiply(destination, inverse));
}

HGE_AVX2 inline __m256i Avx2Modulate(__m256i x, __m256i factor)
{
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF), round = _mm256_set1_epi16(0x80);
    __m256i low =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(x, mask), _mm256_and_si256(factor, mask)), round);
    low = _mm256_srli_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), 8);
    __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(x, 8), _mm256_srli_epi16(factor, 8)), round);
    high = _mm256_add_epi16(high, _mm256_srli_epi16(high, 8));
    return _mm256_or_si256(low, _mm256_andnot_si256(mask, high));
}

HGE_AVX2 inline __m256i Avx2Mix(__m256i a, __m256i b, __m256i weightB)
{
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    __m256i weightA = _mm256_sub_epi16(_mm256_set1_epi16(256), weightB);
    __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, mask), weightA),
                                   _mm256_mullo_epi16(_mm256_and_si256(b, mask), weightB));
    __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), weightA),
                                    _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), weightB));
    return _mm256_or_si256(_mm256_srli_epi16(low, 8), _mm256_andnot_si256(mask, high));
}

HGE_AVX2 inline __m256i Avx2Load(const uint32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

HGE_AVX2 inline void Avx2Store(uint32_t* p, __m256i pixels)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), pixels);
}

// The first count (< 8) lanes stored, through a buffer rather than a masked
// store (slow on some processors).
HGE_AVX2 inline void Avx2StoreFirst(uint32_t* p, __m256i pixels, int count)
{
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), pixels);
    std::memcpy(p, lanes, size_t(count) * 4);
}

// Source over destination, skipping the arithmetic when all eight are opaque.
HGE_AVX2 inline __m256i Avx2BlendUnlessOpaque(__m256i source, __m256i destination)
{
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(source, alphaMask), alphaMask);
    if (_mm256_movemask_epi8(opaque) == -1)
        return source;
    return Avx2Blend(source, destination);
}

// A span of fewer than eight pixels takes the plain loop. A longer one whose
// length is not a whole number of blocks ends with an overlapping block: the
// last eight pixels, worked out from the destination as it was before the
// loop, stored after it. The pixels that block shares with the one before get
// the same values again. (The processor's masked loads and stores, the other
// way to end a span, are slow on some processors.)

HGE_AVX2 void Avx2BlendSpan(uint32_t* destination, const uint32_t* source, int count)
{
    if (count < 8) {
        for (int i = 0; i < count; ++i)
            destination[i] = BlendPixel(source[i], destination[i]);
        return;
    }
    const int last = count - 8;
    __m256i lastBlock = count % 8 ? Avx2Blend(Avx2Load(source + last), Avx2Load(destination + last)) : __m256i{};
    for (int i = 0; i + 8 <= count; i += 8) {
        __m256i pixels = Avx2Load(source + i);
        if (_mm256_testz_si256(pixels, pixels))
            continue; // all transparent
        Avx2Store(destination + i, Avx2BlendUnlessOpaque(pixels, Avx2Load(destination + i)));
    }
    if (count % 8)
        Avx2Store(destination + last, lastBlock);
}

HGE_AVX2 void Avx2ModulateBlendSpan(uint32_t* destination, const uint32_t* source, int count, uint32_t color)
{
    if (count < 8) {
        for (int i = 0; i < count; ++i)
            destination[i] = BlendPixel(ModulatePixel(source[i], color), destination[i]);
        return;
    }
    const __m256i factor = _mm256_set1_epi32(int(color));
    const int last = count - 8;
    __m256i lastBlock = count % 8
        ? Avx2Blend(Avx2Modulate(Avx2Load(source + last), factor), Avx2Load(destination + last))
        : __m256i{};
    for (int i = 0; i + 8 <= count; i += 8)
        Avx2Store(destination + i, Avx2Blend(Avx2Modulate(Avx2Load(source + i), factor), Avx2Load(destination + i)));
    if (count % 8)
        Avx2Store(destination + last, lastBlock);
}

HGE_AVX2 void Avx2BlendColorSpan(uint32_t* destination, int count, uint32_t color)
{
    if ((color >> 24) == 255) {
        std::fill(destination, destination + count, color);
        return;
    }
    if (color == 0)
        return;
    if (count < 8) {
        for (int i = 0; i < count; ++i)
            destination[i] = BlendPixel(color, destination[i]);
        return;
    }
    const __m256i source = _mm256_set1_epi32(int(color));
    const int last = count - 8;
    __m256i lastBlock = count % 8 ? Avx2Blend(source, Avx2Load(destination + last)) : __m256i{};
    for (int i = 0; i + 8 <= count; i += 8)
        Avx2Store(destination + i, Avx2Blend(source, Avx2Load(destination + i)));
    if (count % 8)
        Avx2Store(destination + last, lastBlock);
}

// The texels at indexes 0..15 of a window of sixteen (low and high half).
HGE_AVX2 inline __m256i Avx2Select(__m256i low, __m256i high, __m256i index)
{
    __m256i fromHigh = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, index), _mm256_permutevar8x32_epi32(high, index),
                              fromHigh);
}

// Linear samples along one texel row (the rows of an axis-aligned quad):
// each block of eight picks its texels out of sixteen consecutive ones with
// permutes, or gathers them where the samples spread wider or the sixteen
// would reach past the texture's last texel.
HGE_AVX2 void Avx2SampleTexelRow(const CSampleSource& source, int row, int64_t u, int64_t stepU, int count,
                                 uint32_t* samples)
{
    // Lanes past the span's end too must hold true columns, so that the
    // columns of a block run monotonically from its first lane to its last.
    if (!FitsLanes(u, stepU, count + 8)) {
        PlainSpanKernels().m_SampleRow(source, row, u, stepU, count, samples);
        return;
    }
    const uint32_t* texels = source.m_Pixels + size_t(row) * source.m_Stride;
    const int* gatherBase = reinterpret_cast<const int*>(texels);
    // The last column a window of sixteen may start at.
    const int64_t windowLimit = int64_t(source.m_Stride) * (source.m_Rows - row) - 16;
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i laneU = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)),
                                     _mm256_mullo_epi32(laneIndex, _mm256_set1_epi32(int32_t(stepU))));
    const __m256i blockStepU = _mm256_set1_epi32(int32_t(stepU * 8));
    const __m256i minX = _mm256_set1_epi32(source.m_MinX), maxX = _mm256_set1_epi32(source.m_MaxX);
    const __m256i one = _mm256_set1_epi32(1), fraction = _mm256_set1_epi32(0xFF00);
    for (int i = 0; i < count; i += 8) {
        __m256i x0 = _mm256_srai_epi32(laneU, 16);
        __m256i x1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(x0, one), minX), maxX);
        x0 = _mm256_min_epi32(_mm256_max_epi32(x0, minX), maxX);
        __m256i fx = _mm256_srli_epi32(_mm256_and_si256(laneU, fraction), 8);
        fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        int first = _mm256_extract_epi32(x0, 0), last = _mm256_extract_epi32(x0, 7);
        int base = std::min(first, last);
        __m256i left, right;
        if (base <= windowLimit && std::abs(last - first) <= 14) {
            __m256i windowBase = _mm256_set1_epi32(base);
            __m256i low = Avx2Load(texels + base), high = Avx2Load(texels + base + 8);
            left = Avx2Select(low, high, _mm256_sub_epi32(x0, windowBase));
            right = Avx2Select(low, high, _mm256_sub_epi32(x1, windowBase));
        } else {
            left = _mm256_i32gather_epi32(gatherBase, x0, 4);
            right = _mm256_i32gather_epi32(gatherBase, x1, 4);
        }
        __m256i result = Avx2Mix(left, right, fx);
        if (count - i >= 8)
            Avx2Store(samples + i, result);
        else
            Avx2StoreFirst(samples + i, result, count - i);
        laneU = _mm256_add_epi32(laneU, blockStepU);
    }
}

// Linear samples from a plan: a block whose columns lie within sixteen
// texels picks them out of the two loads of its window, others gather them.
// The plan's padding repeats the last sample, so every lane of the last
// block holds a true column.
HGE_AVX2 void Avx2SamplePlannedRow(const uint32_t* texels, int64_t readable, const CRowPlan& plan, uint32_t* samples)
{
    const int* gatherBase = reinterpret_cast<const int*>(texels);
    const auto* left = reinterpret_cast<const uint32_t*>(plan.m_Left.data());
    const auto* right = reinterpret_cast<const uint32_t*>(plan.m_Right.data());
    for (int i = 0, block = 0; i < plan.m_Count; i += 8, ++block) {
        __m256i x0 = Avx2Load(left + i), x1 = Avx2Load(right + i);
        __m256i weight = Avx2Load(plan.m_Weights.data() + i);
        int window = plan.m_Windows[size_t(block)];
        __m256i leftTexels, rightTexels;
        if (window >= 0 && window + 16 <= readable) {
            __m256i low = Avx2Load(texels + window), high = Avx2Load(texels + window + 8);
            __m256i start = _mm256_set1_epi32(window);
            leftTexels = Avx2Select(low, high, _mm256_sub_epi32(x0, start));
            rightTexels = Avx2Select(low, high, _mm256_sub_epi32(x1, start));
        } else {
            leftTexels = _mm256_i32gather_epi32(gatherBase, x0, 4);
            rightTexels = _mm256_i32gather_epi32(gatherBase, x1, 4);
        }
        __m256i result = Avx2Mix(leftTexels, rightTexels, weight);
        if (plan.m_Count - i >= 8)
            Avx2Store(samples + i, result);
        else
            Avx2StoreFirst(samples + i, result, plan.m_Count - i);
    }
}

HGE_AVX2 void Avx2MixSpans(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count)
{
    if (count < 8) {
        for (int i = 0; i < count; ++i)
            destination[i] = MixPixels(a[i], b[i], weightB);
        return;
    }
    // The destination overlaps neither source, so the last block may simply
    // be worked out again.
    const __m256i weight = _mm256_set1_epi32(int(weightB | weightB << 16));
    for (int i = 0; i + 8 <= count; i += 8)
        Avx2Store(destination + i, Avx2Mix(Avx2Load(a + i), Avx2Load(b + i), weight));
    if (count % 8) {
        const int last = count - 8;
        Avx2Store(destination + last, Avx2Mix(Avx2Load(a + last), Avx2Load(b + last), weight));
    }
}

// Eight pixels of a mixed with b, modulated unless they stay white.
template <bool White>
HGE_AVX2 inline __m256i Avx2MixModulate(const uint32_t* a, const uint32_t* b, __m256i weight, __m256i factor)
{
    __m256i mixed = Avx2Mix(Avx2Load(a), Avx2Load(b), weight);
    return White ? mixed : Avx2Modulate(mixed, factor);
}

template <bool White>
HGE_AVX2 void Avx2MixBlendBlocks(uint32_t* destination, const uint32_t* a, const uint32_t* b, __m256i weight,
                                 __m256i factor, int count)
{
    const int last = count - 8;
    __m256i lastBlock = count % 8
        ? Avx2Blend(Avx2MixModulate<White>(a + last, b + last, weight, factor), Avx2Load(destination + last))
        : __m256i{};
    for (int i = 0; i + 8 <= count; i += 8) {
        __m256i pixels = Avx2MixModulate<White>(a + i, b + i, weight, factor);
        if (_mm256_testz_si256(pixels, pixels))
            continue; // all transparent
        Avx2Store(destination + i, Avx2BlendUnlessOpaque(pixels, Avx2Load(destination + i)));
    }
    if (count % 8)
        Avx2Store(destination + last, lastBlock);
}

HGE_AVX2 void Avx2MixBlendSpan(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB,
                               int count, uint32_t color)
{
    if (count < 8) {
        PlainSpanKernels().m_MixBlend(destination, a, b, weightB, count, color);
        return;
    }
    const __m256i weight = _mm256_set1_epi32(int(weightB | weightB << 16));
    const __m256i factor = _mm256_set1_epi32(int(color));
    if (color == 0xFFFFFFFFu)
        Avx2MixBlendBlocks<true>(destination, a, b, weight, factor, count);
    else
        Avx2MixBlendBlocks<false>(destination, a, b, weight, factor, count);
}

// Coordinates, clamping and addresses eight lanes at a time, the texels by
// gathers. Every lane's address is clamped into the texel rectangle, also
// for lanes past the end of the span, so no gather reads outside the texture.
HGE_AVX2 void Avx2SampleSpan(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU, int64_t stepV,
                             int count, uint32_t* samples)
{
    if (!FitsLanes(u, stepU, count) || !FitsLanes(v, stepV, count)) {
        PlainSpanKernels().m_Sample(source, u, v, stepU, stepV, count, samples);
        return;
    }
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i laneU = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)),
                                     _mm256_mullo_epi32(laneIndex, _mm256_set1_epi32(int32_t(stepU))));
    __m256i laneV = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)),
                                     _mm256_mullo_epi32(laneIndex, _mm256_set1_epi32(int32_t(stepV))));
    const __m256i blockStepU = _mm256_set1_epi32(int32_t(stepU * 8));
    const __m256i blockStepV = _mm256_set1_epi32(int32_t(stepV * 8));
    const __m256i minX = _mm256_set1_epi32(source.m_MinX), maxX = _mm256_set1_epi32(source.m_MaxX);
    const __m256i minY = _mm256_set1_epi32(source.m_MinY), maxY = _mm256_set1_epi32(source.m_MaxY);
    const __m256i stride = _mm256_set1_epi32(source.m_Stride), one = _mm256_set1_epi32(1);
    const __m256i fraction = _mm256_set1_epi32(0xFF00);
    const int* pixels = reinterpret_cast<const int*>(source.m_Pixels);
    for (int i = 0; i < count; i += 8) {
        __m256i x0 = _mm256_srai_epi32(laneU, 16), y0 = _mm256_srai_epi32(laneV, 16);
        __m256i x1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(x0, one), minX), maxX);
        __m256i y1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y0, one), minY), maxY);
        x0 = _mm256_min_epi32(_mm256_max_epi32(x0, minX), maxX);
        y0 = _mm256_min_epi32(_mm256_max_epi32(y0, minY), maxY);
        __m256i top = _mm256_mullo_epi32(y0, stride), bottom = _mm256_mullo_epi32(y1, stride);
        __m256i topLeft = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(top, x0), 4);
        __m256i topRight = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(top, x1), 4);
        __m256i bottomLeft = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(bottom, x0), 4);
        __m256i bottomRight = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(bottom, x1), 4);
        // The top eight bits of each fraction, in both 16-bit halves.
        __m256i fx = _mm256_srli_epi32(_mm256_and_si256(laneU, fraction), 8);
        __m256i fy = _mm256_srli_epi32(_mm256_and_si256(laneV, fraction), 8);
        fx = _mm256_or_si256(fx, _mm256_slli_epi32(fx, 16));
        fy = _mm256_or_si256(fy, _mm256_slli_epi32(fy, 16));
        __m256i result = Avx2Mix(Avx2Mix(topLeft, topRight, fx), Avx2Mix(bottomLeft, bottomRight, fx), fy);
        if (count - i >= 8)
            Avx2Store(samples + i, result);
        else
            Avx2StoreFirst(samples + i, result, count - i);
        laneU = _mm256_add_epi32(laneU, blockStepU);
        laneV = _mm256_add_epi32(laneV, blockStepV);
    }
}

constexpr CSpanKernels Avx2Kernels{"avx2",
                                   Avx2BlendSpan,
                                   Avx2ModulateBlendSpan,
                                   Avx2BlendColorSpan,
                                   Avx2SampleSpan,
                                   Avx2SampleTexelRow,
                                   Avx2SamplePlannedRow,
                                   Avx2MixSpans,
                                   Avx2MixBlendSpan};

} // namespace

const CSpanKernels* Avx2SpanKernels()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &Avx2Kernels : nullptr;
}

} // namespace hgecore

#else

namespace hgecore {

const CSpanKernels* Avx2SpanKernels()
{
    return nullptr;
}

} // namespace hgecore

#endif
