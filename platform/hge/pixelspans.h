#pragma once
// The renderer's inner loops over a span of pixels in one row, in several
// versions: plain C++ (the reference, and the fallback on any processor),
// SSE2 and AVX2. Every version gives exactly the pixels of the plain one
// (pixels.h's arithmetic, done eight channels or more at a time), so the
// frame does not depend on the processor it was drawn on.
//
// All pixels are premultiplied 0xAARRGGBB; a colour factor is premultiplied
// too. Destination and source spans may not overlap.

#include <cstdint>
#include <vector>

namespace hgecore {

// The texture a bilinear span samples, and the inclusive texel rectangle the
// samples are clamped to (inside the texture).
struct CSampleSource {
    const uint32_t* m_Pixels;
    int m_Stride; // texels per row
    int m_Rows;   // rows of the texture: m_Pixels holds m_Stride * m_Rows texels
    int m_MinX, m_MaxX, m_MinY, m_MaxY;
};

// Where the samples u + i * stepU (i < count) along a texel row take their
// texels, as CSpanKernels::m_SampleRow takes them: the columns left and right
// of each sample, clamped into the rectangle's columns, and the weight of the
// right one. Worked out once for every row that samples at the same places
// (the rows of an axis-aligned quad).
struct CRowPlan {
    // What the plan was made for (m_Count 0: nothing yet).
    int64_t m_U = 0, m_StepU = 0;
    int m_Count = 0, m_MinX = 0, m_MaxX = 0;
    // m_Count entries rounded up to a whole block of sixteen, the padding
    // repeating the last sample.
    std::vector<int32_t> m_Left, m_Right;
    std::vector<uint32_t> m_Weights; // weight | weight << 16, weight 0..255
    // Per block of eight: its lowest column when every column of the block
    // lies within the sixteen texels from there, else -1.
    std::vector<int32_t> m_Windows;
    // The same per block of sixteen, within the thirty-two texels from there.
    std::vector<int32_t> m_WideWindows;

    bool IsFor(const CSampleSource& source, int64_t u, int64_t stepU, int count) const
    {
        return m_Count == count && count > 0 && m_U == u && m_StepU == stepU && m_MinX == source.m_MinX
            && m_MaxX == source.m_MaxX;
    }
};

// Makes plan the plan of the samples u + i * stepU, i < count, of source's rows.
void PlanRow(const CSampleSource& source, int64_t u, int64_t stepU, int count, CRowPlan& plan);

struct CSpanKernels {
    const char* m_Name;
    // destination[i] = source[i] over destination[i].
    void (*m_Blend)(uint32_t* destination, const uint32_t* source, int count);
    // destination[i] = ModulatePixel(source[i], color) over destination[i].
    void (*m_ModulateBlend)(uint32_t* destination, const uint32_t* source, int count, uint32_t color);
    // destination[i] = color over destination[i].
    void (*m_BlendColor)(uint32_t* destination, int count, uint32_t color);
    // samples[i] = the bilinear sample at (u + i * stepU, v + i * stepV): 16.16
    // fixed-point texel coordinates already shifted by half a texel, so that
    // integral values hit texel centres. Coordinates stay within 2^47.
    void (*m_Sample)(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU, int64_t stepV, int count,
                     uint32_t* samples);
    // samples[i] = the linear sample of texel row row (inside the rectangle) at
    // u + i * stepU, as m_Sample: the horizontal half of a bilinear sample.
    void (*m_SampleRow)(const CSampleSource& source, int row, int64_t u, int64_t stepU, int count, uint32_t* samples);
    // The samples m_SampleRow gives, from a plan: samples[i] mixes texels
    // plan.m_Left[i] and plan.m_Right[i] of texels, a row with readable texels
    // from its start (its own and those of the rows below it).
    void (*m_SamplePlannedRow)(const uint32_t* texels, int64_t readable, const CRowPlan& plan, uint32_t* samples);
    // destination[i] = MixPixels(a[i], b[i], weightB): the vertical half.
    void (*m_Mix)(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count);
    // m_Mix, then m_ModulateBlend of the mixed pixels (m_Blend where color is
    // white) in one pass: destination[i] = ModulatePixel(MixPixels(a[i], b[i],
    // weightB), color) over destination[i]. The rows of an axis-aligned quad.
    void (*m_MixBlend)(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count,
                       uint32_t color);
};

// The plain C++ versions.
const CSpanKernels& PlainSpanKernels();
// The fastest versions this processor runs, chosen once.
const CSpanKernels& FastestSpanKernels();
// Every version this processor runs, the plain one first.
std::vector<const CSpanKernels*> AvailableSpanKernels();

// The versions for x86-64, null where the processor lacks the instructions
// (or the build is for another processor).
const CSpanKernels* Sse2SpanKernels();
const CSpanKernels* Avx2SpanKernels();
const CSpanKernels* Avx512SpanKernels();

} // namespace hgecore
