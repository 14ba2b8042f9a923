/*
 * Builds the engine quad of a sprite and hands it to the engine. Texture coordinates are
 * recomputed from the pixel rectangle, the texture's allocated size and the flip whenever any of
 * these changes. Screen corners are written into the same quad just before each render call passes
 * it to Gfx_RenderQuad. Render and RenderEx place the quad by its hot spot. SetFlip and
 * SetTextureRect mirror the hot spot out before their change and back in after it, so a hot spot
 * carried by the flip stays on the same point of the image.
 */
#include "platform/hge/hgesprite.h"

#include <cmath>
#include <utility>

namespace {

// Gives the corners of quad, in the order top-left, top-right, bottom-right,
// bottom-left, the members (first, second) of an axis-aligned rectangle from
// (first1, second1) to (first2, second2): screen or texture coordinates.
void SetRectangle(hgeQuad& quad, float hgeVertex::*first, float hgeVertex::*second, float first1, float second1,
                  float first2, float second2)
{
    // The corner order is hgeQuad's: for example (0, 0) to (32, 48) gives (0, 0), (32, 0), (32,
    // 48), (0, 48).
    const float corners[4][2] = {{first1, second1}, {first2, second1}, {first2, second2}, {first1, second2}};
    for (int i = 0; i < 4; ++i) {
        quad.v[i].*first = corners[i][0];
        quad.v[i].*second = corners[i][1];
    }
}

} // namespace

hgeSprite::hgeSprite(HTEXTURE texture, float x, float y, float width, float height)
    : m_TextureX(x), m_TextureY(y), m_TextureWidth(width),
      m_TextureHeight(height), m_Width(width), m_Height(height)
{
    // m_Engine is declared before m_Quad, so the engine reference already exists when
    // UpdateTextureCoordinates asks it for the texture's size.
    m_Quad.tex = texture;
    UpdateTextureCoordinates();
}

void hgeSprite::Render(float x, float y)
{
    // A 32x48 sprite with hot spot (16, 24) drawn at (100, 100) covers (84, 76) to (116, 124).
    float left = x - m_HotSpotX, top = y - m_HotSpotY;
    SetRectangle(m_Quad, &hgeVertex::x, &hgeVertex::y, left, top, left + m_Width, top + m_Height);
    m_Engine->Gfx_RenderQuad(&m_Quad);
}

void hgeSprite::RenderEx(float x, float y, float rotation, float horizontalScale, float verticalScale)
{
    if (verticalScale == 0)
        verticalScale = horizontalScale;
    // Corner offsets from the hot spot are scaled before any rotation, so both scale and rotation
    // pivot on the hot spot.
    float left = -m_HotSpotX * horizontalScale, top = -m_HotSpotY * verticalScale;
    float right = (m_Width - m_HotSpotX) * horizontalScale, bottom = (m_Height - m_HotSpotY) * verticalScale;
    if (rotation == 0) {
        SetRectangle(m_Quad, &hgeVertex::x, &hgeVertex::y, x + left, y + top, x + right, y + bottom);
    } else {
        // With y growing downwards, a positive angle turns clockwise on screen; rotation pi/2
        // moves offset (10, 0) to (0, 10), below the hot spot.
        float cosine = std::cos(rotation), sine = std::sin(rotation);
        const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        for (int i = 0; i < 4; ++i) {
            m_Quad.v[i].x = x + corners[i][0] * cosine - corners[i][1] * sine;
            m_Quad.v[i].y = y + corners[i][0] * sine + corners[i][1] * cosine;
        }
    }
    m_Engine->Gfx_RenderQuad(&m_Quad);
}

void hgeSprite::RenderStretch(float x1, float y1, float x2, float y2)
{
    // Neither the hot spot nor m_Width and m_Height take part here.
    SetRectangle(m_Quad, &hgeVertex::x, &hgeVertex::y, x1, y1, x2, y2);
    m_Engine->Gfx_RenderQuad(&m_Quad);
}

void hgeSprite::SetTexture(HTEXTURE texture)
{
    m_Quad.tex = texture;
    // Texture coordinates are fractions of the allocated size, so a texture of another size
    // changes them.
    UpdateTextureCoordinates();
}

void hgeSprite::SetTextureRect(float x, float y, float width, float height, bool adjustSize)
{
    m_TextureX = x;
    m_TextureY = y;
    m_TextureWidth = width;
    m_TextureHeight = height;
    if (adjustSize) {
        // The hot spot is mirrored back using the old size and then mirrored again using the new
        // size. This keeps a flip-carried hot spot at the same distance from the mirrored edge.
        // Without m_FlipHotSpot both calls do nothing.
        MirrorHotSpot();
        m_Width = width;
        m_Height = height;
        MirrorHotSpot();
    }
    UpdateTextureCoordinates();
}

void hgeSprite::UpdateTextureCoordinates()
{
    // Texture 0, or a handle whose size reads as 0, keeps a divisor of 1, so the coordinates stay
    // in pixels.
    float textureWidth = 1, textureHeight = 1;
    if (m_Quad.tex) {
        int width = m_Engine->Texture_GetWidth(m_Quad.tex), height = m_Engine->Texture_GetHeight(m_Quad.tex);
        if (width > 0 && height > 0) {
            textureWidth = float(width);
            textureHeight = float(height);
        }
    }
    // A rectangle at x 32, width 32, in a 128-wide allocation gives u from 0.25 to 0.5.
    float u1 = m_TextureX / textureWidth, u2 = (m_TextureX + m_TextureWidth) / textureWidth;
    float v1 = m_TextureY / textureHeight, v2 = (m_TextureY + m_TextureHeight) / textureHeight;
    // Swapping the ends mirrors the image inside its rectangle without moving the screen corners.
    if (m_FlipX)
        std::swap(u1, u2);
    if (m_FlipY)
        std::swap(v1, v2);
    SetRectangle(m_Quad, &hgeVertex::tx, &hgeVertex::ty, u1, v1, u2, v2);
}

void hgeSprite::SetColor(DWORD color, int corner)
{
    // -1 colours all four corners; any other value outside 0..3 is ignored.
    if (corner == -1) {
        for (hgeVertex& vertex : m_Quad.v)
            vertex.col = color;
    } else if (corner >= 0 && corner < 4) {
        m_Quad.v[corner].col = color;
    }
}

DWORD hgeSprite::GetColor(int corner) const
{
    // A corner outside 0..3 reads as 0.
    return corner >= 0 && corner < 4 ? m_Quad.v[corner].col : 0;
}

void hgeSprite::SetHotSpot(float x, float y)
{
    m_HotSpotX = x;
    m_HotSpotY = y;
}

void hgeSprite::GetHotSpot(float* x, float* y) const
{
    *x = m_HotSpotX;
    *y = m_HotSpotY;
}

// Mirrors the hot spot along each flipped axis when the flip carries it;
// applying it twice restores the hot spot.
void hgeSprite::MirrorHotSpot()
{
    if (!m_FlipHotSpot)
        return;
    if (m_FlipX)
        m_HotSpotX = m_Width - m_HotSpotX;
    if (m_FlipY)
        m_HotSpotY = m_Height - m_HotSpotY;
}

void hgeSprite::SetFlip(bool flipX, bool flipY, bool flipHotSpot)
{
    // The mirror of the old flip is undone before the new flip is applied. For example, with width
    // 32, hot spot x 10 and flipX carrying the hot spot, x becomes 22; a later SetFlip(false,
    // false) restores 10.
    MirrorHotSpot();
    m_FlipX = flipX;
    m_FlipY = flipY;
    m_FlipHotSpot = flipHotSpot;
    MirrorHotSpot();
    UpdateTextureCoordinates();
}

void hgeSprite::GetFlip(bool* flipX, bool* flipY) const
{
    *flipX = m_FlipX;
    *flipY = m_FlipY;
}

void hgeSprite::GetTextureRect(float* x, float* y, float* width, float* height) const
{
    *x = m_TextureX;
    *y = m_TextureY;
    *width = m_TextureWidth;
    *height = m_TextureHeight;
}
