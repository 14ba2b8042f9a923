// AVX-512 versions of the span loops (pixelspans.h), sixteen pixels at a
// time; the loops the renderer spends most of a frame in (blends, mixes and
// planned texel-row samples). The general bilinear sample and the unplanned
// texel-row sample are the AVX2 versions.
//
// The arithmetic is the AVX2 versions' (pixelspans_avx2.cpp) on 512-bit
// registers: each channel in the low byte of a 16-bit lane, so the results are
// exactly the plain code's. A span's last partial block is loaded and stored
// under a lane mask.
//
// The functions carry a target attribute and run only after the processor
// reported AVX-512 F and BW (and AVX2); the file is compiled for the baseline
// processor.

#include "platform/hge/pixelspans.h"

#if defined(__x86_64__)

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start their results from a self-initialised
// "undefined" register, which its flow analysis reports once inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>

#include "platform/hge/pixels.h"

namespace hgecore {

namespace {

#define HGE_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))

HGE_AVX512 inline __m512i Avx512Multiply(__m512i x, __m512i factor)
{
    const __m512i mask = _mm512_set1_epi32(0x00FF00FF), round = _mm512_set1_epi16(0x80);
    __m512i low = _mm512_mullo_epi16(_mm512_and_si512(x, mask), factor);
    low = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(low, _mm512_srli_epi16(low, 8)), round), 8);
    __m512i high = _mm512_mullo_epi16(_mm512_srli_epi16(x, 8), factor);
    high = _mm512_add_epi16(_mm512_add_epi16(high, _mm512_srli_epi16(high, 8)), round);
    return _mm512_or_si512(low, _mm512_andnot_si512(mask, high));
}

HGE_AVX512 inline __m512i Avx512Blend(__m512i source, __m512i destination)
{
    __m512i inverse = _mm512_sub_epi32(_mm512_set1_epi32(255), _mm512_srli_epi32(source, 24));
    inverse = _mm512_or_si512(inverse, _mm512_slli_epi32(inverse, 16));
    return _mm512_add_epi32(source, Avx512Multiply(destination, inverse));
}

HGE_AVX512 inline __m512i Avx512Modulate(__m512i x, __m512i factor)
{
    const __m512i mask = _mm512_set1_epi32(0x00FF00FF), round = _mm512_set1_epi16(0x80);
    __m512i low =
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(x, mask), _mm512_and_si512(factor, mask)), round);
    low = _mm512_srli_epi16(_mm512_add_epi16(low, _mm512_srli_epi16(low, 8)), 8);
    __m512i high =
        _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(x, 8), _mm512_srli_epi16(factor, 8)), round);
    high = _mm512_add_epi16(high, _mm512_srli_epi16(high, 8));
    return _mm512_or_si512(low, _mm512_andnot_si512(mask, high));
}

HGE_AVX512 inline __m512i Avx512Mix(__m512i a, __m512i b, __m512i weightB)
{
    const __m512i mask = _mm512_set1_epi32(0x00FF00FF);
    __m512i weightA = _mm512_sub_epi16(_mm512_set1_epi16(256), weightB);
    __m512i low = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(a, mask), weightA),
                                   _mm512_mullo_epi16(_mm512_and_si512(b, mask), weightB));
    __m512i high = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(a, 8), weightA),
                                    _mm512_mullo_epi16(_mm512_srli_epi16(b, 8), weightB));
    return _mm512_or_si512(_mm512_srli_epi16(low, 8), _mm512_andnot_si512(mask, high));
}

// The lanes of a block of sixteen that hold pixels of a span with left pixels to go.
HGE_AVX512 inline __mmask16 Avx512Lanes(int left)
{
    return left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
}

HGE_AVX512 inline __m512i Avx512Load(const uint32_t* p, __mmask16 lanes)
{
    return _mm512_maskz_loadu_epi32(lanes, p);
}

HGE_AVX512 inline void Avx512Store(uint32_t* p, __m512i pixels, __mmask16 lanes)
{
    _mm512_mask_storeu_epi32(p, lanes, pixels);
}

// pixels over the lanes of destination. Transparent pixels leave the
// destination as it is; where all the lanes are opaque they replace it
// without arithmetic.
HGE_AVX512 inline void Avx512BlendStore(uint32_t* destination, __m512i pixels, __mmask16 lanes)
{
    const __m512i alphaMask = _mm512_set1_epi32(int(0xFF000000u));
    __mmask16 visible = _mm512_test_epi32_mask(pixels, pixels) & lanes;
    if (visible == 0)
        return;
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(pixels, alphaMask), alphaMask) == lanes) {
        Avx512Store(destination, pixels, lanes);
        return;
    }
    Avx512Store(destination, Avx512Blend(pixels, Avx512Load(destination, lanes)), visible);
}

HGE_AVX512 void Avx512BlendSpan(uint32_t* destination, const uint32_t* source, int count)
{
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = Avx512Lanes(count - i);
        Avx512BlendStore(destination + i, Avx512Load(source + i, lanes), lanes);
    }
}

HGE_AVX512 void Avx512ModulateBlendSpan(uint32_t* destination, const uint32_t* source, int count, uint32_t color)
{
    const __m512i factor = _mm512_set1_epi32(int(color));
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = Avx512Lanes(count - i);
        __m512i pixels = Avx512Modulate(Avx512Load(source + i, lanes), factor);
        Avx512Store(destination + i, Avx512Blend(pixels, Avx512Load(destination + i, lanes)), lanes);
    }
}

HGE_AVX512 void Avx512BlendColorSpan(uint32_t* destination, int count, uint32_t color)
{
    if ((color >> 24) == 255) {
        std::fill(destination, destination + count, color);
        return;
    }
    if (color == 0)
        return;
    const __m512i source = _mm512_set1_epi32(int(color));
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = Avx512Lanes(count - i);
        Avx512Store(destination + i, Avx512Blend(source, Avx512Load(destination + i, lanes)), lanes);
    }
}

HGE_AVX512 void Avx512MixSpans(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB,
                               int count)
{
    const __m512i weight = _mm512_set1_epi32(int(weightB | weightB << 16));
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = Avx512Lanes(count - i);
        Avx512Store(destination + i, Avx512Mix(Avx512Load(a + i, lanes), Avx512Load(b + i, lanes), weight), lanes);
    }
}

HGE_AVX512 void Avx512MixBlendSpan(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB,
                                   int count, uint32_t color)
{
    const __m512i weight = _mm512_set1_epi32(int(weightB | weightB << 16));
    const __m512i factor = _mm512_set1_epi32(int(color));
    const bool white = color == 0xFFFFFFFFu;
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = Avx512Lanes(count - i);
        __m512i pixels = Avx512Mix(Avx512Load(a + i, lanes), Avx512Load(b + i, lanes), weight);
        if (!white)
            pixels = Avx512Modulate(pixels, factor);
        Avx512BlendStore(destination + i, pixels, lanes);
    }
}

// Linear samples from a plan: a block of sixteen whose columns lie within
// thirty-two texels picks them out of the two loads of its window with one
// two-register permute each, others gather them. The plan's padding repeats
// the last sample, so every lane of the last block holds a true column.
HGE_AVX512 void Avx512SamplePlannedRow(const uint32_t* texels, int64_t readable, const CRowPlan& plan,
                                       uint32_t* samples)
{
    const auto* left = reinterpret_cast<const uint32_t*>(plan.m_Left.data());
    const auto* right = reinterpret_cast<const uint32_t*>(plan.m_Right.data());
    for (int i = 0, block = 0; i < plan.m_Count; i += 16, ++block) {
        __m512i x0 = _mm512_loadu_si512(left + i), x1 = _mm512_loadu_si512(right + i);
        __m512i weight = _mm512_loadu_si512(plan.m_Weights.data() + i);
        int window = plan.m_WideWindows[size_t(block)];
        __m512i leftTexels, rightTexels;
        if (window >= 0 && window + 32 <= readable) {
            __m512i low = _mm512_loadu_si512(texels + window), high = _mm512_loadu_si512(texels + window + 16);
            __m512i start = _mm512_set1_epi32(window);
            leftTexels = _mm512_permutex2var_epi32(low, _mm512_sub_epi32(x0, start), high);
            rightTexels = _mm512_permutex2var_epi32(low, _mm512_sub_epi32(x1, start), high);
        } else {
            leftTexels = _mm512_i32gather_epi32(x0, texels, 4);
            rightTexels = _mm512_i32gather_epi32(x1, texels, 4);
        }
        Avx512Store(samples + i, Avx512Mix(leftTexels, rightTexels, weight), Avx512Lanes(plan.m_Count - i));
    }
}

} // namespace

const CSpanKernels* Avx512SpanKernels()
{
    static const CSpanKernels* kernels = []() -> const CSpanKernels* {
        const CSpanKernels* avx2 = Avx2SpanKernels();
        if (!avx2 || !__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw"))
            return nullptr;
        static CSpanKernels avx512 = *avx2;
        avx512.m_Name = "avx512";
        avx512.m_Blend = Avx512BlendSpan;
        avx512.m_ModulateBlend = Avx512ModulateBlendSpan;
        avx512.m_BlendColor = Avx512BlendColorSpan;
        avx512.m_SamplePlannedRow = Avx512SamplePlannedRow;
        avx512.m_Mix = Avx512MixSpans;
        avx512.m_MixBlend = Avx512MixBlendSpan;
        return &avx512;
    }();
    return kernels;
}

} // namespace hgecore

#else

namespace hgecore {

const CSpanKernels* Avx512SpanKernels()
{
    return nullptr;
}

} // namespace hgecore

#endif
