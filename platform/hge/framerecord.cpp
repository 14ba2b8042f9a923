#include "platform/hge/framerecord.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace hgecore {

namespace {

// More rectangles than this are merged into fewer: each costs a pass over
// the primitives and an upload of its own.
constexpr size_t MaximumRects = 6;
// Merging looks at every pair for every merge: more rectangles than this
// are taken together at once.
constexpr size_t MaximumMergedRects = 24;
// A frame drawn whole is shown anew in at most this many rectangles, made of
// square cells of at least this side: each rectangle is one upload of its
// own to the window system.
constexpr size_t MaximumShownRects = 16;
constexpr int FirstCellSide = 32;

// Pixel columns or rows that a primitive from low to high may touch: one more
// on each side than its corners' pixels, within [0, size).
void PixelSpan(double low, double high, int size, int& first, int& end)
{
    first = int(std::clamp(std::floor(low) - 1, 0.0, double(size)));
    end = int(std::clamp(std::floor(high) + 2, 0.0, double(size)));
}

CPixelRect BoundsOf(const double* xs, const double* ys, int count, int width, int height)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(xs[k]) || !std::isfinite(ys[k]))
            return {}; // never drawn
    double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int k = 1; k < count; ++k) {
        minX = std::min(minX, xs[k]);
        maxX = std::max(maxX, xs[k]);
        minY = std::min(minY, ys[k]);
        maxY = std::max(maxY, ys[k]);
    }
    CPixelRect bounds;
    PixelSpan(minX, maxX, width, bounds.m_Left, bounds.m_Right);
    PixelSpan(minY, maxY, height, bounds.m_Top, bounds.m_Bottom);
    return bounds;
}

bool SameVertex(const hgeVertex& a, const hgeVertex& b)
{
    return a.x == b.x && a.y == b.y && a.col == b.col && a.tx == b.tx && a.ty == b.ty;
}

// Merges rectangles that overlap, or whose union is hardly larger than the
// two, until no pair does and at most MaximumRects are left.
void MergeRects(std::vector<CPixelRect>& rects)
{
    bool merged = true;
    while (merged && rects.size() > 1) {
        merged = false;
        size_t bestA = 0, bestB = 0;
        int64_t bestGrowth = INT64_MAX;
        for (size_t a = 0; a < rects.size(); ++a) {
            for (size_t b = a + 1; b < rects.size(); ++b) {
                const int64_t growth =
                    rects[a].United(rects[b]).Area() - rects[a].Area() - rects[b].Area();
                if (growth < bestGrowth) {
                    bestGrowth = growth;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        const bool overlap = rects[bestA].Intersects(rects[bestB]);
        const int64_t slack = (rects[bestA].Area() + rects[bestB].Area()) / 2;
        if (overlap || bestGrowth <= slack || rects.size() > MaximumRects) {
            rects[bestA] = rects[bestA].United(rects[bestB]);
            rects.erase(rects.begin() + std::ptrdiff_t(bestB));
            merged = true;
        }
    }
}

} // namespace

CPixelRect CPixelRect::United(const CPixelRect& other) const
{
    if (IsEmpty())
        return other;
    if (other.IsEmpty())
        return *this;
    return {std::min(m_Left, other.m_Left), std::min(m_Top, other.m_Top), std::max(m_Right, other.m_Right),
            std::max(m_Bottom, other.m_Bottom)};
}

CPixelRect CPixelRect::Intersected(const CPixelRect& other) const
{
    return {std::max(m_Left, other.m_Left), std::max(m_Top, other.m_Top), std::min(m_Right, other.m_Right),
            std::min(m_Bottom, other.m_Bottom)};
}

bool CDrawnPrimitive::operator==(const CDrawnPrimitive& other) const
{
    if (m_Line != other.m_Line || m_Generation != other.m_Generation || m_Quad.tex != other.m_Quad.tex)
        return false;
    for (int k = 0; k < 4; ++k)
        if (!SameVertex(m_Quad.v[k], other.m_Quad.v[k]))
            return false;
    return true;
}

CDrawnPrimitive MakeQuadPrimitive(const hgeQuad& quad, uint64_t generation, bool opaqueTexture, int width,
                                  int height)
{
    CDrawnPrimitive primitive;
    primitive.m_Quad = quad;
    primitive.m_Generation = generation;
    double xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        xs[k] = quad.v[k].x;
        ys[k] = quad.v[k].y;
    }
    primitive.m_Bounds = BoundsOf(xs, ys, 4, width, height);
    const hgeVertex* v = quad.v;
    const bool upright = v[0].x == v[3].x && v[1].x == v[2].x && v[0].y == v[1].y && v[2].y == v[3].y;
    bool opaque = quad.tex == 0 || opaqueTexture;
    for (const hgeVertex& vertex : quad.v)
        opaque = opaque && (vertex.col >> 24) == 0xFF;
    // Pixel i is drawn when its centre i + 0.5 lies in [low, high).
    auto spans = [](double a, double b, int size) {
        return std::min(a, b) <= 0.5 && std::max(a, b) > size - 0.5;
    };
    primitive.m_Cover = upright && opaque && spans(v[0].x, v[1].x, width) && spans(v[0].y, v[3].y, height);
    return primitive;
}

CDrawnPrimitive MakeLinePrimitive(float x1, float y1, float x2, float y2, DWORD color, int width, int height)
{
    CDrawnPrimitive primitive;
    primitive.m_Line = true;
    primitive.m_Quad.v[0].x = x1;
    primitive.m_Quad.v[0].y = y1;
    primitive.m_Quad.v[0].col = color;
    primitive.m_Quad.v[1].x = x2;
    primitive.m_Quad.v[1].y = y2;
    const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
    primitive.m_Bounds = BoundsOf(xs, ys, 2, width, height);
    return primitive;
}

int LastCover(const std::vector<CDrawnPrimitive>& frame)
{
    for (size_t k = frame.size(); k-- > 0;)
        if (frame[k].m_Cover)
            return int(k);
    return -1;
}

namespace {

// The bounds of the primitives that decide the pixels and differ between the
// two frames, in the old frame and the new; none when either has no cover.
std::optional<std::vector<CPixelRect>> DifferingBounds(const std::vector<CDrawnPrimitive>& previous,
                                                       const std::vector<CDrawnPrimitive>& current)
{
    const int previousCover = LastCover(previous), currentCover = LastCover(current);
    if (previousCover < 0 || currentCover < 0)
        return std::nullopt;
    // The primitives that decide the pixels, trimmed of a common start and end.
    auto p = previous.begin() + previousCover, pEnd = previous.end();
    auto c = current.begin() + currentCover, cEnd = current.end();
    while (p != pEnd && c != cEnd && *p == *c) {
        ++p;
        ++c;
    }
    while (p != pEnd && c != cEnd && *(pEnd - 1) == *(cEnd - 1)) {
        --pEnd;
        --cEnd;
    }
    std::vector<CPixelRect> rects;
    auto add = [&](const CPixelRect& rect) {
        if (!rect.IsEmpty())
            rects.push_back(rect);
    };
    if (pEnd - p == cEnd - c) {
        // The same number in between: only the pairs that differ.
        for (; p != pEnd; ++p, ++c) {
            if (*p == *c)
                continue;
            add(p->m_Bounds);
            add(c->m_Bounds);
        }
    } else {
        for (; p != pEnd; ++p)
            add(p->m_Bounds);
        for (; c != cEnd; ++c)
            add(c->m_Bounds);
    }
    return rects;
}

// Rectangles that hold every pixel of rects, at most maximum of them, made
// of the cells of a grid that rects touch: each row's runs of touched cells,
// joined with the same run of the row below. A coarser grid when a finer
// one needs more rectangles.
std::vector<CPixelRect> CellsCovering(const std::vector<CPixelRect>& rects, int width, int height, size_t maximum)
{
    for (int cell = FirstCellSide;; cell *= 2) {
        const int columns = (width + cell - 1) / cell, rows = (height + cell - 1) / cell;
        std::vector<uint8_t> touched(size_t(columns) * size_t(rows), 0);
        for (const CPixelRect& rect : rects) {
            for (int row = rect.m_Top / cell; row <= (rect.m_Bottom - 1) / cell; ++row)
                for (int column = rect.m_Left / cell; column <= (rect.m_Right - 1) / cell; ++column)
                    touched[size_t(row) * size_t(columns) + size_t(column)] = 1;
        }
        std::vector<CPixelRect> covering;
        // The rectangles whose run the last row ended with, by their index.
        std::vector<size_t> open, stillOpen;
        for (int row = 0; row < rows; ++row) {
            stillOpen.clear();
            const int top = row * cell, bottom = std::min(height, top + cell);
            for (int column = 0; column < columns;) {
                if (!touched[size_t(row) * size_t(columns) + size_t(column)]) {
                    ++column;
                    continue;
                }
                const int first = column;
                while (column < columns && touched[size_t(row) * size_t(columns) + size_t(column)])
                    ++column;
                const int left = first * cell, right = std::min(width, column * cell);
                const auto above = std::find_if(open.begin(), open.end(), [&](size_t index) {
                    return covering[index].m_Left == left && covering[index].m_Right == right;
                });
                if (above != open.end()) {
                    covering[*above].m_Bottom = bottom;
                    stillOpen.push_back(*above);
                } else {
                    covering.push_back({left, top, right, bottom});
                    stillOpen.push_back(covering.size() - 1);
                }
            }
            open.swap(stillOpen);
        }
        if (covering.size() <= maximum || (columns <= 1 && rows <= 1))
            return covering;
    }
}

} // namespace

std::vector<CPixelRect> ChangedRects(const std::vector<CDrawnPrimitive>& previous,
                                     const std::vector<CDrawnPrimitive>& current, int width, int height)
{
    const CPixelRect whole{0, 0, width, height};
    std::optional<std::vector<CPixelRect>> differing = DifferingBounds(previous, current);
    if (!differing)
        return {whole};
    std::vector<CPixelRect>& rects = *differing;
    if (rects.size() > MaximumMergedRects) {
        // Many changes (cards being dealt): their bounds as one rectangle.
        CPixelRect all;
        for (const CPixelRect& rect : rects)
            all = all.United(rect);
        rects.assign(1, all);
    }
    MergeRects(rects);
    int64_t area = 0;
    for (const CPixelRect& rect : rects)
        area += rect.Area();
    // More than a sixteenth new: one whole frame is cheaper, since only
    // whole frames take the samples of stretched pictures to keep.
    if (area * 16 > whole.Area())
        return {whole};
    return rects;
}

std::vector<CPixelRect> ShownRects(const std::vector<CDrawnPrimitive>& previous,
                                   const std::vector<CDrawnPrimitive>& current, int width, int height)
{
    const std::optional<std::vector<CPixelRect>> differing = DifferingBounds(previous, current);
    if (!differing)
        return {CPixelRect{0, 0, width, height}};
    return CellsCovering(*differing, width, height, MaximumShownRects);
}

} // namespace hgecore
