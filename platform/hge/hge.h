#pragma once
// The 2D engine the card table is drawn with: one engine object made by
// hgeCreate and used through the HGE interface, plus hgeSprite
// (platform/hge/hgesprite.h).
//
// The engine renders in software into a 32-bit ARGB frame. It runs either as a
// Qt child widget inside a parent window (HGE_HWNDPARENT names a window that
// has a widget, see platform/hge/enginewindow.h) or offscreen, without a
// widget, at HGE_SCREENWIDTH x HGE_SCREENHEIGHT (tests, screenshots).
//
// Frames are driven by the caller: each System_Start runs exactly one frame,
// the frame callback and then the render callback.
//
// Handles (HTEXTURE, HEFFECT, HCHANNEL) are numbers looked up in the engine's
// tables, never pointers: a stale or foreign handle is ignored, and 0 is never
// a valid handle.
//
// Thread affinity: everything runs on the thread that owns the Qt event loop.

#include <cstdint>
#include <functional>

#include "platform/core/win32.h"

class QImage;

// The interface version the callers pass to hgeCreate.
constexpr int HGE_VERSION = 0x180;

using HTEXTURE = uint32_t;
using HEFFECT = uint32_t;
using HCHANNEL = uint32_t;
// A render target; only 0, the frame itself, exists.
using HTARGET = uint32_t;

// A frame or render callback. Its result does not stop anything: every
// System_Start runs exactly one frame.
using hgeCallback = std::function<bool()>;

enum hgeBoolState {
    HGE_WINDOWED = 1,   // always windowed; kept for the callers' start-up
    HGE_HIDEMOUSE = 2,  // true hides the pointer over the engine window
    HGE_SHOWSPLASH = 3, // no splash is ever shown; kept for the callers
};

enum hgeFuncState {
    HGE_FRAMEFUNC = 10,
    HGE_RENDERFUNC = 11,
};

enum hgeHwndState {
    HGE_HWND = 20,       // the engine's child window (read only; null before System_Initiate)
    // The window whose widget (SetWindowWidget) hosts the engine window, taken
    // at System_Initiate; null runs the engine offscreen.
    HGE_HWNDPARENT = 21,
};

enum hgeIntState {
    HGE_SCREENWIDTH = 30,  // frame size in offscreen mode (default 800)
    HGE_SCREENHEIGHT = 31, // default 600; in a widget the frame follows its size
};

enum hgeStringState {
    HGE_LOGFILE = 40, // UTF-16 path of the engine's log; unset means no log
};

// One corner of a textured quad: screen position, z (not used for ordering:
// quads are drawn in call order), colour 0xAARRGGBB multiplied into the texel,
// and texture coordinates in 0..1 of the texture's allocated size.
struct hgeVertex {
    float x = 0;
    float y = 0;
    float z = 0.5f;
    DWORD col = 0xFFFFFFFF;
    float tx = 0;
    float ty = 0;
};

// Corners in order top-left, top-right, bottom-right, bottom-left (for an
// unrotated quad). Texture 0 draws the vertex colours alone.
struct hgeQuad {
    hgeVertex v[4];
    HTEXTURE tex = 0;
};

class HGE {
public:
    // Drops one reference; the engine is destroyed with the last one
    // (hgeCreate and every hgeSprite hold one each).
    virtual void Release() = 0;

    // Creates the engine window (a widget inside HGE_HWNDPARENT's widget, or
    // offscreen without a parent widget) and the frame. False when the
    // engine cannot start; it may then be released.
    virtual bool System_Initiate() = 0;
    // Frees every texture and effect, destroys the engine window and closes
    // the log. The states stay; System_Initiate may run again.
    virtual void System_Shutdown() = 0;
    // Runs exactly one frame: the frame callback, then the render callback.
    // False before System_Initiate or without a frame callback.
    virtual bool System_Start() = 0;
    // Writes the last finished frame as a PNG file; false when it cannot.
    virtual bool System_Snapshot(const wchar_t* filename) = 0;
    // Why the last System_Initiate failed; empty once one has succeeded.
    virtual const char* System_GetErrorMessage() = 0;

    virtual void System_SetState(hgeBoolState state, bool value) = 0;
    virtual void System_SetState(hgeFuncState state, hgeCallback value) = 0;
    virtual void System_SetState(hgeHwndState state, HWND value) = 0;
    virtual void System_SetState(hgeIntState state, int value) = 0;
    virtual void System_SetState(hgeStringState state, const wchar_t* value) = 0;
    virtual bool System_GetState(hgeBoolState state) = 0;
    virtual hgeCallback System_GetState(hgeFuncState state) = 0;
    virtual HWND System_GetState(hgeHwndState state) = 0;
    virtual int System_GetState(hgeIntState state) = 0;
    // An empty string when unset.
    virtual const wchar_t* System_GetState(hgeStringState state) = 0;

    // Seconds between the start of the previous frame and this one (0 in the
    // first frame).
    virtual float Timer_GetDelta() = 0;
    // The next frame's delta counts from now: frames resume after a rest in
    // which the scene did not move, and the rest is no frame time.
    virtual void Timer_Restart() = 0;

    // Opens drawing into the frame (target 0, the only one). False before
    // System_Initiate, for another target, or when a scene is already open.
    virtual bool Gfx_BeginScene(HTARGET target = 0) = 0;
    // Closes drawing and shows the frame in the engine window.
    virtual void Gfx_EndScene() = 0;
    // A one-pixel line from (x1, y1) to (x2, y2), alpha-blended.
    virtual void Gfx_RenderLine(float x1, float y1, float x2, float y2, DWORD color = 0xFFFFFFFF,
                                float z = 0.5f) = 0;
    // A textured quad with its vertex colours multiplied in, alpha-blended:
    // texels 1:1 on pixels when the quad is an unscaled axis-aligned copy,
    // bilinear sampling otherwise. Drawing happens only inside a scene.
    virtual void Gfx_RenderQuad(const hgeQuad* quad) = 0;
    // The frame as drawn so far (straight ARGB32), for tests and tools.
    virtual QImage Gfx_GetFrame() = 0;

    // Loads a PNG, BMP or JPEG file; the path goes through the asset path
    // resolver. size and mipmap are accepted for the callers and not used.
    // 0 when the file cannot be loaded.
    virtual HTEXTURE Texture_Load(const wchar_t* filename, DWORD size = 0, bool mipmap = false) = 0;
    // A transparent 32-bit texture; 0 when either side is not positive or too
    // large.
    virtual HTEXTURE Texture_Create(int width, int height) = 0;
    virtual void Texture_Free(HTEXTURE texture) = 0;
    // imageSize true: the image's own size; false: the allocated size (the row
    // pitch in pixels of a locked texture). 0 for an unknown handle.
    virtual int Texture_GetWidth(HTEXTURE texture, bool imageSize = false) = 0;
    virtual int Texture_GetHeight(HTEXTURE texture, bool imageSize = false) = 0;
    // Pixels 0xAARRGGBB (straight alpha) of the rectangle (the whole texture
    // when width or height is 0), rows Texture_GetWidth(texture, false) apart;
    // the pointer is to the rectangle's first pixel. Written pixels take
    // effect at Texture_Unlock unless readOnly. Null for an unknown handle, a
    // texture already locked, or a rectangle outside the texture.
    virtual DWORD* Texture_Lock(HTEXTURE texture, bool readOnly = true, int left = 0, int top = 0,
                                int width = 0, int height = 0) = 0;
    virtual void Texture_Unlock(HTEXTURE texture) = 0;

    // Loads a PCM WAV file (8 or 16 bit, mono or stereo) through the asset path
    // resolver; size is accepted for the callers and not used. 0 when the file
    // cannot be loaded.
    virtual HEFFECT Effect_Load(const wchar_t* filename, DWORD size = 0) = 0;
    virtual void Effect_Free(HEFFECT effect) = 0;
    // Plays the effect: volume 0..100, pan -100 (left) .. 100 (right), pitch
    // a speed factor (1 = as recorded), loop until the engine shuts down.
    // Returns a channel, or 0 when nothing plays (unknown effect, no audio
    // device: dropped silently).
    virtual HCHANNEL Effect_PlayEx(HEFFECT effect, int volume = 100, int pan = 0, float pitch = 1.0f,
                                   bool loop = false) = 0;

protected:
    virtual ~HGE() = default;
};

// The engine of this process, created on the first call; every call adds a
// reference that Release drops. Null for another interface version.
HGE* hgeCreate(int version);
