/*
 * Keeps one Qt GUI application and one offscreen engine for every scene test. Get() creates both
 * lazily, and a global test environment ends them after the last test. Texture helpers lock a new
 * texture and fill it texel by texel. Image helpers write a PNG once per file name into a
 * temporary folder. Capture draws a full-screen background quad, runs the caller's drawing and
 * reads the frame before ending the scene. DrawnArea then bounds every pixel that differs from the
 * background.
 */
#include "offscreen_engine.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace OffscreenEngine {

namespace {

std::unique_ptr<QGuiApplication> g_Application;
HGE* g_Engine = nullptr;  // one reference, taken by Get(), given back at tear-down

// Ends the engine and then the application once every test has run, before
// the process exits: Qt frees its per-thread font caches only while the
// application is destroyed, and its own exit handlers run before those of a
// static application would.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_Engine) {
            g_Engine->System_Shutdown();
            g_Engine->Release();
            g_Engine = nullptr;
        }
        g_Application.reset();
    }
};

// Registering at static initialisation adds the environment before the tests run. The pointer is
// kept only so that the call happens.
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

HTEXTURE MakeTexture(int width, int height, const std::function<DWORD(int, int)>& texel)
{
    HGE* engine = Get();
    const HTEXTURE texture = engine->Texture_Create(width, height);
    DWORD* pixels = engine->Texture_Lock(texture, false);
    // The width from the false call is the row stride, which can exceed the width asked for.
    const int pitch = engine->Texture_GetWidth(texture, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[y * pitch + x] = texel(x, y);
    }
    engine->Texture_Unlock(texture);
    return texture;
}

std::wstring ImageFile(const QString& name, int width, int height, const std::function<DWORD(int, int)>& texel)
{
    // One folder for the whole process, deleted when the static is destroyed at exit.
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // An existing file is reused without being rewritten, so each name must encode all of its
    // content.
    if (!QFile::exists(path)) {
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, texel(x, y));
        }
        image.save(path);
    }
    return path.toStdWString();
}

}  // namespace

std::wstring CodedImage(int width, int height)
{
    return ImageFile(QString("coded_%1x%2.png").arg(width).arg(height), width, height,
                     [](int x, int y) { return CodedTexel(x, y); });
}

std::wstring SolidImage(int width, int height, DWORD color)
{
    // The colour is written as eight zero-padded hex digits, so each colour gets its own file
    // name.
    return ImageFile(QString("solid_%1x%2_%3.png").arg(width).arg(height).arg(color, 8, 16, QChar('0')), width,
                     height, [color](int, int) { return color; });
}

HGE* Get()
{
    // QGuiApplication requires argc and argv to outlive it, hence the statics.
    static int argc = 1;
    static char name[] = "scene_tests";
    static char* argv[] = {name, nullptr};
    if (!g_Application)
        g_Application = std::make_unique<QGuiApplication>(argc, argv);
    if (!g_Engine) {
        g_Engine = hgeCreate(HGE_VERSION);
        g_Engine->System_SetState(HGE_SCREENWIDTH, Width);
        g_Engine->System_SetState(HGE_SCREENHEIGHT, Height);
        g_Engine->System_SetState(HGE_FRAMEFUNC, [] { return false; });
        g_Engine->System_Initiate();
    }
    return g_Engine;
}

HTEXTURE MakeCodedTexture(int width, int height)
{
    return MakeTexture(width, height, [](int x, int y) { return CodedTexel(x, y); });
}

HTEXTURE MakeSolidTexture(int width, int height, DWORD color)
{
    return MakeTexture(width, height, [color](int, int) { return color; });
}

QImage Capture(const std::function<void()>& draw)
{
    HGE* engine = Get();
    engine->Gfx_BeginScene();
    hgeQuad background;
    // The quad spans the whole screen, so every pixel starts as Background before draw runs.
    const float corners[4][2] = {{0, 0}, {Width, 0}, {Width, Height}, {0, Height}};
    for (int i = 0; i < 4; ++i) {
        background.v[i].x = corners[i][0];
        background.v[i].y = corners[i][1];
        background.v[i].col = Background;
    }
    engine->Gfx_RenderQuad(&background);
    draw();
    // The frame is read while the scene is still open, after the caller's drawing.
    QImage frame = engine->Gfx_GetFrame();
    engine->Gfx_EndScene();
    return frame;
}

DWORD PixelAt(const QImage& frame, int x, int y)
{
    return frame.pixel(x, y);
}

QRect DrawnArea(const QImage& frame)
{
    QRect area;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (PixelAt(frame, x, y) != Background)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

}  // namespace OffscreenEngine
