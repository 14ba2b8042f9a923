/*
 * Draws one image into its owner window each frame, in the mode held by m_DrawMode. Render takes a
 * snapshot of the owner's geometry, scale, alpha and texture size in a Frame, then dispatches on
 * the mode. Texture-only modes have their own routines. Sprite-capable modes go through
 * RenderImage, using either the outside sprite (whose colour and hot spot are restored afterwards)
 * or a temporary sprite over the owned texture. Every position passes through Snap, and the owned
 * texture is freed on reload and on destruction.
 */
#include "scene/CHWAPicture.h"

#include <algorithm>

#include "platform/hge/hgesprite.h"
#include "scene/CHgeWindow.h"

// Built once per Render, so every mode reads one consistent snapshot. The screen fields come from
// the owner's screen getters, and the unscaled ones come from its plain size.
struct CHWAPicture::Frame {
    float X, Y;          // screen position
    float W, H;          // screen size
    float w, h;          // unscaled size
    float S;             // effective scale
    float tw, th;        // the texture's image size, 0 without texture
    DWORD color;         // white with the owner's alpha
};

namespace {

// Restores an outside sprite's colour and hot spot after a draw changed them.
class SpriteStateGuard {
public:
    explicit SpriteStateGuard(hgeSprite& sprite) : m_Sprite(sprite)
    {
        // All four corner colours are saved because RenderImage's SetColor overwrites every
        // corner; modes 6 and 8 also move the hot spot.
        for (int corner = 0; corner < 4; ++corner)
            m_Colors[corner] = sprite.GetColor(corner);
        sprite.GetHotSpot(&m_HotSpotX, &m_HotSpotY);
    }
    ~SpriteStateGuard()
    {
        for (int corner = 0; corner < 4; ++corner)
            m_Sprite.SetColor(m_Colors[corner], corner);
        m_Sprite.SetHotSpot(m_HotSpotX, m_HotSpotY);
    }
    SpriteStateGuard(const SpriteStateGuard&) = delete;
    SpriteStateGuard& operator=(const SpriteStateGuard&) = delete;

private:
    hgeSprite& m_Sprite;
    DWORD m_Colors[4];
    float m_HotSpotX = 0;
    float m_HotSpotY = 0;
};

}  // namespace

CHWAPicture::CHWAPicture() = default;

CHWAPicture::~CHWAPicture()
{
    FreePicture();
}

CHWAPicture* CHWAPicture::FromWindow(CHgeWindow* window)
{
    return window ? dynamic_cast<CHWAPicture*>(window->GetAction()) : nullptr;
}

bool CHWAPicture::LoadPicture(const std::wstring& path)
{
    FreePicture();
    if (!m_Engine)
        return false;
    // The old texture is already freed, so a failed load, or a missing engine, leaves the picture
    // empty with an empty path.
    m_Texture = m_Engine->Texture_Load(path.c_str());
    if (m_Texture)
        m_ImagePath = path;
    return m_Texture != 0;
}

void CHWAPicture::FreePicture()
{
    if (m_Texture && m_Engine)
        m_Engine->Texture_Free(m_Texture);
    m_Texture = 0;
    m_ImagePath.clear();
}

int CHWAPicture::GetTextureWidth() const
{
    // HGE's original flag asks for the loaded image's size rather than the possibly padded texture
    // size, so source rectangles stay inside the picture.
    return m_Texture && m_Engine ? m_Engine->Texture_GetWidth(m_Texture, true) : 0;
}

int CHWAPicture::GetTextureHeight() const
{
    return m_Texture && m_Engine ? m_Engine->Texture_GetHeight(m_Texture, true) : 0;
}

void CHWAPicture::SetOffset(float x, float y)
{
    m_OffsetX = x;
    m_OffsetY = y;
}

float CHWAPicture::Snap(float v) const
{
    // This truncates v + 0.5: 2.4 gives 2 and 2.5 gives 3, but -1.6 gives -1 because truncation
    // goes toward zero.
    return m_PixelSnap ? static_cast<float>(static_cast<int>(v + 0.5f)) : v;
}

void CHWAPicture::Update(float) {}

void CHWAPicture::Render()
{
    // Alpha 0 skips drawing entirely; otherwise the alpha travels in frame.color as white with
    // that alpha.
    if (m_DrawMode == 0 || (!m_Texture && !m_Sprite) || !m_Owner || m_Owner->GetAlpha() == 0)
        return;
    const CHgeWindow& owner = *m_Owner;
    const Frame frame{owner.GetScreenX(),
                      owner.GetScreenY(),
                      owner.GetScreenWidth(),
                      owner.GetScreenHeight(),
                      owner.GetWidth(),
                      owner.GetHeight(),
                      owner.GetScale(),
                      static_cast<float>(GetTextureWidth()),
                      static_cast<float>(GetTextureHeight()),
                      static_cast<DWORD>(owner.GetAlpha()) << 24 | 0xFFFFFF};

    switch (m_DrawMode) {
    case 1: RenderCover(frame); return;
    case 4: RenderTiles(frame); return;
    case 5: RenderCentred(frame); return;
    case 9: RenderCropAtOffset(frame); return;
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
        if (m_Sprite) {
            SpriteStateGuard restore(*m_Sprite);
            // The sprite's size, truncated to whole pixels, serves as its image size. The guard
            // restores the sprite when this scope ends.
            RenderImage(frame, *m_Sprite, static_cast<float>(static_cast<int>(m_Sprite->GetWidth())),
                        static_cast<float>(static_cast<int>(m_Sprite->GetHeight())));
        } else {
            RenderOwnTexture(frame);
        }
        return;
    default: return;
    }
}

void CHWAPicture::RenderOwnTexture(const Frame& frame)
{
    // A texture whose size reads 0, because none is loaded or there is no engine, draws nothing.
    if (frame.tw <= 0 || frame.th <= 0)
        return;
    hgeSprite image(m_Texture, 0, 0, frame.tw, frame.th);
    RenderImage(frame, image, frame.tw, frame.th);
}

void CHWAPicture::RenderImage(const Frame& frame, hgeSprite& image, float iw, float ih)
{
    image.SetColor(frame.color);
    switch (m_DrawMode) {
    case 2: {
        if (iw <= 0 || ih <= 0)
            return;
        float dw, dh;
        // This compares aspects. For a 400x200 window and a 100x100 image, 200 < 400, so the
        // height fills and the width becomes H, centred across. Otherwise the width fills and the
        // height follows.
        if (frame.h * (iw / ih) < frame.w) {
            dw = static_cast<float>(static_cast<int>(frame.H * iw / ih));
            dh = static_cast<float>(static_cast<int>(frame.H + 0.5f));
        } else {
            dw = static_cast<float>(static_cast<int>(frame.W + 0.5f));
            dh = static_cast<float>(static_cast<int>(frame.W * ih / iw));
        }
        Stretch(image, frame.X + (frame.W - dw) * 0.5f, frame.Y + (frame.H - dh) * 0.5f, dw, dh);
        return;
    }
    case 3: Stretch(image, frame.X, frame.Y, frame.W, frame.H); return;
    case 6:
    case 8: {
        // RenderEx turns and scales about the hot spot, so the hot spot picks the pivot: the
        // image's corner or its centre.
        if (m_RotateAboutCorner)
            image.SetHotSpot(0, 0);
        else
            image.SetHotSpot(iw * 0.5f, ih * 0.5f);
        // Mode 6 puts the pivot at the window's centre; mode 8 puts it at the offset, scaled by S
        // from the window's corner.
        const float x = m_DrawMode == 6 ? frame.X + frame.W * 0.5f : frame.X + m_OffsetX * frame.S;
        const float y = m_DrawMode == 6 ? frame.Y + frame.H * 0.5f : frame.Y + m_OffsetY * frame.S;
        image.RenderEx(Snap(x), Snap(y), m_Angle, frame.S, frame.S);
        return;
    }
    case 7:
        // Both the offset and the image size are scaled by S, so the placement keeps its
        // proportions at any scale.
        Stretch(image, frame.X + m_OffsetX * frame.S, frame.Y + m_OffsetY * frame.S, iw * frame.S, ih * frame.S);
        return;
    default: return;
    }
}

void CHWAPicture::RenderCover(const Frame& frame)
{
    const float w = frame.w, h = frame.h, tw = frame.tw, th = frame.th;
    if (w <= 0 || h <= 0 || tw <= 0 || th <= 0)
        return;
    // When the texture is wider than the window's aspect, columns are cropped: a 400x200 window
    // over an 800x200 texture takes 400 columns from x 200. Otherwise rows are cropped: over a
    // 300x300 texture, c is 150 rows starting at 75.
    if (tw > (w / h) * th) {
        const float c = static_cast<float>(static_cast<int>((w / h) * th));
        StretchTexture(frame.color, (tw - c) * 0.5f, 0, c, th, frame.X, frame.Y, frame.W, frame.H);
    } else {
        const int c = static_cast<int>((h / w) * tw);
        const int top = (static_cast<int>(th) - c) / 2;
        StretchTexture(frame.color, 0, static_cast<float>(top), tw, static_cast<float>(c), frame.X, frame.Y, frame.W,
                       frame.H);
    }
}

void CHWAPicture::RenderTiles(const Frame& frame)
{
    const float tw = frame.tw, th = frame.th, S = frame.S;
    if (frame.w <= 0 || frame.h <= 0 || tw <= 0 || th <= 0)
        return;
    // For a 250x100 window over a 100x40 texture, this gives 2x2 full tiles, then a 50-wide
    // column, a 20-high row and a 50x20 corner. Partial tiles take the texture's top-left part.
    const int nx = static_cast<int>(frame.w / tw);
    const int ny = static_cast<int>(frame.h / th);
    const float rw = static_cast<float>(static_cast<int>(frame.w - tw * nx));
    const float rh = static_cast<float>(static_cast<int>(frame.h - th * ny));
    const auto tileX = [&](int column) { return frame.X + column * tw * S; };
    const auto tileY = [&](int row) { return frame.Y + row * th * S; };

    for (int i = 0; i < ny; ++i) {
        for (int j = 0; j < nx; ++j)
            StretchTexture(frame.color, 0, 0, tw, th, tileX(j), tileY(i), tw * S, th * S);
        if (rw > 0)
            StretchTexture(frame.color, 0, 0, rw, th, tileX(nx), tileY(i), rw * S, th * S);
    }
    if (rh > 0) {
        for (int j = 0; j < nx; ++j)
            StretchTexture(frame.color, 0, 0, tw, rh, tileX(j), tileY(ny), tw * S, rh * S);
    }
    if (rw > 0 && rh > 0)
        StretchTexture(frame.color, 0, 0, rw, rh, tileX(nx), tileY(ny), rw * S, rh * S);
}

void CHWAPicture::RenderCentred(const Frame& frame)
{
    if (frame.w <= 0 || frame.h <= 0 || frame.tw <= 0 || frame.th <= 0)
        return;
    // Source start, source length and screen offset along one axis.
    struct Span {
        float source, length, offset;
    };
    // Along one axis, a window narrower than the texture shows the middle part (window 100,
    // texture 300: source 100, length 100, offset 0). A wider window places the whole texture
    // centred (window 300, texture 100: offset 100).
    const auto centre = [](float window, float texture) {
        if (window < texture)
            return Span{static_cast<float>(static_cast<int>((texture - window) * 0.5f)),
                        static_cast<float>(static_cast<int>(window)), 0};
        return Span{0, texture, static_cast<float>(static_cast<int>((window - texture) * 0.5f))};
    };
    const Span across = centre(frame.w, frame.tw);
    const Span down = centre(frame.h, frame.th);
    StretchTexture(frame.color, across.source, down.source, across.length, down.length,
                   frame.X + across.offset * frame.S, frame.Y + down.offset * frame.S, across.length * frame.S,
                   down.length * frame.S);
}

void CHWAPicture::RenderCropAtOffset(const Frame& frame)
{
    if (frame.tw <= 0 || frame.th <= 0)
        return;
    // Source start, source length and screen position along one axis.
    struct Span {
        float source, length, screen;
    };
    const auto crop = [&frame](float offset, float texture, float window) {
        // A negative offset cuts that much off the texture's start and draws at 0; a positive one
        // draws the texture at offset times S. The length is capped at the window's size, so
        // offset -30, texture 200 and window 100 give source 30 and length 100. The window's
        // position is not added.
        Span span = offset < 0 ? Span{-offset, texture + offset, 0} : Span{0, texture, offset * frame.S};
        span.length = std::min(span.length, window);
        return span;
    };
    const Span across = crop(m_OffsetX, frame.tw, frame.w);
    const Span down = crop(m_OffsetY, frame.th, frame.h);
    // An offset at or beyond minus the texture's size leaves nothing to draw.
    if (across.length <= 0 || down.length <= 0)
        return;
    // A new sprite's hot spot is its top-left corner, so RenderEx scales by S from the computed
    // position without turning.
    hgeSprite part(m_Texture, across.source, down.source, across.length, down.length);
    part.SetColor(frame.color);
    part.RenderEx(Snap(across.screen), Snap(down.screen), 0, frame.S, frame.S);
}

void CHWAPicture::StretchTexture(DWORD color, float sourceX, float sourceY, float sourceWidth, float sourceHeight,
                                 float x, float y, float width, float height)
{
    // A temporary sprite is made for each rectangle, so the many calls from tiling never change a
    // shared sprite's state.
    hgeSprite part(m_Texture, sourceX, sourceY, sourceWidth, sourceHeight);
    part.SetColor(color);
    Stretch(part, x, y, width, height);
}

void CHWAPicture::Stretch(hgeSprite& sprite, float x, float y, float width, float height)
{
    // Both corners are snapped rather than the size, so adjacent tiles that share an edge land on
    // the same pixel and leave no seam.
    sprite.RenderStretch(Snap(x), Snap(y), Snap(x + width), Snap(y + height));
}
