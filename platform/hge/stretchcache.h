#pragma once
// The bilinear samples of stretched pictures, kept between frames.
//
// A quad drawn scaled with one colour, axis-aligned (a background, a panel,
// a scaled card) or turned a quarter (the cards of the hands at the sides),
// costs two texel rows' (or columns') samples and their mix per pixel row,
// every frame, although a scene at rest draws it at the same place from the
// same texels each time, and a hand shows one card back many times. The
// renderer keeps the mixed samples of such a quad (before its colour and the
// blend) with the exact geometry they were taken for, and a later quad with
// the same texture contents, corners and texel coordinates in a frame of the
// same size only blends them: the same pixels, since the fused mix-and-blend
// loops give exactly what a mix followed by the blend gives.
//
// An upright rectangle's samples do not depend on where it lies by whole
// pixels: its corners are kept relative to a whole-pixel origin, so one
// moved (a card flying, the same card back dealt many times) reuses the
// samples of another at the same size and sub-pixel phase. Only samples
// taken of a rectangle wholly inside the frame serve elsewhere, and not where
// the frame's left edge cuts it (its rows' samples are stepped from there);
// those of one cut by the frame's edge serve at their own place alone.
//
// Entries name their texture by its generation, which changes whenever its
// pixels do; a frame of another size drops them all; an entry that a frame
// did not use is dropped when that frame ends; the samples kept stay within
// a budget.
//
// UI thread only (with the renderer that owns it).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hge/hge.h"
#include "platform/hge/largepages.h"

namespace hgecore {

class CStretchCache {
public:
    // What the samples were taken for.
    struct CKey {
        uint64_t m_Generation = 0; // the texture's pixels
        int m_FrameWidth = 0, m_FrameHeight = 0;
        int m_First = 0, m_Count = 0; // the corners of the polygon drawn
        // x, y (less the origin), tx, ty of the quad's four vertices
        double m_Corners[16] = {};
        bool operator==(const CKey& other) const;
    };
    // Rows [m_FirstRow, m_FirstRow + row count): row r's m_Counts[r] samples
    // start at m_Offsets[r] in m_Samples and go to the frame from column
    // m_Columns[r]; those from m_OpaqueBegin[r] to m_OpaqueEnd[r] (counted
    // within the row) are opaque, the row's longest run of them.
    struct CEntry {
        CKey m_Key;
        int m_OriginX = 0, m_OriginY = 0; // where the samples were taken (the key's origin)
        bool m_Whole = false;             // the rectangle lay wholly inside the frame
        int m_FirstRow = 0;
        std::vector<int32_t> m_Columns, m_Counts;
        std::vector<size_t> m_Offsets;
        std::vector<int32_t> m_OpaqueBegin, m_OpaqueEnd;
        LargePageVector<uint32_t> m_Samples;
        uint64_t m_LastFrame = 0;

        // Appends row y's samples (count from column) and notes its longest
        // run of opaque ones.
        void AddRow(int y, int column, const uint32_t* samples, int count);
    };

    // The key of a quad whose screen corners are taken relative to the
    // whole-pixel origin (originX, originY): (0, 0) where the samples depend
    // on the absolute place.
    static CKey MakeKey(uint64_t generation, int frameWidth, int frameHeight, const hgeQuad& quad, int first,
                        int count, int originX, int originY);

    // The entry for key whose samples serve at origin (originX, originY),
    // marked used in this frame; null when there is none. Samples taken
    // elsewhere serve only where movable (whole ones).
    const CEntry* Find(const CKey& key, int originX, int originY, bool movable);
    // A new entry to fill for key at the origin, or null when its samples
    // (about pixels of them) would not fit the budget.
    CEntry* Add(const CKey& key, int originX, int originY, bool whole, size_t pixels);
    // The samples of the entry just filled count against the budget.
    void Filled(const CEntry& entry);
    // A frame ends: entries it did not use are dropped.
    void EndFrame();
    void Clear();
    // The most samples kept at once.
    void SetBudget(size_t pixels) { m_Budget = pixels; }
    size_t GetEntryCount() const { return m_Entries.size(); }
    // How many entries were ever added (samples taken to keep).
    size_t GetAddedCount() const { return m_Added; }

private:
    std::vector<std::unique_ptr<CEntry>> m_Entries;
    uint64_t m_Frame = 1;
    size_t m_Kept = 0; // samples kept
    size_t m_Budget = 0;
    size_t m_Added = 0;
};

} // namespace hgecore
