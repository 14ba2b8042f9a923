#pragma once
// What a frame asked the renderer to draw, and where two frames differ.
//
// The engine keeps the quads and lines of a scene as they come and draws
// them when the scene ends. A scene whose pictures, corners, colours and
// texture contents are those of the frame before needs no pixel drawn; one
// that differs in a few primitives (a clock's bar, a card lifted under the
// pointer) is drawn again only inside the rectangles those primitives cover,
// in the previous frame and in this one. That gives the pixels a whole
// redraw gives wherever every pixel is covered by an opaque primitive that
// fills the frame (the first such primitive of a frame, its cover, and what
// follows it decide every pixel); a frame without a cover is always drawn
// whole.

#include <cstdint>
#include <vector>

#include "platform/hge/hge.h"

namespace hgecore {

// Pixels [m_Left, m_Right) x [m_Top, m_Bottom).
struct CPixelRect {
    int m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;

    bool IsEmpty() const { return m_Left >= m_Right || m_Top >= m_Bottom; }
    int64_t Area() const { return IsEmpty() ? 0 : int64_t(m_Right - m_Left) * (m_Bottom - m_Top); }
    bool Intersects(const CPixelRect& other) const
    {
        return m_Left < other.m_Right && other.m_Left < m_Right && m_Top < other.m_Bottom
            && other.m_Top < m_Bottom;
    }
    CPixelRect United(const CPixelRect& other) const;
    CPixelRect Intersected(const CPixelRect& other) const;
    bool operator==(const CPixelRect&) const = default;
};

// One quad or line of a scene.
struct CDrawnPrimitive {
    bool m_Line = false;
    hgeQuad m_Quad;          // a line: v[0] and v[1] are its ends, v[0].col its colour
    uint64_t m_Generation = 0; // of the texture's pixels when drawn, 0 without a texture
    CPixelRect m_Bounds;     // every pixel it may touch, within the frame
    bool m_Cover = false;    // opaque over the whole frame

    bool operator==(const CDrawnPrimitive& other) const;
};

// A quad's primitive in a frame of width x height; opaqueTexture: the texture
// (if any) has no translucent texel.
CDrawnPrimitive MakeQuadPrimitive(const hgeQuad& quad, uint64_t generation, bool opaqueTexture, int width,
                                  int height);
CDrawnPrimitive MakeLinePrimitive(float x1, float y1, float x2, float y2, DWORD color, int width, int height);

// The index of the last cover of a frame, -1 when it has none: nothing
// before it shows.
int LastCover(const std::vector<CDrawnPrimitive>& frame);

// The rectangles of the frame where current's pixels may differ from those
// previous left: empty when nothing changed; the whole frame when either
// has no cover. At most a few rectangles (near ones are merged).
std::vector<CPixelRect> ChangedRects(const std::vector<CDrawnPrimitive>& previous,
                                     const std::vector<CDrawnPrimitive>& current, int width, int height);

// The rectangles to show anew of a frame drawn whole (too much of it changed
// to draw it in parts): a few rectangles that hold every pixel where its
// primitives differ from previous's, made of whole cells of a grid; the
// whole frame when either has no cover.
std::vector<CPixelRect> ShownRects(const std::vector<CDrawnPrimitive>& previous,
                                   const std::vector<CDrawnPrimitive>& current, int width, int height);

} // namespace hgecore
