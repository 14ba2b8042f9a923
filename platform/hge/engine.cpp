/*
 * Implements the engine behind the HGE interface, as one shared object that counts its references.
 * System_Initiate creates the child window and sizes the rasterizer to it. System_Start runs the
 * frame and render callbacks and measures the time between frames. Drawing between Gfx_BeginScene
 * and Gfx_EndScene is recorded as primitives. At the scene's end, the recording is compared with
 * the last shown scene, only the changed rectangles are redrawn, and those rectangles go to the
 * window. Decoding textures ahead and opening the audio output both wait for SetOnScreen. The free
 * functions at the end reach these extras through dynamic_cast.
 */
#include "platform/hge/engine.h"
#include "platform/hge/engineextras.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstring>

#include "platform/core/qtstrings.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/textconv.h"

namespace hgecore {

namespace {

// Set by hgeCreate and cleared by Release when the last reference goes, so the next hgeCreate
// builds a fresh engine.
CEngine* g_Engine = nullptr; // the process's engine, alive while referenced

// A rectangle drawn again is compared with its old pixels when it is at most
// this part of the frame.
constexpr int64_t SmallRectParts = 16;

std::wstring WideOrEmpty(const wchar_t* text)
{
    // A null value gives an empty string, so setting the log file to null clears it.
    return text ? std::wstring(text) : std::wstring();
}

// The asset resolver's path for a file name the callers spell.
std::string ResolveWidePath(const wchar_t* filename)
{
    // The wide name is converted to UTF-8 before the resolver sees it.
    return ResolveAssetPath(WideToUtf8(filename));
}

} // namespace

CEngine::CEngine() = default;

CEngine::~CEngine()
{
    // System_Shutdown returns at once when there is no window, so destroying an engine that never
    // started is harmless.
    System_Shutdown();
}

void CEngine::Release()
{
    // Each hgeCreate adds one reference. After two calls the count is 2, and the first Release
    // only drops it to 1. The second Release deletes the engine.
    if (--m_References > 0)
        return;
    if (g_Engine == this)
        g_Engine = nullptr;
    delete this;
}

bool CEngine::System_Initiate()
{
    // An engine that has already started stays as it is, and its log is not opened again.
    if (m_Window)
        return true;
    m_Log.Open(m_LogFile);
    // The log is opened before any check, so the reason for a failure gets written. It is then
    // closed, and the reason is kept for System_GetErrorMessage.
    auto fail = [this](const char* reason) {
        m_ErrorMessage = reason;
        m_Log.Write(std::string("Engine cannot start: ") + reason);
        m_Log.Close();
        return false;
    };
    QWidget* parentWidget = nullptr;
    // A widget is needed only under a parent handle. Without a parent, the window is offscreen:
    // just a handle and a size.
    if (m_ParentWindow) {
        parentWidget = GetWindowWidget(m_ParentWindow);
        if (!parentWidget)
            return fail("the parent window has no widget");
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return fail("a child window needs a widget application");
    }
    // The window is built in a local first, so m_Window stays null on failure. Every method that
    // checks m_Window then stays inert, and System_Initiate can be tried again.
    auto window = std::make_unique<CChildWindow>(parentWidget, m_ScreenWidth, m_ScreenHeight, m_HideMouse,
                                                 &m_Rasterizer);
    if (!window->GetHandle())
        return fail("no window handle");
    m_Window = std::move(window);
    m_ErrorMessage.clear();
    // The rasterizer follows the window's actual size, not the requested size. Clearing m_HadFrame
    // makes the first System_Start report a delta of 0.
    m_Rasterizer.Resize(m_Window->GetWidth(), m_Window->GetHeight());
    m_HadFrame = false;
    m_Delta = 0;
    m_Log.Write(std::string("Engine started ") + (parentWidget ? "in a child window " : "offscreen ")
                + std::to_string(m_Window->GetWidth()) + "x" + std::to_string(m_Window->GetHeight()));
    return true;
}

void CEngine::System_Shutdown()
{
    if (!m_Window)
        return;
    // Audio, effects and textures go before the window. Pending decode-ahead and audio requests
    // are dropped, and m_AudioUnavailable is reset so the next start tries the audio again.
    m_Audio.reset();
    m_Effects.clear();
    m_Textures.Clear();
    m_DecodeAfterFrame.clear();
    m_OpenAudioAfterFrame = false;
    m_InScene = false;
    m_Scene.clear();
    m_ShownScene.clear();
    m_Window.reset();
    m_AudioUnavailable = false;
    m_Log.Write("Engine shut down");
    m_Log.Close();
}

bool CEngine::System_Start()
{
    // Refused before System_Initiate, without a frame function, and from inside a running frame.
    if (!m_Window || !m_FrameFunction || m_InFrame)
        return false;
    auto now = std::chrono::steady_clock::now();
    // Seconds since the previous start: starts at 1.000 s and 1.016 s give a delta of 0.016.
    // Timer_Restart moves the reference point.
    m_Delta = m_HadFrame ? std::chrono::duration<float>(now - m_LastFrameStart).count() : 0.0f;
    m_LastFrameStart = now;
    m_HadFrame = true;
    // Copies: a callback may change the states while it runs.
    hgeCallback frame = m_FrameFunction;
    hgeCallback render = m_RenderFunction;
    // Raised around the callbacks so that a nested System_Start is refused.
    m_InFrame = true;
    frame();
    if (render)
        render();
    m_InFrame = false;
    return true;
}

void CEngine::Timer_Restart()
{
    m_LastFrameStart = std::chrono::steady_clock::now();
}

bool CEngine::System_Snapshot(const wchar_t* filename)
{
    if (!filename || !m_Window)
        return false;
    // Gfx_GetFrame first draws any scene that is still only recorded, so the snapshot holds
    // everything submitted so far.
    return Gfx_GetFrame().save(ToQString(NativePath(std::wstring(filename))), "PNG");
}

void CEngine::System_SetState(hgeBoolState state, bool value)
{
    switch (state) {
    case HGE_WINDOWED: m_Windowed = value; break;
    case HGE_HIDEMOUSE:
        m_HideMouse = value;
        // A live window takes the change now. Otherwise the value is passed to the next window at
        // System_Initiate.
        if (m_Window)
            m_Window->SetHideMouse(value);
        break;
    case HGE_SHOWSPLASH: m_ShowSplash = value; break;
    }
}

void CEngine::System_SetState(hgeFuncState state, hgeCallback value)
{
    (state == HGE_FRAMEFUNC ? m_FrameFunction : m_RenderFunction) = std::move(value);
}

void CEngine::System_SetState(hgeHwndState state, HWND value)
{
    // The parent is taken at System_Initiate; HGE_HWND cannot be set.
    if (state == HGE_HWNDPARENT && !m_Window)
        m_ParentWindow = value;
}

void CEngine::System_SetState(hgeIntState state, int value)
{
    // Any state other than HGE_SCREENWIDTH sets the height. Values are clamped, so 0 becomes 1.
    // Only an offscreen window is resized here; the rasterizer follows at the next Gfx_BeginScene.
    int& size = state == HGE_SCREENWIDTH ? m_ScreenWidth : m_ScreenHeight;
    size = std::clamp(value, 1, CTextureTable::MaximumSide);
    if (m_Window && !m_Window->GetWidget())
        m_Window->Move(0, 0, m_ScreenWidth, m_ScreenHeight);
}

void CEngine::System_SetState(hgeStringState state, const wchar_t* value)
{
    // Every string state sets the log file name, which the next System_Initiate opens.
    m_LogFile = WideOrEmpty(value);
}

bool CEngine::System_GetState(hgeBoolState state)
{
    switch (state) {
    case HGE_WINDOWED: return m_Windowed;
    case HGE_HIDEMOUSE: return m_HideMouse;
    case HGE_SHOWSPLASH: return m_ShowSplash;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

hgeCallback CEngine::System_GetState(hgeFuncState state)
{
    return state == HGE_FRAMEFUNC ? m_FrameFunction : m_RenderFunction;
}

HWND CEngine::System_GetState(hgeHwndState state)
{
    if (state == HGE_HWNDPARENT)
        return m_ParentWindow;
    // Any state other than HGE_HWNDPARENT gives the window's handle, or null when no window
    // exists.
    return m_Window ? m_Window->GetHandle() : nullptr;
}

int CEngine::System_GetState(hgeIntState state)
{
    return state == HGE_SCREENWIDTH ? m_ScreenWidth : m_ScreenHeight;
}

const wchar_t* CEngine::System_GetState(hgeStringState state)
{
    return m_LogFile.c_str();
}

bool CEngine::Gfx_BeginScene(HTARGET target)
{
    // Only the screen target (0) is accepted, and scenes do not nest.
    if (target != 0 || !m_Window || m_InScene)
        return false;
    int width = std::min(m_Window->GetWidth(), CTextureTable::MaximumSide);
    int height = std::min(m_Window->GetHeight(), CTextureTable::MaximumSide);
    if (width != m_Rasterizer.GetWidth() || height != m_Rasterizer.GetHeight())
        m_Rasterizer.Resize(width, height);
    m_InScene = true;
    m_Scene.clear();
    // With partial frames off, each primitive is drawn as it arrives and the scene ends as a whole
    // frame.
    m_DrawingNow = !m_PartialFrames;
    return true;
}

void CEngine::Gfx_EndScene()
{
    if (!m_InScene)
        return;
    m_InScene = false;
    const int width = m_Rasterizer.GetWidth(), height = m_Rasterizer.GetHeight();
    const CPixelRect whole{0, 0, width, height};
    // Compared rectangles are used only when the scene was only recorded and a previous scene was
    // shown at the same size. Otherwise the whole frame counts: 800x600 adds 480000 to
    // m_DrawnPixels.
    const bool sameFrame = !m_DrawingNow && !m_ShownScene.empty() && width == m_ShownWidth
        && height == m_ShownHeight;
    m_DrawnRects = sameFrame ? ChangedRects(m_ShownScene, m_Scene, width, height)
                             : std::vector<CPixelRect>{whole};
    for (const CPixelRect& rect : m_DrawnRects)
        m_DrawnPixels += uint64_t(rect.Area());
    // When the changes cover everything, one full draw replaces clipped redraws.
    if (m_DrawnRects.size() == 1 && m_DrawnRects[0] == whole) {
        if (!m_DrawingNow)
            DrawRecorded(whole);
        // Only a whole frame says which kept samples are no longer drawn.
        m_Rasterizer.EndFrame();
        // Drawn whole since much of it changed (cards flying): shown anew
        // only where it did.
        if (sameFrame)
            m_DrawnRects = ShownRects(m_ShownScene, m_Scene, width, height);
    } else {
        // A rectangle whose pixels come out as they were (a clock's bar that
        // moved less than a pixel) is not shown again.
        std::vector<CPixelRect> shown;
        // The comparison limit is a sixteenth of the frame: 480000 / 16 = 30000 pixels. A 100x300
        // rectangle is compared, while a 200x200 one (40000) is shown without a check.
        for (const CPixelRect& rect : m_DrawnRects) {
            // Only small rectangles are compared: a large one has mostly changed.
            const bool compare = rect.Area() * SmallRectParts <= whole.Area();
            if (compare)
                KeepPixels(rect);
            m_Rasterizer.SetClip(rect.m_Left, rect.m_Top, rect.m_Right, rect.m_Bottom);
            DrawRecorded(rect);
            if (!compare || !SamePixels(rect))
                shown.push_back(rect);
        }
        m_Rasterizer.ClearClip();
        m_DrawnRects = std::move(shown);
    }
    m_DrawingNow = false;
    // The recorded scene becomes the reference for the next comparison, and the old vector's
    // storage is reused for the next recording.
    m_ShownScene.swap(m_Scene);
    m_Scene.clear();
    m_ShownWidth = width;
    m_ShownHeight = height;
    // Nothing reaches the window when every redrawn rectangle came out unchanged.
    if (!m_DrawnRects.empty())
        m_Window->ShowFrame(m_DrawnRects);
}

void CEngine::SetOnScreen()
{
    // Runs once. Textures queued before this point go to the table in the order they were
    // requested, and audio is opened directly instead of being posted.
    if (m_OnScreen)
        return;
    m_OnScreen = true;
    for (HTEXTURE texture : m_DecodeAfterFrame)
        m_Textures.DecodeAhead(texture);
    m_DecodeAfterFrame.clear();
    if (m_OpenAudioAfterFrame) {
        m_OpenAudioAfterFrame = false;
        OpenAudio();
    }
}

void CEngine::OpenAudioAhead()
{
    if (m_OnScreen)
        PostOpenAudio();
    else
        m_OpenAudioAfterFrame = true;
}

void CEngine::PostOpenAudio()
{
    // A zero-delay single shot runs from the event loop. It is tied to m_Posted, so it is dropped
    // if the engine goes first, and the window check skips it after a shutdown.
    QTimer::singleShot(0, &m_Posted, [this]() {
        if (m_Window)
            OpenAudio();
    });
}

void CEngine::OpenAudio()
{
    // One attempt per start: a failure is remembered and logged once, so later plays do not retry.
    if (m_Audio || m_AudioUnavailable)
        return;
    m_Audio = CAudioOutput::Open();
    if (!m_Audio) {
        m_AudioUnavailable = true;
        m_Log.Write("No audio output: sound effects are dropped");
    }
}

void CEngine::DecodeAhead(HTEXTURE texture)
{
    if (m_OnScreen)
        m_Textures.DecodeAhead(texture);
    else
        m_DecodeAfterFrame.push_back(texture);
}

void CEngine::KeepPixels(const CPixelRect& rect)
{
    const int width = rect.m_Right - rect.m_Left;
    // The rectangle's rows are packed one after another in the buffer, each one 4 bytes per pixel
    // wide. Rows in the rasterizer are a full frame width apart.
    m_KeptPixels.resize(size_t(rect.Area()));
    for (int y = rect.m_Top; y < rect.m_Bottom; ++y)
        std::memcpy(&m_KeptPixels[size_t(y - rect.m_Top) * width],
                    m_Rasterizer.GetPixels() + size_t(y) * m_Rasterizer.GetWidth() + rect.m_Left, size_t(width) * 4);
}

bool CEngine::SamePixels(const CPixelRect& rect) const
{
    const int width = rect.m_Right - rect.m_Left;
    // Compares against the layout KeepPixels made, so it must follow KeepPixels on the same
    // rectangle.
    for (int y = rect.m_Top; y < rect.m_Bottom; ++y)
        if (std::memcmp(&m_KeptPixels[size_t(y - rect.m_Top) * width],
                        m_Rasterizer.GetPixels() + size_t(y) * m_Rasterizer.GetWidth() + rect.m_Left,
                        size_t(width) * 4))
            return false;
    return true;
}

void CEngine::DrawRecorded(const CPixelRect& rect)
{
    // A negative result from LastCover means no primitive covers the frame, so drawing starts from
    // the first one.
    const size_t first = size_t(std::max(LastCover(m_Scene), 0));
    // As a batch: what the next picture covers is not drawn first.
    m_Rasterizer.BeginBatch();
    for (size_t k = first; k < m_Scene.size(); ++k)
        if (m_Scene[k].m_Bounds.Intersects(rect))
            DrawPrimitive(m_Scene[k]);
    m_Rasterizer.EndBatch();
}

void CEngine::DrawPrimitive(const CDrawnPrimitive& primitive)
{
    const hgeQuad& quad = primitive.m_Quad;
    // A line uses its first two vertices and the first vertex's colour.
    if (primitive.m_Line) {
        m_Rasterizer.DrawLine(quad.v[0].x, quad.v[0].y, quad.v[1].x, quad.v[1].y, quad.v[0].col);
        return;
    }
    const CTexture* texture = nullptr;
    if (quad.tex) {
        texture = m_Textures.Find(quad.tex);
        // A quad whose texture has since been freed is skipped.
        if (!texture)
            return;
    }
    m_Rasterizer.DrawQuad(quad, texture);
}

void CEngine::DrawSceneNow()
{
    if (!m_InScene || m_DrawingNow)
        return;
    // Once this has drawn the recording, m_DrawingNow makes later primitives draw immediately.
    // Gfx_EndScene then treats the frame as whole.
    DrawRecorded(CPixelRect{0, 0, m_Rasterizer.GetWidth(), m_Rasterizer.GetHeight()});
    m_DrawingNow = true;
}

void CEngine::TextureChanging(HTEXTURE texture)
{
    // Called before a texture is freed or written to. If the recorded scene uses it, the scene is
    // drawn now, while the texture's old pixels still exist.
    if (!m_InScene || m_DrawingNow)
        return;
    for (const CDrawnPrimitive& primitive : m_Scene) {
        if (!primitive.m_Line && primitive.m_Quad.tex == texture) {
            DrawSceneNow();
            return;
        }
    }
}

void CEngine::Gfx_RenderLine(float x1, float y1, float x2, float y2, DWORD color, float)
{
    if (!m_InScene)
        return;
    // The z argument is ignored.
    m_Scene.push_back(
        MakeLinePrimitive(x1, y1, x2, y2, color, m_Rasterizer.GetWidth(), m_Rasterizer.GetHeight()));
    if (m_DrawingNow)
        DrawPrimitive(m_Scene.back());
}

void CEngine::Gfx_RenderQuad(const hgeQuad* quad)
{
    if (!m_InScene || !quad)
        return;
    const CTexture* texture = nullptr;
    if (quad->tex) {
        texture = m_Textures.Find(quad->tex);
        // A quad naming an unknown texture is dropped rather than drawn untextured.
        if (!texture)
            return;
    }
    // The texture's generation and opacity are recorded with the quad for the scene comparison.
    m_Scene.push_back(MakeQuadPrimitive(*quad, texture ? texture->m_Generation : 0, texture && texture->m_Opaque,
                                        m_Rasterizer.GetWidth(), m_Rasterizer.GetHeight()));
    if (m_DrawingNow)
        m_Rasterizer.DrawQuad(*quad, texture);
}

QImage CEngine::Gfx_GetFrame()
{
    DrawSceneNow();
    QImage frame(reinterpret_cast<const uchar*>(m_Rasterizer.GetPixels()), m_Rasterizer.GetWidth(),
                 m_Rasterizer.GetHeight(), m_Rasterizer.GetWidth() * 4, QImage::Format_ARGB32_Premultiplied);
    // The wrapped image borrows the rasterizer's pixels. Converting to straight alpha produces a
    // separate image for the caller.
    return frame.convertToFormat(QImage::Format_ARGB32);
}

HTEXTURE CEngine::Texture_Load(const wchar_t* filename, DWORD, bool)
{
    if (!filename)
        return 0;
    std::string path = ResolveWidePath(filename);
    // 0 means the load failed, and the resolved path is logged. The size and mipmap arguments are
    // ignored.
    HTEXTURE texture = m_Textures.Load(path);
    if (!texture)
        m_Log.Write("Texture_Load: cannot load " + path);
    return texture;
}

HTEXTURE CEngine::Texture_Create(int width, int height)
{
    return m_Textures.Create(width, height);
}

void CEngine::Texture_Free(HTEXTURE texture)
{
    // Must come before Free, while the texture can still be drawn.
    TextureChanging(texture);
    m_Textures.Free(texture);
}

int CEngine::Texture_GetWidth(HTEXTURE texture, bool)
{
    const CTexture* found = m_Textures.Peek(texture);
    // 0 for an unknown handle. The imageSize flag is ignored.
    return found ? found->m_Width : 0;
}

int CEngine::Texture_GetHeight(HTEXTURE texture, bool)
{
    const CTexture* found = m_Textures.Peek(texture);
    return found ? found->m_Height : 0;
}

DWORD* CEngine::Texture_Lock(HTEXTURE texture, bool readOnly, int left, int top, int width, int height)
{
    return m_Textures.Lock(texture, readOnly, left, top, width, height);
}

void CEngine::Texture_Unlock(HTEXTURE texture)
{
    const CTexture* found = m_Textures.Peek(texture);
    // Only a writable lock changes pixels. This is checked before Unlock clears the lock state.
    if (found && found->m_Locked && !found->m_LockedReadOnly)
        TextureChanging(texture);
    m_Textures.Unlock(texture);
}

HEFFECT CEngine::Effect_Load(const wchar_t* filename, DWORD)
{
    if (!filename)
        return 0;
    std::string path = ResolveWidePath(filename);
    std::optional<std::string> bytes = ReadWholeFile(path);
    std::unique_ptr<CWaveSound> sound;
    // A missing file and an undecodable one both end in the same logged failure, returning 0.
    if (bytes)
        sound = DecodeWave(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    if (!sound) {
        m_Log.Write("Effect_Load: cannot load " + path);
        return 0;
    }
    // Effect handles count up from 1, so 0 is never a valid effect.
    HEFFECT effect = m_NextEffect++;
    m_Effects.emplace(effect, std::move(sound));
    return effect;
}

void CEngine::Effect_Free(HEFFECT effect)
{
    // A playing channel keeps its own reference to the samples.
    m_Effects.erase(effect);
}

HCHANNEL CEngine::Effect_PlayEx(HEFFECT effect, int volume, int pan, float pitch, bool loop)
{
    auto found = m_Effects.find(effect);
    if (found == m_Effects.end() || !m_Window)
        return 0;
    // If the audio output was not opened ahead, the first play opens it.
    OpenAudio();
    if (!m_Audio)
        return 0;
    return m_Audio->GetMixer().Play(found->second, volume, pan, pitch, loop);
}

} // namespace hgecore

std::vector<hgecore::CPixelRect> Gfx_GetDrawnRects(HGE* engine)
{
    // These extras need this engine's own class: another HGE implementation gets empty results, 0,
    // false or no effect.
    auto* own = dynamic_cast<hgecore::CEngine*>(engine);
    return own ? own->GetDrawnRects() : std::vector<hgecore::CPixelRect>{};
}

uint64_t Gfx_GetDrawnPixelCount(HGE* engine)
{
    auto* own = dynamic_cast<hgecore::CEngine*>(engine);
    return own ? own->GetDrawnPixelCount() : 0;
}

void Gfx_SetPartialFrames(HGE* engine, bool partial)
{
    if (auto* own = dynamic_cast<hgecore::CEngine*>(engine))
        own->SetPartialFrames(partial);
}

void Texture_DecodeAhead(HGE* engine, HTEXTURE texture)
{
    if (auto* own = dynamic_cast<hgecore::CEngine*>(engine))
        own->DecodeAhead(texture);
}

void System_SetOnScreen(HGE* engine)
{
    if (auto* own = dynamic_cast<hgecore::CEngine*>(engine))
        own->SetOnScreen();
}

bool Texture_IsDecodingAhead(HGE* engine, HTEXTURE texture)
{
    auto* own = dynamic_cast<hgecore::CEngine*>(engine);
    return own && own->IsDecodingAhead(texture);
}

void Audio_OpenAhead(HGE* engine)
{
    if (auto* own = dynamic_cast<hgecore::CEngine*>(engine))
        own->OpenAudioAhead();
}

HGE* hgeCreate(int version)
{
    // A version mismatch returns null. Otherwise every call gets the same engine and adds a
    // reference for Release to balance.
    if (version != HGE_VERSION)
        return nullptr;
    if (!hgecore::g_Engine)
        hgecore::g_Engine = new hgecore::CEngine;
    hgecore::g_Engine->AddReference();
    return hgecore::g_Engine;
}
