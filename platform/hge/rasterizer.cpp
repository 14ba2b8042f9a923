#include "platform/hge/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/hge/pixels.h"
#include "platform/hge/pixelspans.h"

namespace hgecore {

namespace {

constexpr double Epsilon = 1e-3;
// Stretched pictures smaller than this many pixels are drawn anew each time:
// looking their samples up would save little.
constexpr size_t MinimumKeptStretch = 4096;
// Kept samples of stretched pictures: at most this many frames' worth.
constexpr size_t KeptStretchFrames = 4;

// A corner in screen pixels with texture coordinates in texels.
struct CCorner {
    double x, y, u, v;
};

// The colour of a pixel from its parameters s, t over the mapping's corners:
// bilinear between the four corner colours (each channel premultiplied).
struct CColorGradient {
    double corner[4][4]; // [corner 00, 10, 01, 11][a, r, g, b]

    uint32_t At(double s, double t) const
    {
        uint32_t result = 0;
        for (int c = 0; c < 4; ++c) {
            double top = corner[0][c] + (corner[1][c] - corner[0][c]) * s;
            double bottom = corner[2][c] + (corner[3][c] - corner[2][c]) * s;
            double value = top + (bottom - top) * t;
            int channel = int(std::lround(std::clamp(value, 0.0, 255.0)));
            result |= uint32_t(channel) << (24 - 8 * c);
        }
        return result;
    }
};

void SetGradientCorner(CColorGradient& gradient, int corner, uint32_t premultiplied)
{
    for (int c = 0; c < 4; ++c)
        gradient.corner[corner][c] = double((premultiplied >> (24 - 8 * c)) & 0xFF);
}

// Finite and within ranges where the fixed-point texel stepping cannot
// overflow: screen corners within ten million pixels, texture coordinates
// within a thousand textures (a texture has at most 16384 texels a side).
bool IsDrawable(const hgeVertex& vertex)
{
    constexpr float MaximumScreenCoordinate = 1e7f;
    constexpr float MaximumTextureCoordinate = 1000;
    return std::fabs(vertex.x) <= MaximumScreenCoordinate && std::fabs(vertex.y) <= MaximumScreenCoordinate
        && std::fabs(vertex.tx) <= MaximumTextureCoordinate && std::fabs(vertex.ty) <= MaximumTextureCoordinate;
}

bool IsIntegral(double value)
{
    return std::fabs(value - std::round(value)) < Epsilon;
}

// std::llround, without the library call where value is within 2^52 (it is
// taken twice per pixel row): the nearest integer, halves away from zero.
inline int64_t RoundToInteger(double value)
{
    if (!(std::fabs(value) < 4503599627370496.0))
        return std::llround(value);
    int64_t whole = int64_t(value);
    double fraction = value - double(whole); // exact: whole is value truncated
    // Without branches: the fraction's side of one half is no better than a coin toss.
    return whole + int64_t(fraction >= 0.5) - int64_t(fraction <= -0.5);
}

// First pixel whose centre lies at or after coordinate (pixel i has its centre at i + 0.5).
int FirstPixelAtOrAfter(double coordinate)
{
    return int(std::ceil(std::clamp(coordinate - 0.5, -1e9, 1e9)));
}

} // namespace

void CRasterizer::Resize(int width, int height)
{
    FlushPending();
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Frame.assign(size_t(m_Width) * m_Height, 0xFF000000u);
    m_Row.resize(size_t(m_Width));
    for (CTexelRowSamples& samples : m_TexelRows) {
        samples.m_TexelRow = -1;
        samples.m_Samples.resize(size_t(m_Width));
    }
    m_StretchCache.Clear();
    m_StretchCache.SetBudget(KeptStretchFrames * size_t(m_Width) * size_t(m_Height));
    ClearClip();
}

void CRasterizer::SetClip(int left, int top, int right, int bottom)
{
    FlushPending();
    m_ClipLeft = std::clamp(left, 0, m_Width);
    m_ClipRight = std::clamp(right, m_ClipLeft, m_Width);
    m_ClipTop = std::clamp(top, 0, m_Height);
    m_ClipBottom = std::clamp(bottom, m_ClipTop, m_Height);
}

void CRasterizer::EndFrame()
{
    FlushPending();
    m_StretchCache.EndFrame();
}

void CRasterizer::SetSpanKernels(const CSpanKernels& kernels)
{
    FlushPending();
    m_Kernels = &kernels;
    m_StretchCache.Clear();
}

void CRasterizer::SetShortcuts(bool enabled)
{
    FlushPending();
    m_Shortcuts = enabled;
    m_StretchCache.Clear();
}

void CRasterizer::DrawKeptStretch(const CKeptDrawing& drawing, const CKeptDrawing* cover)
{
    const CStretchCache::CEntry& entry = *drawing.m_Entry;
    for (size_t row = 0; row < entry.m_Counts.size(); ++row) {
        const int y = entry.m_FirstRow + int(row) + drawing.m_MoveY;
        if (y < m_ClipTop || y >= m_ClipBottom)
            continue;
        const int column = entry.m_Columns[row] + drawing.m_MoveX;
        const int first = std::max(column, m_ClipLeft);
        const int end = std::min(column + entry.m_Counts[row], m_ClipRight);
        if (first >= end)
            continue;
        // The columns the covering picture's opaque samples will replace.
        int hiddenBegin = end, hiddenEnd = end;
        if (cover) {
            const CStretchCache::CEntry& above = *cover->m_Entry;
            const int coverRow = y - (above.m_FirstRow + cover->m_MoveY);
            if (coverRow >= 0 && size_t(coverRow) < above.m_Counts.size()) {
                const int coverColumn = above.m_Columns[size_t(coverRow)] + cover->m_MoveX;
                hiddenBegin = std::clamp(coverColumn + above.m_OpaqueBegin[size_t(coverRow)], first, end);
                hiddenEnd = std::clamp(coverColumn + above.m_OpaqueEnd[size_t(coverRow)], hiddenBegin, end);
                if (hiddenBegin == hiddenEnd)
                    hiddenBegin = hiddenEnd = end;
            }
        }
        m_CoveredPixels += size_t(hiddenEnd - hiddenBegin);
        DrawKeptSpan(entry, row, y, column, first, hiddenBegin, drawing.m_Color);
        DrawKeptSpan(entry, row, y, column, hiddenEnd, end, drawing.m_Color);
    }
}

void CRasterizer::DrawKeptSpan(const CStretchCache::CEntry& entry, size_t row, int y, int column, int first, int end,
                               uint32_t color)
{
    const int count = end - first;
    if (count <= 0)
        return;
    uint32_t* destination = &m_Frame[size_t(y) * m_Width + first];
    const uint32_t* samples = entry.m_Samples.data() + entry.m_Offsets[row] + (first - column);
    if (color != 0xFFFFFFFFu) {
        m_Kernels->m_ModulateBlend(destination, samples, count, color);
        return;
    }
    // An opaque sample over anything is the sample itself: the row's opaque
    // run is copied, the samples on either side blended.
    const int opaqueBegin = std::clamp(entry.m_OpaqueBegin[row] - (first - column), 0, count);
    const int opaqueEnd = std::clamp(entry.m_OpaqueEnd[row] - (first - column), opaqueBegin, count);
    if (opaqueBegin > 0)
        m_Kernels->m_Blend(destination, samples, opaqueBegin);
    std::memcpy(destination + opaqueBegin, samples + opaqueBegin, size_t(opaqueEnd - opaqueBegin) * 4);
    if (opaqueEnd < count)
        m_Kernels->m_Blend(destination + opaqueEnd, samples + opaqueEnd, count - opaqueEnd);
}

void CRasterizer::DrawKept(const CKeptDrawing& drawing)
{
    if (!m_Batching) {
        DrawKeptStretch(drawing, nullptr);
        return;
    }
    // Drawn in white, its opaque samples replace what lies below them.
    if (m_Pending.m_Entry)
        DrawKeptStretch(m_Pending, drawing.m_Color == 0xFFFFFFFFu ? &drawing : nullptr);
    m_Pending = drawing;
}

void CRasterizer::FlushPending()
{
    if (!m_Pending.m_Entry)
        return;
    DrawKeptStretch(m_Pending, nullptr);
    m_Pending = {};
}

void CRasterizer::BeginBatch()
{
    FlushPending();
    m_Batching = true;
}

void CRasterizer::EndBatch()
{
    FlushPending();
    m_Batching = false;
}

void CRasterizer::CopyRowWithRuns(uint32_t* destination, const CTexture& texture, int row, int firstTexel, int count)
{
    const uint32_t* texels = texture.m_Pixels.data() + size_t(row) * texture.m_Width;
    int position = firstTexel, end = firstTexel + count;
    const CTexelRun* run = texture.m_OpaqueRuns.data() + texture.m_RowRuns[size_t(row)];
    const CTexelRun* lastRun = texture.m_OpaqueRuns.data() + texture.m_RowRuns[size_t(row) + 1];
    for (; run != lastRun && run->m_Begin < end; ++run) {
        if (run->m_End <= position)
            continue;
        int copyBegin = std::max(run->m_Begin, position), copyEnd = std::min(run->m_End, end);
        if (copyBegin > position)
            m_Kernels->m_Blend(destination + (position - firstTexel), texels + position, copyBegin - position);
        std::memcpy(destination + (copyBegin - firstTexel), texels + copyBegin, size_t(copyEnd - copyBegin) * 4);
        position = copyEnd;
    }
    if (position < end)
        m_Kernels->m_Blend(destination + (position - firstTexel), texels + position, end - position);
}

void CRasterizer::DrawQuad(const hgeQuad& quad, const CTexture* texture)
{
    for (const hgeVertex& vertex : quad.v)
        if (!IsDrawable(vertex))
            return;
    const hgeVertex* v = quad.v;
    bool uniform = v[0].col == v[1].col && v[0].col == v[2].col && v[0].col == v[3].col;
    if (uniform && DrawUnscaledCopy(quad, texture, PremultiplyPixel(v[0].col)))
        return;
    auto isParallelogram = [&](auto coordinate) {
        return std::fabs(double(coordinate(v[0])) + coordinate(v[2]) - coordinate(v[1]) - coordinate(v[3]))
            < Epsilon;
    };
    if (isParallelogram([](const hgeVertex& p) { return p.x; })
        && isParallelogram([](const hgeVertex& p) { return p.y; })
        && isParallelogram([](const hgeVertex& p) { return p.tx; })
        && isParallelogram([](const hgeVertex& p) { return p.ty; })) {
        DrawMappedPolygon(quad, texture, 0, 4);
        return;
    }
    DrawMappedPolygon(quad, texture, 0, 3);
    DrawMappedPolygon(quad, texture, 2, 3);
}

bool CRasterizer::DrawUnscaledCopy(const hgeQuad& quad, const CTexture* texture, uint32_t color)
{
    const hgeVertex* v = quad.v;
    if (!(v[0].x == v[3].x && v[1].x == v[2].x && v[0].y == v[1].y && v[2].y == v[3].y))
        return false;
    if (!(v[0].tx == v[3].tx && v[1].tx == v[2].tx && v[0].ty == v[1].ty && v[2].ty == v[3].ty))
        return false;
    double left = v[0].x, top = v[0].y, width = double(v[1].x) - left, height = double(v[3].y) - top;
    if (width <= 0 || height <= 0)
        return false;

    int firstColumn = std::max(FirstPixelAtOrAfter(left), m_ClipLeft);
    int endColumn = std::min(FirstPixelAtOrAfter(left + width), m_ClipRight);
    int firstRow = std::max(FirstPixelAtOrAfter(top), m_ClipTop);
    int endRow = std::min(FirstPixelAtOrAfter(top + height), m_ClipBottom);

    if (!texture) {
        FlushPending();
        for (int y = firstRow; y < endRow; ++y)
            if (firstColumn < endColumn)
                m_Kernels->m_BlendColor(&m_Frame[size_t(y) * m_Width + firstColumn], endColumn - firstColumn, color);
        return true;
    }

    double u0 = double(v[0].tx) * texture->m_Width, u1 = double(v[1].tx) * texture->m_Width;
    double t0 = double(v[0].ty) * texture->m_Height, t1 = double(v[3].ty) * texture->m_Height;
    if (std::fabs(std::fabs(u1 - u0) - width) > Epsilon || std::fabs(std::fabs(t1 - t0) - height) > Epsilon)
        return false;
    int stepX = u1 > u0 ? 1 : -1, stepY = t1 > t0 ? 1 : -1;
    // Texel centres must fall on pixel centres.
    if (!IsIntegral(u0 - stepX * left) || !IsIntegral(t0 - stepY * top))
        return false;
    if (std::min(u0, u1) < -Epsilon || std::max(u0, u1) > texture->m_Width + Epsilon
        || std::min(t0, t1) < -Epsilon || std::max(t0, t1) > texture->m_Height + Epsilon)
        return false;
    if (firstColumn >= endColumn || firstRow >= endRow)
        return true;
    FlushPending();

    auto texelAt = [](double start, int step, double origin, int pixel) {
        return int(std::floor(start + step * (pixel + 0.5 - origin)));
    };
    int firstTexelX = texelAt(u0, stepX, left, firstColumn);
    bool white = color == 0xFFFFFFFFu;
    bool plainCopy = texture->m_Opaque && white && stepX == 1;
    bool copyRuns = m_Shortcuts && white && stepX == 1 && texture->m_RowRuns.size() == size_t(texture->m_Height) + 1;
    int count = endColumn - firstColumn;
    // Texel centres sit on pixel centres, so the texel row moves one step per pixel row.
    const int firstTexelY = texelAt(t0, stepY, top, firstRow);
    for (int y = firstRow; y < endRow; ++y) {
        int texelY = firstTexelY + stepY * (y - firstRow);
        const uint32_t* source = texture->m_Pixels.data() + size_t(texelY) * texture->m_Width + firstTexelX;
        uint32_t* destination = &m_Frame[size_t(y) * m_Width + firstColumn];
        if (plainCopy) {
            if (count == m_Width && count == texture->m_Width && stepY == 1) {
                // Whole rows of both, as a background is: one copy for all of them.
                std::memcpy(destination, source, size_t(count) * size_t(endRow - y) * 4);
                break;
            }
            std::memcpy(destination, source, size_t(count) * 4);
        } else if (copyRuns) {
            CopyRowWithRuns(destination, *texture, texelY, firstTexelX, count);
        } else {
            if (stepX < 0) {
                // Mirrored: the row's texels in drawing order first.
                std::reverse_copy(source - (count - 1), source + 1, m_Row.begin());
                source = m_Row.data();
            }
            if (white)
                m_Kernels->m_Blend(destination, source, count);
            else
                m_Kernels->m_ModulateBlend(destination, source, count, color);
        }
    }
    return true;
}

void CRasterizer::SampleTexelRow(const CSampleSource& source, int row, int64_t u, int64_t stepU, int count,
                                 uint32_t* samples)
{
    int begin = 0, end = 0;
    if (stepU == 65536) {
        // One texel per pixel: sample i mixes texels x + i and x + i + 1 at one
        // weight, unclamped where both lie inside the rectangle.
        int64_t x = u >> 16;
        begin = int(std::clamp<int64_t>(source.m_MinX - x, 0, count));
        end = int(std::clamp<int64_t>(source.m_MaxX - x, begin, count));
    }
    if (begin == end) {
        // The places along the row are the same for every row of the quad:
        // worked out once, for all of them.
        if (!m_RowPlan.IsFor(source, u, stepU, count))
            PlanRow(source, u, stepU, count, m_RowPlan);
        int64_t readable = int64_t(source.m_Stride) * (source.m_Rows - row);
        m_Kernels->m_SamplePlannedRow(source.m_Pixels + size_t(row) * source.m_Stride, readable, m_RowPlan, samples);
        return;
    }
    const uint32_t* texels = source.m_Pixels + size_t(row) * source.m_Stride + ((u >> 16) + begin);
    uint32_t weight = uint32_t(u & 0xFFFF) >> 8;
    if (begin > 0)
        m_Kernels->m_SampleRow(source, row, u, stepU, begin, samples);
    if (weight == 0)
        std::memcpy(samples + begin, texels, size_t(end - begin) * 4);
    else
        m_Kernels->m_Mix(samples + begin, texels, texels + 1, weight, end - begin);
    if (end < count)
        m_Kernels->m_SampleRow(source, row, u + end * stepU, stepU, count - end, samples + end);
}

CRasterizer::CTexelRowPair CRasterizer::AxisAlignedTexelRows(const CSampleSource& source, int64_t u, int64_t v,
                                                              int64_t stepU, int count)
{
    // The texel rows above and below the samples, clamped like CSpanKernels::m_Sample.
    int top = int(std::clamp<int64_t>(v >> 16, source.m_MinY - 1, source.m_MaxY + 1));
    int bottom = std::clamp(top + 1, source.m_MinY, source.m_MaxY);
    top = std::clamp(top, source.m_MinY, source.m_MaxY);
    uint32_t weight = uint32_t(v & 0xFFFF) >> 8;
    auto samplesOf = [&](int texelRow, const CTexelRowSamples* keep) {
        for (CTexelRowSamples& kept : m_TexelRows)
            if (kept.m_TexelRow == texelRow && kept.m_U == u && kept.m_Count == count)
                return kept.m_Samples.data();
        CTexelRowSamples& slot = &m_TexelRows[0] == keep ? m_TexelRows[1] : m_TexelRows[0];
        SampleTexelRow(source, texelRow, u, stepU, count, slot.m_Samples.data());
        slot.m_TexelRow = texelRow;
        slot.m_U = u;
        slot.m_Count = count;
        return slot.m_Samples.data();
    };
    const uint32_t* topSamples = samplesOf(top, nullptr);
    // A zero weight, or one row twice, mixes to the top row's samples exactly.
    if (weight == 0 || top == bottom)
        return {topSamples, topSamples, 0};
    const CTexelRowSamples* topSlot = topSamples == m_TexelRows[0].m_Samples.data() ? &m_TexelRows[0] : &m_TexelRows[1];
    return {topSamples, samplesOf(bottom, topSlot), weight};
}

const uint32_t* CRasterizer::SampleAxisAlignedRow(const CSampleSource& source, int64_t u, int64_t v, int64_t stepU,
                                                  int count)
{
    CTexelRowPair rows = AxisAlignedTexelRows(source, u, v, stepU, count);
    if (rows.m_Weight == 0)
        return rows.m_Top;
    m_Kernels->m_Mix(m_Row.data(), rows.m_Top, rows.m_Bottom, rows.m_Weight, count);
    return m_Row.data();
}

void CRasterizer::DrawAxisAlignedRow(uint32_t* destination, const CSampleSource& source, int64_t u, int64_t v,
                                     int64_t stepU, int count, uint32_t color, int skip, int drawn)
{
    CTexelRowPair rows = AxisAlignedTexelRows(source, u, v, stepU, count);
    destination += skip;
    if (rows.m_Weight != 0)
        m_Kernels->m_MixBlend(destination, rows.m_Top + skip, rows.m_Bottom + skip, rows.m_Weight, drawn, color);
    else if (color == 0xFFFFFFFFu)
        m_Kernels->m_Blend(destination, rows.m_Top + skip, drawn);
    else
        m_Kernels->m_ModulateBlend(destination, rows.m_Top + skip, drawn, color);
}

const uint32_t* CRasterizer::SampleQuarterTurnedRow(const CTexture& texture, const CSampleSource& source, int64_t u,
                                                    int64_t v, int64_t stepV, int count)
{
    // The texel columns left and right of the samples, clamped like CSpanKernels::m_Sample.
    int left = int(std::clamp<int64_t>(u >> 16, source.m_MinX - 1, source.m_MaxX + 1));
    int right = std::clamp(left + 1, source.m_MinX, source.m_MaxX);
    left = std::clamp(left, source.m_MinX, source.m_MaxX);
    uint32_t weight = uint32_t(u & 0xFFFF) >> 8;
    const uint32_t* columns = texture.Columns();
    const size_t height = size_t(texture.m_Height);
    const uint32_t* column = columns + size_t(left) * height;
    // A zero weight, or one column twice, mixes to the left column exactly.
    if (weight != 0 && left != right) {
        if (m_Column.size() < height)
            m_Column.resize(height);
        int first = source.m_MinY, rows = source.m_MaxY - source.m_MinY + 1;
        m_Kernels->m_Mix(m_Column.data() + first, column + first, columns + size_t(right) * height + first, weight,
                         rows);
        column = m_Column.data();
    }
    // The mixed column as a texture of one row, sampled along it.
    CSampleSource along{column, texture.m_Height, 1, source.m_MinY, source.m_MaxY, 0, 0};
    SampleTexelRow(along, 0, v, stepV, count, m_Row.data());
    return m_Row.data();
}

void CRasterizer::DrawMappedPolygon(const hgeQuad& quad, const CTexture* texture, int first, int count)
{
    // The polygon is quad.v[first], then the next count - 1 corners (wrapping);
    // for a triangle of a split quad the corners are first, first + 1, first + 2
    // of 0..3 mod 4 with corner 0 shared: (0, 1, 2) and (2, 3, 0).
    int index[4];
    for (int k = 0; k < count; ++k)
        index[k] = (first + k) % 4;

    double textureWidth = texture ? texture->m_Width : 1, textureHeight = texture ? texture->m_Height : 1;
    CCorner corner[4];
    for (int k = 0; k < count; ++k) {
        const hgeVertex& vertex = quad.v[index[k]];
        corner[k] = {vertex.x, vertex.y, vertex.tx * textureWidth, vertex.ty * textureHeight};
    }

    // Parameters: P = O + s * (A - O) + t * (B - O). For a parallelogram O, A, B
    // are corners 0, 1, 3 and corner 2 is O + (A - O) + (B - O); for a triangle
    // they are its three corners.
    const CCorner& o = corner[0];
    const CCorner& a = corner[1];
    const CCorner& b = corner[count == 4 ? 3 : 2];
    double e1x = a.x - o.x, e1y = a.y - o.y, e2x = b.x - o.x, e2y = b.y - o.y;
    double determinant = e1x * e2y - e1y * e2x;
    if (std::fabs(determinant) < 1e-9)
        return;
    // s and t as functions of the pixel centre (x, y).
    double sdx = e2y / determinant, sdy = -e2x / determinant;
    double tdx = -e1y / determinant, tdy = e1x / determinant;
    double udx = (a.u - o.u) * sdx + (b.u - o.u) * tdx, udy = (a.u - o.u) * sdy + (b.u - o.u) * tdy;
    double vdx = (a.v - o.v) * sdx + (b.v - o.v) * tdx, vdy = (a.v - o.v) * sdy + (b.v - o.v) * tdy;

    uint32_t color[4];
    for (int k = 0; k < 4; ++k)
        color[k] = PremultiplyPixel(quad.v[k].col);
    bool uniform = color[0] == color[1] && color[0] == color[2] && color[0] == color[3];
    CColorGradient gradient{};
    if (!uniform) {
        SetGradientCorner(gradient, 0, color[index[0]]);
        SetGradientCorner(gradient, 1, color[index[1]]);
        SetGradientCorner(gradient, 2, color[index[count == 4 ? 3 : 2]]);
        if (count == 4) {
            SetGradientCorner(gradient, 3, color[index[2]]);
        } else {
            // A triangle: the fourth corner makes the bilinear form affine.
            for (int c = 0; c < 4; ++c)
                gradient.corner[3][c] = gradient.corner[1][c] + gradient.corner[2][c] - gradient.corner[0][c];
        }
    }

    // Sampling stays inside the texel rectangle the whole quad shows.
    CSampleSource source{nullptr, 0, 0, 0, 0, 0, 0};
    if (texture) {
        double minU = quad.v[0].tx * textureWidth, maxU = minU;
        double minV = quad.v[0].ty * textureHeight, maxV = minV;
        for (const hgeVertex& vertex : quad.v) {
            minU = std::min(minU, vertex.tx * textureWidth);
            maxU = std::max(maxU, vertex.tx * textureWidth);
            minV = std::min(minV, vertex.ty * textureHeight);
            maxV = std::max(maxV, vertex.ty * textureHeight);
        }
        auto clampTexel = [](double value, int size) { return std::clamp(int(value), 0, size - 1); };
        source.m_Pixels = texture->m_Pixels.data();
        source.m_Stride = texture->m_Width;
        source.m_Rows = texture->m_Height;
        source.m_MinX = clampTexel(std::floor(minU + Epsilon), texture->m_Width);
        source.m_MaxX = std::max(source.m_MinX, clampTexel(std::ceil(maxU - Epsilon) - 1, texture->m_Width));
        source.m_MinY = clampTexel(std::floor(minV + Epsilon), texture->m_Height);
        source.m_MaxY = std::max(source.m_MinY, clampTexel(std::ceil(maxV - Epsilon) - 1, texture->m_Height));
    }

    double minY = corner[0].y, maxY = corner[0].y;
    for (int k = 1; k < count; ++k) {
        minY = std::min(minY, corner[k].y);
        maxY = std::max(maxY, corner[k].y);
    }
    int firstRow = std::max(FirstPixelAtOrAfter(minY), m_ClipTop);
    int endRow = std::min(FirstPixelAtOrAfter(maxY), m_ClipBottom);
    if (firstRow >= endRow)
        return;

    // An upright rectangle (unturned, or turned by quarters): its two vertical
    // edges span every row drawn, so every row has their span.
    int uprightEdge = 0; // the corner on the vertical edge facing corner 0's, 0 when not upright
    if (count == 4 && corner[0].x == corner[3].x && corner[1].x == corner[2].x && corner[0].y == corner[1].y
        && corner[2].y == corner[3].y)
        uprightEdge = 1;
    else if (count == 4 && corner[0].x == corner[1].x && corner[2].x == corner[3].x && corner[1].y == corner[2].y
             && corner[3].y == corner[0].y)
        uprightEdge = 2;
    // Texel steps from one pixel to the next in 16.16 fixed point.
    int64_t stepU = RoundToInteger(udx * 65536.0), stepV = RoundToInteger(vdx * 65536.0);
    // Texel rows along pixel rows and texel columns along pixel columns: the
    // rows' horizontal samples are shared between pixel rows.
    bool axisAligned = m_Shortcuts && texture && stepV == 0 && udy == 0;
    // Texel columns along pixel rows (a quarter turn): each row's samples
    // share one pair of texel columns.
    bool quarterTurned = m_Shortcuts && texture && stepU == 0 && stepV != 0;
    for (CTexelRowSamples& samples : m_TexelRows)
        samples.m_TexelRow = -1;
    // A stretched picture drawn before at this place from these texels: its
    // kept samples. Otherwise, where it is large enough to be worth it, its
    // samples are kept as they are taken and then drawn from there.
    CStretchCache::CEntry* keeping = nullptr;
    if ((axisAligned || quarterTurned) && uniform) {
        // An upright rectangle's rows and samples move with it by whole
        // pixels (its edges are its corners' x, and every difference of two
        // coordinates is exact), so its key is taken relative to the pixel
        // holding corner 0; any other shape's edges round by place.
        const int originX = uprightEdge != 0 ? int(std::floor(corner[0].x)) : 0;
        const int originY = uprightEdge != 0 ? int(std::floor(corner[0].y)) : 0;
        double minX = corner[0].x, maxX = corner[0].x;
        for (int k = 1; k < count; ++k) {
            minX = std::min(minX, corner[k].x);
            maxX = std::max(maxX, corner[k].x);
        }
        // A row cut by the frame's left edge steps its samples from the edge,
        // which rounds otherwise: only samples taken here serve.
        const bool leftCut = FirstPixelAtOrAfter(minX) < 0;
        const CStretchCache::CKey key =
            CStretchCache::MakeKey(texture->m_Generation, m_Width, m_Height, quad, first, count, originX, originY);
        if (const CStretchCache::CEntry* kept = m_StretchCache.Find(key, originX, originY, !leftCut)) {
            DrawKept({kept, color[0], originX - kept->m_OriginX, originY - kept->m_OriginY});
            return;
        }
        const double columns = std::min(double(m_Width), std::ceil(maxX) - std::floor(minX) + 1);
        const size_t pixels = size_t(std::max(columns, 0.0)) * size_t(endRow - firstRow);
        // Samples of a rectangle the frame's edges cut short serve at their place alone.
        const bool whole = uprightEdge != 0 && !leftCut && FirstPixelAtOrAfter(maxX) <= m_Width
            && FirstPixelAtOrAfter(minY) >= 0 && FirstPixelAtOrAfter(maxY) <= m_Height;
        if (pixels >= MinimumKeptStretch && !IsClipped())
            keeping = m_StretchCache.Add(key, originX, originY, whole, pixels);
    }
    // Samples being kept reach the frame after the rows, through DrawKept.
    if (!keeping)
        FlushPending();
    int64_t fixedU = 0;
    int fixedUColumn = -1; // the first column fixedU was worked out for, -1 none
    for (int y = firstRow; y < endRow; ++y) {
        double centreY = y + 0.5;
        double left = 1e30, right = -1e30;
        if (uprightEdge != 0) {
            left = std::min(corner[0].x, corner[uprightEdge].x);
            right = std::max(corner[0].x, corner[uprightEdge].x);
        }
        for (int k = 0; k < count && uprightEdge == 0; ++k) {
            const CCorner* p = &corner[k];
            const CCorner* q = &corner[(k + 1) % count];
            if (p->y > q->y)
                std::swap(p, q);
            if (!(p->y <= centreY && centreY < q->y))
                continue;
            // A vertical edge (every edge of an axis-aligned quad) needs no division.
            double x = q->x == p->x ? p->x : p->x + (centreY - p->y) * (q->x - p->x) / (q->y - p->y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left > right)
            continue;
        int firstColumn = std::max(FirstPixelAtOrAfter(left), 0);
        int endColumn = std::min(FirstPixelAtOrAfter(right), m_Width);
        if (firstColumn >= endColumn)
            continue;
        // The row's samples are taken from its first column in the frame, as
        // unclipped; only the columns inside the clip are drawn.
        const int drawFirst = std::max(firstColumn, m_ClipLeft);
        const int drawEnd = std::min(endColumn, m_ClipRight);
        if (drawFirst >= drawEnd)
            continue;
        const int skip = drawFirst - firstColumn, drawn = drawEnd - drawFirst;

        double dx = firstColumn + 0.5 - o.x, dy = centreY - o.y;
        uint32_t* destination = &m_Frame[size_t(y) * m_Width];
        double s = sdx * dx + sdy * dy, t = tdx * dx + tdy * dy;
        // Corner colours that differ: a colour of its own for every pixel.
        auto shade = [&](int x, uint32_t texel) {
            uint32_t factor = gradient.At(s + sdx * (x - firstColumn), t + tdx * (x - firstColumn));
            destination[x] = BlendPixel(ModulatePixel(texel, factor), destination[x]);
        };
        int count = endColumn - firstColumn;
        if (!texture) {
            if (uniform) {
                m_Kernels->m_BlendColor(destination + drawFirst, drawn, color[0]);
                continue;
            }
            for (int x = drawFirst; x < drawEnd; ++x)
                shade(x, 0xFFFFFFFFu);
            continue;
        }
        double v = o.v + vdx * dx + vdy * dy - 0.5;
        int64_t fixedV = RoundToInteger(v * 65536.0);
        // u depends on the row's first column alone where udy is 0 (adding
        // udy * dy, a zero, leaves the sum as it is): kept from the last row.
        if (!(udy == 0 && firstColumn == fixedUColumn)) {
            double u = o.u + udx * dx + udy * dy - 0.5;
            fixedU = RoundToInteger(u * 65536.0);
            fixedUColumn = firstColumn;
        }
        if (keeping) {
            const uint32_t* samples = quarterTurned
                ? SampleQuarterTurnedRow(*texture, source, fixedU, fixedV, stepV, count)
                : SampleAxisAlignedRow(source, fixedU, fixedV, stepU, count);
            keeping->AddRow(y, firstColumn, samples, count);
            continue;
        }
        if (axisAligned && uniform) {
            DrawAxisAlignedRow(destination + firstColumn, source, fixedU, fixedV, stepU, count, color[0], skip, drawn);
            continue;
        }
        const uint32_t* samples = m_Row.data();
        if (axisAligned)
            samples = SampleAxisAlignedRow(source, fixedU, fixedV, stepU, count);
        else if (quarterTurned)
            samples = SampleQuarterTurnedRow(*texture, source, fixedU, fixedV, stepV, count);
        else
            m_Kernels->m_Sample(source, fixedU, fixedV, stepU, stepV, count, m_Row.data());
        if (!uniform) {
            for (int x = drawFirst; x < drawEnd; ++x)
                shade(x, samples[x - firstColumn]);
        } else if (color[0] == 0xFFFFFFFFu) {
            m_Kernels->m_Blend(destination + drawFirst, samples + skip, drawn);
        } else {
            m_Kernels->m_ModulateBlend(destination + drawFirst, samples + skip, drawn, color[0]);
        }
    }
    if (keeping) {
        m_StretchCache.Filled(*keeping);
        DrawKept({keeping, color[0], 0, 0});
    }
}

void CRasterizer::DrawLine(float x1, float y1, float x2, float y2, uint32_t straightColor)
{
    FlushPending();
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    uint32_t color = PremultiplyPixel(straightColor);
    if (color == 0 || m_Width == 0 || m_Height == 0)
        return;

    // Clip to a box one pixel larger than the frame (Liang-Barsky) so that the
    // walk below stays short whatever the coordinates.
    double startX = x1, startY = y1, deltaX = double(x2) - x1, deltaY = double(y2) - y1;
    double enter = 0, leave = 1;
    auto clip = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double r = q / p;
        if (p < 0)
            enter = std::max(enter, r);
        else
            leave = std::min(leave, r);
        return enter <= leave;
    };
    if (!clip(-deltaX, startX + 1) || !clip(deltaX, m_Width + 1 - startX) || !clip(-deltaY, startY + 1)
        || !clip(deltaY, m_Height + 1 - startY))
        return;
    // The end pixel stays the true end's pixel when the end was not clipped.
    int fromX = int(std::floor(startX + deltaX * enter)), fromY = int(std::floor(startY + deltaY * enter));
    int toX = int(std::floor(startX + deltaX * leave)), toY = int(std::floor(startY + deltaY * leave));
    bool endClipped = leave < 1;

    int distanceX = std::abs(toX - fromX), distanceY = std::abs(toY - fromY);
    int stepX = toX > fromX ? 1 : -1, stepY = toY > fromY ? 1 : -1;
    int steps = std::max(distanceX, distanceY) + (endClipped ? 1 : 0);
    int error = distanceX - distanceY;
    int x = fromX, y = fromY;
    for (int k = 0; k < steps; ++k) {
        if (x >= m_ClipLeft && y >= m_ClipTop && x < m_ClipRight && y < m_ClipBottom) {
            uint32_t& pixel = m_Frame[size_t(y) * m_Width + x];
            pixel = BlendPixel(color, pixel);
        }
        int doubled = 2 * error;
        if (doubled > -distanceY) {
            error -= distanceY;
            x += stepX;
        }
        if (doubled < distanceX) {
            error += distanceX;
            y += stepY;
        }
    }
}

} // namespace hgecore
