#pragma once
// Textures of the engine: premultiplied ARGB32 pixels kept by handle.
//
// A texture's allocated size equals its image size (the software renderer
// needs no power-of-two padding), so the row pitch of a locked texture is
// its width. Locking hands out a straight-alpha copy of the pixels, which is
// converted back to premultiplied form at unlock.
//
// A file's pixels are decoded when they are first needed (drawn or locked),
// not when the file is loaded: loading reads the image's header for its
// size, so a scene that loads every picture it may show at start-up decodes
// only those it draws. A file whose header reads but whose pixels then do
// not decode is a transparent texture of that size.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hge/hge.h"
#include "platform/hge/largepages.h"

namespace hgecore {

// A number never given before in this process: the generation of a texture's
// pixels.
uint64_t NewTextureGeneration();

// Columns [m_Begin, m_End) of one texture row.
struct CTexelRun {
    int m_Begin, m_End;
};

struct CTexture {
    // Opaque runs shorter than this are not worth a copy of their own.
    static constexpr int MinimumOpaqueRun = 8;

    int m_Width = 0;
    int m_Height = 0;
    LargePageVector<uint32_t> m_Pixels; // premultiplied, row-major
    // Not empty while the pixels are still to be decoded from this file.
    std::string m_PendingFile;
    // Its format, as its header was read ("png", "jpeg", ...): the decode
    // looks for no handler by content again.
    std::string m_PendingFormat;
    // Changes whenever the pixels do (UpdateOpaque): what the renderer's kept
    // samples of stretched pictures are keyed by.
    uint64_t m_Generation = NewTextureGeneration();
    bool m_Opaque = false;          // every alpha is 255: unscaled white copies become plain copies
    // The runs of at least MinimumOpaqueRun opaque texels, row by row, left to
    // right: row y's are m_OpaqueRuns[m_RowRuns[y]] up to m_OpaqueRuns[m_RowRuns[y + 1]].
    // An unscaled white copy copies them whole and blends only the texels between.
    std::vector<CTexelRun> m_OpaqueRuns;
    std::vector<uint32_t> m_RowRuns; // m_Height + 1 entries

    // While locked: the straight-alpha pixels handed out and the locked rectangle.
    std::vector<uint32_t> m_LockedPixels;
    bool m_Locked = false;
    bool m_LockedReadOnly = true;
    int m_LockLeft = 0, m_LockTop = 0, m_LockWidth = 0, m_LockHeight = 0;

    // Recomputes m_Opaque and the opaque runs from the pixels, drops the
    // columns and takes a new generation; called whenever the pixels change.
    void UpdateOpaque();

    // The texels column by column (column x's m_Height texels start at
    // x * m_Height): what a quad turned a quarter reads along its pixel rows.
    // Built on first use and kept until the pixels change.
    const uint32_t* Columns() const;
    // Lays out up to rows more rows of the columns, from where the layout
    // is, so that they can be built a part at a time; true once whole.
    bool LayOutColumns(int rows) const;

private:
    mutable LargePageVector<uint32_t> m_Columns;
    mutable int m_ColumnRows = 0; // the rows laid out in m_Columns
};

// Decodes a texture's pending file into its pixels (transparent ones when the
// file does not decode to its size) and clears m_PendingFile. A PNG file is
// decoded by libpng (pngfile.h), as a decode ahead decodes it; other formats
// through Qt's image reader.
void DecodeTextureFile(CTexture& texture);

// Where a texture's decode ahead is.
enum class DecodeAheadState { None, Queued, Decoding, Decoded };

class CDecodeAhead;

class CTextureTable {
public:
    // The largest side and area of a texture.
    static constexpr int MaximumSide = 16384;
    static constexpr int64_t MaximumArea = int64_t(1) << 26;

    // Decodes a PNG, BMP or JPEG file at a resolved path; 0 when it cannot.
    HTEXTURE Load(const std::string& utf8Path);
    HTEXTURE Create(int width, int height);
    void Free(HTEXTURE texture);
    void Clear();

    // Null for an unknown handle. Find has the pixels decoded; Peek gives the
    // size and leaves them as they are.
    const CTexture* Find(HTEXTURE texture);
    const CTexture* Peek(HTEXTURE texture) const;

    DWORD* Lock(HTEXTURE texture, bool readOnly, int left, int top, int width, int height);
    void Unlock(HTEXTURE texture);

    CTextureTable();
    // With at most aheadRowsAStep rows decoded ahead a step: what a test
    // takes to see a decode ahead in progress.
    explicit CTextureTable(int aheadRowsAStep);
    CTextureTable(const CTextureTable&) = delete;
    CTextureTable& operator=(const CTextureTable&) = delete;
    ~CTextureTable();

    // Has a texture's pending pixels decoded ahead (and its columns laid out
    // for quarter-turned draws), a step at a time whenever the event loop
    // has nothing else to do (decodeahead.h), so that its first use need not
    // decode them all: that use takes them when they are finished, and
    // otherwise finishes their decode or decodes them itself. Only PNG files
    // are decoded ahead (a step decodes a few of their rows); nothing for a
    // texture of another format, nor for a decoded one.
    void DecodeAhead(HTEXTURE texture);
    DecodeAheadState GetAheadState(HTEXTURE texture) const;
    // True while the texture's pixels decoded ahead wait for its first use.
    bool DecodedAhead(HTEXTURE texture) const { return GetAheadState(texture) == DecodeAheadState::Decoded; }
    // True from DecodeAhead until the texture's first use.
    bool IsDecodingAhead(HTEXTURE texture) const { return GetAheadState(texture) != DecodeAheadState::None; }

private:
    HTEXTURE Insert(CTexture texture);
    // Decodes a pending texture's pixels (transparent ones when the file does
    // not decode to its size), or takes those decoded ahead.
    void DecodePending(HTEXTURE handle, CTexture& texture);

    std::map<HTEXTURE, CTexture> m_Textures;
    int m_AheadRowsAStep;
    std::unique_ptr<CDecodeAhead> m_Ahead; // made with the first decode ahead
    HTEXTURE m_NextHandle = 1; // handles are never reused
};

} // namespace hgecore
