#pragma once
// The engine behind the HGE interface: its states, the child window, the
// frame, textures and sound effects. One per process (hgeCreate).

#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/hge/audiooutput.h"
#include "platform/hge/childwindow.h"
#include "platform/hge/enginelog.h"
#include "platform/hge/framerecord.h"
#include "platform/hge/hge.h"
#include "platform/hge/rasterizer.h"
#include "platform/hge/texture.h"
#include "platform/hge/wavesound.h"

namespace hgecore {

class CEngine final : public HGE {
public:
    CEngine();
    ~CEngine() override;

    void AddReference() { ++m_References; }

    void Release() override;

    bool System_Initiate() override;
    void System_Shutdown() override;
    bool System_Start() override;
    bool System_Snapshot(const wchar_t* filename) override;
    const char* System_GetErrorMessage() override { return m_ErrorMessage.c_str(); }

    void System_SetState(hgeBoolState state, bool value) override;
    void System_SetState(hgeFuncState state, hgeCallback value) override;
    void System_SetState(hgeHwndState state, HWND value) override;
    void System_SetState(hgeIntState state, int value) override;
    void System_SetState(hgeStringState state, const wchar_t* value) override;
    bool System_GetState(hgeBoolState state) override;
    hgeCallback System_GetState(hgeFuncState state) override;
    HWND System_GetState(hgeHwndState state) override;
    int System_GetState(hgeIntState state) override;
    const wchar_t* System_GetState(hgeStringState state) override;

    float Timer_GetDelta() override { return m_Delta; }
    void Timer_Restart() override;

    bool Gfx_BeginScene(HTARGET target) override;
    void Gfx_EndScene() override;
    void Gfx_RenderLine(float x1, float y1, float x2, float y2, DWORD color, float z) override;
    void Gfx_RenderQuad(const hgeQuad* quad) override;
    QImage Gfx_GetFrame() override;

    HTEXTURE Texture_Load(const wchar_t* filename, DWORD size, bool mipmap) override;
    HTEXTURE Texture_Create(int width, int height) override;
    void Texture_Free(HTEXTURE texture) override;
    int Texture_GetWidth(HTEXTURE texture, bool imageSize) override;
    int Texture_GetHeight(HTEXTURE texture, bool imageSize) override;
    DWORD* Texture_Lock(HTEXTURE texture, bool readOnly, int left, int top, int width, int height) override;
    void Texture_Unlock(HTEXTURE texture) override;

    HEFFECT Effect_Load(const wchar_t* filename, DWORD size) override;
    void Effect_Free(HEFFECT effect) override;
    HCHANNEL Effect_PlayEx(HEFFECT effect, int volume, int pan, float pitch, bool loop) override;

    const std::vector<CPixelRect>& GetDrawnRects() const { return m_DrawnRects; }
    uint64_t GetDrawnPixelCount() const { return m_DrawnPixels; }
    void SetPartialFrames(bool partial) { m_PartialFrames = partial; }
    // The engine window's first pixels are on the screen (its owner knows
    // when; it stays so for the engine's life): what waited for them starts
    // now. Until then nothing is decoded ahead and the audio output stays
    // closed, so neither competes with them.
    void SetOnScreen();
    // Has the texture's pixels decoded ahead, in the event loop's idle
    // moments, once the first frame is on the screen (start-up is not held
    // up by it).
    void DecodeAhead(HTEXTURE texture);
    bool IsDecodingAhead(HTEXTURE texture) const { return m_Textures.IsDecodingAhead(texture); }
    // Opens the audio output from the event loop once the first frame is
    // on the screen, so that neither the first pixels nor the first sound
    // wait for it.
    void OpenAudioAhead();

private:
    void OpenAudio();
    void PostOpenAudio();
    // Draws the scene's primitives that touch rect, from the last that covers
    // the frame on (everything when none does).
    void DrawRecorded(const CPixelRect& rect);
    void DrawPrimitive(const CDrawnPrimitive& primitive);
    // The pixels of the scene so far are wanted before its end, or a texture
    // it drew changes: what it recorded is drawn whole, and the rest of the
    // scene draws as it comes.
    void DrawSceneNow();
    // The frame's pixels in rect before it is drawn again, and whether they
    // are the same after.
    void KeepPixels(const CPixelRect& rect);
    bool SamePixels(const CPixelRect& rect) const;
    void TextureChanging(HTEXTURE texture);

    int m_References = 0;

    // States.
    hgeCallback m_FrameFunction;
    hgeCallback m_RenderFunction;
    bool m_Windowed = true;
    bool m_HideMouse = false;
    bool m_ShowSplash = false;
    HWND m_ParentWindow = nullptr;
    int m_ScreenWidth = 800;
    int m_ScreenHeight = 600;
    std::wstring m_LogFile;
    std::string m_ErrorMessage;

    std::unique_ptr<CChildWindow> m_Window; // exists between System_Initiate and System_Shutdown
    CEngineLog m_Log;
    CRasterizer m_Rasterizer;
    CTextureTable m_Textures;
    bool m_InScene = false;
    bool m_InFrame = false;
    // The scene being recorded and the last one shown (see framerecord.h).
    std::vector<CDrawnPrimitive> m_Scene, m_ShownScene;
    int m_ShownWidth = 0, m_ShownHeight = 0; // the size m_ShownScene was drawn at
    bool m_DrawingNow = false; // the open scene draws as it comes, and whole
    bool m_PartialFrames = true;
    std::vector<CPixelRect> m_DrawnRects; // by the last finished scene
    uint64_t m_DrawnPixels = 0;           // in the rectangles of every finished scene
    std::vector<uint32_t> m_KeptPixels;   // KeepPixels
    std::vector<HTEXTURE> m_DecodeAfterFrame; // DecodeAhead before the first frame is on the screen
    bool m_OnScreen = false;                  // SetOnScreen

    std::chrono::steady_clock::time_point m_LastFrameStart;
    bool m_HadFrame = false;
    float m_Delta = 0;

    std::map<HEFFECT, std::shared_ptr<const CWaveSound>> m_Effects;
    HEFFECT m_NextEffect = 1; // handles are never reused
    std::unique_ptr<CAudioOutput> m_Audio; // opened ahead or at the first play
    bool m_AudioUnavailable = false;
    bool m_OpenAudioAfterFrame = false; // OpenAudioAhead before the first frame is on the screen
    // The context of work posted to the event loop: dropped with the engine.
    QObject m_Posted;
};

} // namespace hgecore
