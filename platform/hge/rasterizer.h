#pragma once
// The software renderer: draws textured quads and one-pixel lines into a
// premultiplied ARGB32 frame.
//
// Coverage: a pixel is drawn when its centre lies inside the quad (left and
// top edges inclusive, right and bottom exclusive), so quads that share an
// edge never draw a pixel twice. Sampling: an axis-aligned quad whose texels
// map 1:1 onto pixels (also mirrored) copies texels exactly; any other quad
// samples bilinearly, clamped to the texel rectangle it shows so that
// neighbouring cells of a sheet never bleed in.
//
// No Qt here: the frame is a plain pixel vector the engine hands to its
// widget or saves.

#include <cstdint>
#include <vector>

#include "platform/hge/hge.h"
#include "platform/hge/pixelspans.h"
#include "platform/hge/stretchcache.h"
#include "platform/hge/texture.h"

namespace hgecore {

class CRasterizer {
public:
    // Resizes the frame; all of it becomes opaque black, and the kept samples
    // of stretched pictures are dropped.
    void Resize(int width, int height);
    // A frame is finished: kept samples it did not use are dropped.
    void EndFrame();
    size_t GetKeptStretchCount() const { return m_StretchCache.GetEntryCount(); }
    // How many times samples of a stretched picture were taken to keep.
    size_t GetTakenStretchCount() const { return m_StretchCache.GetAddedCount(); }
    // How many pixels of kept samples were left undrawn under the next picture's (see BeginBatch).
    size_t GetCoveredPixelCount() const { return m_CoveredPixels; }

    // Draws only pixels [left, right) x [top, bottom) (within the frame) until
    // the clip is cleared: the same pixels there as drawing unclipped. While
    // clipped, no samples of stretched pictures are taken to keep (those
    // kept are still used), and a frame drawn clipped does not end with
    // EndFrame, so what is kept stays for the next whole frame.
    void SetClip(int left, int top, int right, int bottom);
    void ClearClip() { SetClip(0, 0, m_Width, m_Height); }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Within a batch the pixels are not all drawn yet: read them after it.
    const uint32_t* GetPixels() const { return m_Frame.data(); }
    uint32_t* GetPixels()
    {
        FlushPending();
        return m_Frame.data();
    }

    // A batch of quads and lines drawn one after another, as a scene is: a
    // stretched picture drawn from kept samples waits for the next one, and
    // where that one is also drawn from kept samples in white, the columns
    // its opaque samples cover are not drawn twice. The pixels are those of
    // drawing each at once; the batch's end draws what waits.
    void BeginBatch();
    void EndBatch();

    // A quad with its vertex colours (straight ARGB) multiplied into the
    // texels; a null texture draws the colours alone.
    void DrawQuad(const hgeQuad& quad, const CTexture* texture);
    // From the pixel holding (x1, y1) towards the one holding (x2, y2), which is
    // left out so that joined lines do not blend their joints twice.
    void DrawLine(float x1, float y1, float x2, float y2, uint32_t straightColor);

    // The span loops to draw with (the fastest this processor runs unless
    // set), and whether to take the shortcuts: unscaled white copies copy a
    // texture's opaque runs whole, axis-aligned quads share the horizontal
    // samples of a texel row between pixel rows and the places of the samples
    // along them, and quads turned a quarter read texel columns as rows. The
    // plain loops without shortcuts are the reference the others are tested
    // against.
    // Quads of one colour drawn scaled, axis-aligned or turned a quarter,
    // also keep their samples between frames (stretchcache.h). Either call
    // drops what is kept.
    void SetSpanKernels(const CSpanKernels& kernels);
    void SetShortcuts(bool enabled);

private:
    bool DrawUnscaledCopy(const hgeQuad& quad, const CTexture* texture, uint32_t color);
    void DrawMappedPolygon(const hgeQuad& quad, const CTexture* texture, int first, int count);
    // Kept samples of a stretched picture to draw, colour-modulated and
    // moved by whole pixels.
    struct CKeptDrawing {
        const CStretchCache::CEntry* m_Entry = nullptr;
        uint32_t m_Color = 0;
        int m_MoveX = 0, m_MoveY = 0;
    };
    // Blends the kept samples as DrawAxisAlignedRow would draw them; not
    // where the opaque samples of cover (drawn next, in white) will lie.
    void DrawKeptStretch(const CKeptDrawing& drawing, const CKeptDrawing* cover);
    // Columns [first, end) of one row of the kept samples, column the row's first.
    void DrawKeptSpan(const CStretchCache::CEntry& entry, size_t row, int y, int column, int first, int end,
                      uint32_t color);
    // Draws the kept samples, in a batch after the picture that waits.
    void DrawKept(const CKeptDrawing& drawing);
    // Draws the picture that waits, if any: before any other pixel is drawn.
    void FlushPending();
    // count texels of the texture's row from firstTexel over destination:
    // opaque runs copied, the texels between blended.
    void CopyRowWithRuns(uint32_t* destination, const CTexture& texture, int row, int firstTexel, int count);
    // CSpanKernels::m_SampleRow: a mix of neighbouring texels (or a copy of
    // them) where the samples step one texel per pixel, else the samples of
    // the row plan, which rows that sample at the same places share.
    void SampleTexelRow(const CSampleSource& source, int row, int64_t u, int64_t stepU, int count, uint32_t* samples);
    // The bilinear samples of one pixel row of an axis-aligned quad (texel
    // row fixed along the span): the mix of two texel rows' horizontal
    // samples, which are kept, since the next pixel row mostly needs one or
    // both of them again. The same pixels as CSpanKernels::m_Sample.
    const uint32_t* SampleAxisAlignedRow(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU, int count);
    // What SampleAxisAlignedRow mixes: the kept horizontal samples of the
    // texel rows above and below the pixel row, and the weight of the lower
    // one (0: the upper row's samples are the row's samples).
    struct CTexelRowPair {
        const uint32_t* m_Top;
        const uint32_t* m_Bottom;
        uint32_t m_Weight;
    };
    CTexelRowPair AxisAlignedTexelRows(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU, int count);
    // SampleAxisAlignedRow's samples, colour-modulated, over count pixels from
    // destination: the vertical mix fused with the blend. Only the drawn
    // pixels after the first skip are drawn (a clip).
    void DrawAxisAlignedRow(uint32_t* destination, const CSampleSource& source, int64_t u, int64_t v, int64_t stepU,
                            int count, uint32_t color, int skip, int drawn);
    bool IsClipped() const
    {
        return m_ClipLeft > 0 || m_ClipTop > 0 || m_ClipRight < m_Width || m_ClipBottom < m_Height;
    }
    // The bilinear samples of one pixel row of a quad turned a quarter (texel
    // column fixed along the span): the two texel columns around u mixed
    // first, then sampled along the mix, as CSpanKernels::m_Sample mixes
    // horizontally first. The same pixels as m_Sample with stepU 0.
    const uint32_t* SampleQuarterTurnedRow(const CTexture& texture, const CSampleSource& source, int64_t u,
                                           int64_t v, int64_t stepV, int count);

    int m_Width = 0;
    int m_Height = 0;
    int m_ClipLeft = 0, m_ClipTop = 0, m_ClipRight = 0, m_ClipBottom = 0; // within the frame
    LargePageVector<uint32_t> m_Frame;
    std::vector<uint32_t> m_Row; // one row of samples or mirrored texels, m_Width long
    std::vector<uint32_t> m_Column; // two texel columns mixed, as long as the texture is high

    // Horizontal samples of a texel row, for SampleAxisAlignedRow; valid for
    // the quad being drawn only (m_TexelRow -1 otherwise).
    struct CTexelRowSamples {
        int m_TexelRow = -1;
        int64_t m_U = 0;
        int m_Count = 0;
        std::vector<uint32_t> m_Samples; // m_Width long
    };
    CTexelRowSamples m_TexelRows[2];
    CRowPlan m_RowPlan; // of the last row sampled by SampleTexelRow
    CStretchCache m_StretchCache;

    const CSpanKernels* m_Kernels = &FastestSpanKernels();
    bool m_Shortcuts = true;
    bool m_Batching = false;
    CKeptDrawing m_Pending; // in a batch: the kept samples that wait for the next picture
    size_t m_CoveredPixels = 0;
};

} // namespace hgecore
