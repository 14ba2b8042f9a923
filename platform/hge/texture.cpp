/*
 * Holds the engine's textures by handle in a map and decodes image files lazily. Load reads only
 * the header when it gives a size and records file and format as pending; Find, Lock and
 * DecodePending later turn a pending texture into premultiplied pixels, either by taking a copy
 * finished by the decode-ahead queue or by decoding on the spot through libpng or QImageReader.
 * Each change of pixels goes through UpdateOpaque, which takes a new generation, rebuilds the
 * opaque-run index and invalidates the column layout. Lock hands out a straight-alpha copy and
 * Unlock writes back only the locked rectangle.
 */
#include "platform/hge/texture.h"

#include <QImage>
#include <QImageReader>
#include <QRgb>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/core/qtstrings.h"
#include "platform/hge/decodeahead.h"
#include "platform/hge/pixels.h"
#include "platform/hge/pngfile.h"

namespace hgecore {

namespace {

// A PNG file's pixels are decoded by libpng (pngfile.h), ahead of their
// first use too.
bool IsPng(const CTexture& texture)
{
    // The format string recorded by Load; any other string takes the Qt reader path.
    return texture.m_PendingFormat == "png";
}

// Decodes a pending texture of another format into its pixels (premultiplied,
// the texture's size) with Qt's image reader; false when it does not decode
// to that size.
bool DecodeWithImageReader(CTexture& texture)
{
    // Given the format, the reader probes no other decoders on the file's
    // contents.
    QImageReader reader(ToQString(texture.m_PendingFile), QByteArray::fromStdString(texture.m_PendingFormat));
    // A file of 32-bit pixels with alpha decodes straight into the texture's
    // own buffer, premultiplied there: a large picture costs one buffer's
    // page faults and no copy. Others decode into an image of their own.
    uchar* own = reinterpret_cast<uchar*>(texture.m_Pixels.data());
    // The QImage wraps the texture's buffer without copying, with a pitch of width * 4 bytes, so
    // m_Pixels must already hold width * height texels; DecodeTextureFile assigns them first. The
    // reader may replace this image with one of its own format and buffer.
    QImage image(own, texture.m_Width, texture.m_Height, qsizetype(texture.m_Width) * 4, QImage::Format_ARGB32);
    if (!reader.read(&image) || image.width() != texture.m_Width || image.height() != texture.m_Height)
        return false;
    // Only when the reader wrote into the wrapped buffer as ARGB32 are the pixels already in
    // place, in straight alpha; the wrapper is released before they are premultiplied in place.
    if (image.constBits() == own && image.format() == QImage::Format_ARGB32) {
        image = QImage();
        for (uint32_t& pixel : texture.m_Pixels)
            pixel = qPremultiply(pixel);
        return true;
    }
    // Copying by constScanLine row by row makes the image's own stride irrelevant.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < texture.m_Height; ++y)
        std::memcpy(texture.m_Pixels.data() + size_t(y) * texture.m_Width, image.constScanLine(y),
                    size_t(texture.m_Width) * 4);
    return true;
}

} // namespace

uint64_t NewTextureGeneration()
{
    // Relaxed order suffices: only distinct values matter, and the first one handed out is 1.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void CTexture::UpdateOpaque()
{
    // A new generation first, so kept stretch samples keyed on the old pixels no longer match.
    m_Generation = NewTextureGeneration();
    // An empty m_Columns no longer matches m_Pixels in size, which makes LayOutColumns start over.
    m_Columns.clear();
    m_ColumnRows = 0;
    m_Opaque = true;
    m_OpaqueRuns.clear();
    // A prefix count: entry y + 1 is the number of runs through row y. Example: two runs in row 0
    // and none in row 1 give {0, 2, 2}.
    m_RowRuns.assign(size_t(m_Height) + 1, 0);
    for (int y = 0; y < m_Height; ++y) {
        const uint32_t* row = m_Pixels.data() + size_t(y) * m_Width;
        int x = 0;
        while (x < m_Width) {
            // One texel below alpha 255 clears m_Opaque; short opaque runs are skipped without
            // clearing it.
            if ((row[x] >> 24) != 255) {
                m_Opaque = false;
                ++x;
                continue;
            }
            int begin = x;
            while (x < m_Width && (row[x] >> 24) == 255)
                ++x;
            // Example: a run of 7 opaque texels is not recorded, one of 8 is.
            if (x - begin >= MinimumOpaqueRun)
                m_OpaqueRuns.push_back({begin, x});
        }
        m_RowRuns[size_t(y) + 1] = uint32_t(m_OpaqueRuns.size());
    }
}

const uint32_t* CTexture::Columns() const
{
    // Finishes whatever part of the layout a partial call has left undone, so the returned columns
    // are whole.
    LayOutColumns(m_Height);
    return m_Columns.data();
}

bool CTexture::LayOutColumns(int rows) const
{
    // Cleared when the pixels change.
    if (m_Columns.size() != m_Pixels.size()) {
        m_Columns.resize(m_Pixels.size());
        m_ColumnRows = 0;
    }
    // Clamped to the rows left. Example: height 100, 60 laid out, 50 asked: end is 100.
    const int end = m_ColumnRows + std::min(rows, m_Height - m_ColumnRows);
    for (int y = m_ColumnRows; y < end; ++y) {
        const uint32_t* row = m_Pixels.data() + size_t(y) * m_Width;
        for (int x = 0; x < m_Width; ++x)
            m_Columns[size_t(x) * m_Height + y] = row[x];
    }
    m_ColumnRows = end;
    return m_ColumnRows == m_Height;
}

HTEXTURE CTextureTable::Load(const std::string& utf8Path)
{
    {
        // Only the header is read here; an invalid size falls through to the full decode below.
        QImageReader reader(ToQString(utf8Path));
        const QSize size = reader.size();
        if (size.isValid()) {
            // The limits are checked before anything is allocated; the area is multiplied in 64
            // bits so it cannot overflow int.
            if (size.width() > MaximumSide || size.height() > MaximumSide
                || int64_t(size.width()) * size.height() > MaximumArea)
                return 0;
            CTexture texture;
            texture.m_Width = size.width();
            texture.m_Height = size.height();
            texture.m_PendingFile = utf8Path;
            // m_Pixels and m_RowRuns stay empty until the first Find or Lock decodes the file.
            texture.m_PendingFormat = reader.format().toStdString();
            return Insert(std::move(texture));
        }
    }
    // No size in the header: decoded at once.
    QImage image(ToQString(utf8Path));
    if (image.isNull())
        return 0;
    if (image.width() > MaximumSide || image.height() > MaximumSide
        || int64_t(image.width()) * image.height() > MaximumArea)
        return 0;
    // The image's stride may differ from width * 4, hence the row-by-row copy below.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    CTexture texture;
    texture.m_Width = image.width();
    texture.m_Height = image.height();
    texture.m_Pixels.resize(size_t(texture.m_Width) * texture.m_Height);
    for (int y = 0; y < texture.m_Height; ++y)
        std::memcpy(texture.m_Pixels.data() + size_t(y) * texture.m_Width, image.constScanLine(y),
                    size_t(texture.m_Width) * 4);
    texture.UpdateOpaque();
    return Insert(std::move(texture));
}

HTEXTURE CTextureTable::Create(int width, int height)
{
    // Unlike Load, zero or negative sizes are turned away here.
    if (width <= 0 || height <= 0 || width > MaximumSide || height > MaximumSide
        || int64_t(width) * height > MaximumArea)
        return 0;
    CTexture texture;
    texture.m_Width = width;
    texture.m_Height = height;
    texture.m_Pixels.assign(size_t(width) * height, 0);
    // UpdateOpaque is not called: the generation stays the one taken at construction and m_Opaque
    // stays false.
    texture.m_RowRuns.assign(size_t(height) + 1, 0); // all transparent: no opaque runs
    return Insert(std::move(texture));
}

HTEXTURE CTextureTable::Insert(CTexture texture)
{
    // Post-increment from 1 keeps 0 free as the failure value of Load and Create.
    HTEXTURE handle = m_NextHandle++;
    m_Textures.emplace(handle, std::move(texture));
    return handle;
}

CTextureTable::CTextureTable() : CTextureTable(INT_MAX) {}

CTextureTable::CTextureTable(int aheadRowsAStep) : m_AheadRowsAStep(aheadRowsAStep) {}

CTextureTable::~CTextureTable()
{
    Clear();
}

void CTextureTable::Free(HTEXTURE texture)
{
    // Any decode ahead queued for the handle is dropped before the texture; erasing an unknown
    // handle does nothing.
    if (m_Ahead)
        m_Ahead->Drop(texture);
    m_Textures.erase(texture);
}

void CTextureTable::Clear()
{
    // The decode-ahead queue goes before the textures it was made for.
    m_Ahead.reset();
    m_Textures.clear();
}

void CTextureTable::DecodeAhead(HTEXTURE handle)
{
    auto found = m_Textures.find(handle);
    // An unknown, already decoded, non-PNG or already queued texture is skipped, so a repeated
    // call adds nothing.
    if (found == m_Textures.end() || found->second.m_PendingFile.empty() || !IsPng(found->second)
        || GetAheadState(handle) != DecodeAheadState::None)
        return;
    // The queue gets its own pending copy; the table's entry stays pending until its first use
    // takes the result.
    CTexture pending;
    pending.m_Width = found->second.m_Width;
    pending.m_Height = found->second.m_Height;
    pending.m_PendingFile = found->second.m_PendingFile;
    pending.m_PendingFormat = found->second.m_PendingFormat;
    if (!m_Ahead)
        m_Ahead = std::make_unique<CDecodeAhead>(m_AheadRowsAStep);
    m_Ahead->Add(handle, std::move(pending));
}

DecodeAheadState CTextureTable::GetAheadState(HTEXTURE handle) const
{
    return m_Ahead ? m_Ahead->GetState(handle) : DecodeAheadState::None;
}

void CTextureTable::DecodePending(HTEXTURE handle, CTexture& texture)
{
    // With no queue or no result from Take, the file is decoded here.
    std::optional<CTexture> decoded = m_Ahead ? m_Ahead->Take(handle) : std::nullopt;
    if (!decoded) {
        DecodeTextureFile(texture);
        return;
    }
    // The copy decoded ahead has the texture's size, the pixels, their runs,
    // generation and columns, and no lock.
    texture = std::move(*decoded);
}

void DecodeTextureFile(CTexture& texture)
{
    // Zeroed and sized width * height before decoding, which the wrapped buffer in
    // DecodeWithImageReader needs.
    texture.m_Pixels.assign(size_t(texture.m_Width) * texture.m_Height, 0);
    const bool decoded = IsPng(texture)
        ? DecodePngFile(texture.m_PendingFile, texture.m_Width, texture.m_Height, texture.m_Pixels.data())
        : DecodeWithImageReader(texture);
    // Cleared whether or not the decode succeeded, so a file that fails is not tried again and
    // stays a transparent texture of its header's size.
    texture.m_PendingFile.clear();
    // Zeroing again discards whatever a failed decode left half written.
    if (!decoded)
        std::fill(texture.m_Pixels.begin(), texture.m_Pixels.end(), 0u);
    texture.UpdateOpaque();
}

const CTexture* CTextureTable::Find(HTEXTURE texture)
{
    auto found = m_Textures.find(texture);
    if (found == m_Textures.end())
        return nullptr;
    // Find decodes on demand; Peek never does.
    if (!found->second.m_PendingFile.empty())
        DecodePending(texture, found->second);
    return &found->second;
}

const CTexture* CTextureTable::Peek(HTEXTURE texture) const
{
    auto found = m_Textures.find(texture);
    return found == m_Textures.end() ? nullptr : &found->second;
}

DWORD* CTextureTable::Lock(HTEXTURE handle, bool readOnly, int left, int top, int width, int height)
{
    auto found = m_Textures.find(handle);
    // A second Lock of a texture already locked gets null.
    if (found == m_Textures.end() || found->second.m_Locked)
        return nullptr;
    CTexture& texture = found->second;
    if (!texture.m_PendingFile.empty())
        DecodePending(handle, texture);
    // A zero width or height locks the whole texture.
    if (width == 0 || height == 0) {
        left = top = 0;
        width = texture.m_Width;
        height = texture.m_Height;
    }
    // Written as left > width - w so that left + w cannot overflow. Example: width 100, left 90, w
    // 20: 90 > 80 fails.
    if (left < 0 || top < 0 || width < 0 || height < 0 || left > texture.m_Width - width
        || top > texture.m_Height - height)
        return nullptr;
    // The whole texture is unpremultiplied, not just the rectangle, so the returned pointer has a
    // pitch of m_Width.
    texture.m_LockedPixels.resize(texture.m_Pixels.size());
    std::transform(texture.m_Pixels.begin(), texture.m_Pixels.end(), texture.m_LockedPixels.begin(),
                   UnpremultiplyPixel);
    texture.m_Locked = true;
    texture.m_LockedReadOnly = readOnly;
    texture.m_LockLeft = left;
    texture.m_LockTop = top;
    texture.m_LockWidth = width;
    texture.m_LockHeight = height;
    // Example: width 100, top 2, left 3 gives an offset of 203.
    return texture.m_LockedPixels.data() + size_t(top) * texture.m_Width + left;
}

void CTextureTable::Unlock(HTEXTURE handle)
{
    auto found = m_Textures.find(handle);
    if (found == m_Textures.end() || !found->second.m_Locked)
        return;
    CTexture& texture = found->second;
    // A read-only unlock leaves pixels and generation untouched.
    if (!texture.m_LockedReadOnly) {
        // Only the locked rectangle is written back; edits made outside it are lost.
        for (int y = texture.m_LockTop; y < texture.m_LockTop + texture.m_LockHeight; ++y) {
            size_t row = size_t(y) * texture.m_Width;
            for (int x = texture.m_LockLeft; x < texture.m_LockLeft + texture.m_LockWidth; ++x)
                texture.m_Pixels[row + x] = PremultiplyPixel(texture.m_LockedPixels[row + x]);
        }
        texture.UpdateOpaque();
    }
    texture.m_Locked = false;
    texture.m_LockedPixels.clear();
    // Frees the copy's memory, not just its contents.
    texture.m_LockedPixels.shrink_to_fit();
}

} // namespace hgecore
