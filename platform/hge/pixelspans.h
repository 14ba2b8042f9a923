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
    // destination[i] = MixPixels(a[i], b[i], weightB): the vertical half.
    void (*m_Mix)(uint32_t* destination, const uint32_t* a, const uint32_t* b, uint32_t weightB, int count);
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

} // namespace hgecore
