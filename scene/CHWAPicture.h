#pragma once

#include <string>

#include "platform/hge/hge.h"
#include "scene/CHgeWindowAction.h"

class hgeSprite;

// The basic image widget and the base of most widgets: draws one image (its
// own texture or an outside sprite) into its window in one of nine modes.
//
// Draw modes (w x h the window's unscaled size, S its effective scale):
//   1 cover: the texture cropped to the window's aspect, centred, stretched
//   2 contain: the image fitted inside the window with its aspect, centred
//   3 stretch: the image over the window
//   4 tile: the texture repeated at its size times S, partial tiles cut
//   5 centre: the texture at its size times S, centred and cropped
//   6 rotate: the image turned by the angle about its centre (or corner)
//   7 place: the image at the offset, at its size times S
//   8 place and rotate: as 7, turned by the angle
//   9 crop at offset: the texture shifted by the offset in the engine window
//   0 (or any other): nothing
// Modes 2, 3, 6, 7 and 8 draw the outside sprite instead of the texture when
// one is set; modes 1, 4, 5 and 9 use only the texture. A size that a mode
// divides by or tiles with that is not positive draws nothing.
class CHWAPicture : public CHgeWindowAction {
public:
    CHWAPicture();
    ~CHWAPicture() override;

    // The window's behaviour as a picture; null when it is none.
    static CHWAPicture* FromWindow(CHgeWindow* window);

    // Frees the old texture first, also when the new load fails.
    bool LoadPicture(const std::wstring& path);
    void FreePicture();
    // Empty when no image is loaded.
    std::wstring GetPath() const { return m_ImagePath; }
    int GetTextureWidth() const;
    int GetTextureHeight() const;

    void SetDrawMode(int mode) { m_DrawMode = mode; }
    int GetDrawMode() const { return m_DrawMode; }
    void SetPixelSnap(bool snap) { m_PixelSnap = snap; }
    // Not owned: the caller keeps the sprite alive while it is set.
    void SetSprite(hgeSprite* sprite) { m_Sprite = sprite; }
    void SetAngle(float radians) { m_Angle = radians; }
    void SetRotateAboutCorner(bool aboutCorner) { m_RotateAboutCorner = aboutCorner; }
    void SetOffset(float x, float y);
    void SetOffsetX(float x) { m_OffsetX = x; }
    void SetOffsetY(float y) { m_OffsetY = y; }
    float GetOffsetX() const { return m_OffsetX; }
    float GetOffsetY() const { return m_OffsetY; }
    float GetAngle() const { return m_Angle; }
    hgeSprite* GetSprite() const { return m_Sprite; }

    // trunc(v + 0.5) with pixel snap on, else v.
    float Snap(float v) const;

    void Update(float dt) override;
    void Render() override;

private:
    struct Frame;  // the owner's geometry for one draw

    void RenderOwnTexture(const Frame& frame);
    void RenderImage(const Frame& frame, hgeSprite& image, float imageWidth, float imageHeight);
    void RenderCover(const Frame& frame);
    void RenderTiles(const Frame& frame);
    void RenderCentred(const Frame& frame);
    void RenderCropAtOffset(const Frame& frame);
    // A rectangle of the texture stretched over a screen rectangle.
    void StretchTexture(DWORD color, float sourceX, float sourceY, float sourceWidth, float sourceHeight, float x,
                        float y, float width, float height);
    void Stretch(hgeSprite& sprite, float x, float y, float width, float height);

    std::wstring m_ImagePath;
    int m_DrawMode = 1;
    HTEXTURE m_Texture = 0;  // owned
    float m_Angle = 0;
    bool m_RotateAboutCorner = false;
    float m_OffsetX = 0;
    float m_OffsetY = 0;
    hgeSprite* m_Sprite = nullptr;  // not owned
    bool m_PixelSnap = false;
};
