#pragma once
// A sprite: a rectangle of a texture drawn through the engine with a hot spot
// (the point placed at the drawing position and the centre of rotation and
// scale), a colour per corner multiplied into the texels, and a flip.
//
// A sprite holds a reference to the process's engine (hgeCreate) for its
// whole life; the texture stays owned by the engine's caller.

#include "platform/hge/hge.h"

namespace hgecore {

// One reference to the process's engine, taken on construction and on copy,
// dropped on destruction.
class CEngineReference {
public:
    CEngineReference() : m_Engine(hgeCreate(HGE_VERSION)) {}
    CEngineReference(const CEngineReference&) : CEngineReference() {}
    CEngineReference& operator=(const CEngineReference&) { return *this; }
    ~CEngineReference() { m_Engine->Release(); }

    HGE* operator->() const { return m_Engine; }

private:
    HGE* m_Engine;
};

} // namespace hgecore

class hgeSprite {
public:
    // Over the rectangle (x, y, width, height) of texture, in texture pixels.
    // Texture 0 is allowed: the sprite then draws its colour alone.
    hgeSprite(HTEXTURE texture, float x, float y, float width, float height);

    // The hot spot at (x, y), unscaled.
    void Render(float x, float y);
    // Rotated by rotation radians (clockwise on screen) and scaled about the
    // hot spot, which lands on (x, y). verticalScale 0 means the same as
    // horizontalScale.
    void RenderEx(float x, float y, float rotation, float horizontalScale = 1.0f,
                  float verticalScale = 0.0f);
    // Stretched over the rectangle with corners (x1, y1) and (x2, y2); the hot
    // spot is not used.
    void RenderStretch(float x1, float y1, float x2, float y2);

    // Keeps the texture rectangle in pixels; a texture of another size maps it
    // anew.
    void SetTexture(HTEXTURE texture);
    // adjustSize true also makes width and height the rectangle's.
    void SetTextureRect(float x, float y, float width, float height, bool adjustSize = true);
    // corner 0..3 (top-left, top-right, bottom-right, bottom-left), -1 for all.
    void SetColor(DWORD color, int corner = -1);
    void SetHotSpot(float x, float y);
    // Mirrors the image inside its rectangle; flipHotSpot true mirrors the hot
    // spot with it (x -> width - x, y -> height - y).
    void SetFlip(bool flipX, bool flipY, bool flipHotSpot = false);

    HTEXTURE GetTexture() const { return m_Quad.tex; }
    void GetTextureRect(float* x, float* y, float* width, float* height) const;
    DWORD GetColor(int corner = 0) const;
    void GetHotSpot(float* x, float* y) const;
    void GetFlip(bool* flipX, bool* flipY) const;
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }

private:
    void UpdateTextureCoordinates();
    void MirrorHotSpot();

    hgecore::CEngineReference m_Engine;
    hgeQuad m_Quad;
    float m_TextureX, m_TextureY, m_TextureWidth, m_TextureHeight; // in texture pixels
    float m_Width, m_Height; // drawn size before scaling
    float m_HotSpotX = 0, m_HotSpotY = 0;
    bool m_FlipX = false, m_FlipY = false, m_FlipHotSpot = false;
};
