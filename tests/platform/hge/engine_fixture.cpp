/*
 * Gives the drawing tests an engine on a 48 x 40 offscreen frame, one widget application per
 * process, and pixel helpers. EngineTest::SetUp makes the application if none exists, creates the
 * engine, sets the screen size and initiates it; TearDown shuts it down and releases it.
 * MakeTexture fills a texture through a lock, Draw clears the frame, runs a scene and returns the
 * frame, and SameColor and PixelAt compare the frame's pixels.
 */
#include "engine_fixture.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QApplication> g_Application;

// Destroys the application before the process exits: Qt cannot tear it down
// from the exit handlers.
class ApplicationEnvironment : public ::testing::Environment {
public:
    // The application is reset here, after the last test, rather than left to static destruction.
    void TearDown() override { g_Application.reset(); }
};

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static, because QApplication keeps argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "hge_tests";
    static char* argv[] = {name, nullptr};
    g_Application = std::make_unique<QApplication>(argc, argv);
}

void EngineTest::SetUp()
{
    EnsureApplication();
    m_Engine = hgeCreate(HGE_VERSION);
    ASSERT_NE(m_Engine, nullptr);
    // The screen size is set before System_Initiate, so the engine starts at 48 x 40.
    m_Engine->System_SetState(HGE_SCREENWIDTH, FrameWidth);
    m_Engine->System_SetState(HGE_SCREENHEIGHT, FrameHeight);
    ASSERT_TRUE(m_Engine->System_Initiate());
}

void EngineTest::TearDown()
{
    // m_Engine stays null when SetUp failed before hgeCreate returned an engine.
    if (!m_Engine)
        return;
    m_Engine->System_Shutdown();
    m_Engine->Release();
}

HTEXTURE EngineTest::MakeTexture(int width, int height, const std::function<DWORD(int, int)>& pixel)
{
    HTEXTURE texture = m_Engine->Texture_Create(width, height);
    DWORD* pixels = m_Engine->Texture_Lock(texture, false);
    // Rows are stepped by the width that Texture_GetWidth reports with false, so each row starts
    // where the locked buffer's row does, even if that differs from the requested width.
    int pitch = m_Engine->Texture_GetWidth(texture, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * pitch + x] = pixel(x, y);
    m_Engine->Texture_Unlock(texture);
    return texture;
}

QImage EngineTest::Draw(DWORD background, const std::function<void()>& draw)
{
    EXPECT_TRUE(m_Engine->Gfx_BeginScene(0));
    hgeQuad clear;
    // The clear is an ordinary quad over the whole frame in the background colour; the
    // partial-frame tests rely on it being opaque.
    clear.v[0] = {0, 0, 0.5f, background, 0, 0};
    clear.v[1] = {float(FrameWidth), 0, 0.5f, background, 0, 0};
    clear.v[2] = {float(FrameWidth), float(FrameHeight), 0.5f, background, 0, 0};
    clear.v[3] = {0, float(FrameHeight), 0.5f, background, 0, 0};
    m_Engine->Gfx_RenderQuad(&clear);
    draw();
    m_Engine->Gfx_EndScene();
    return m_Engine->Gfx_GetFrame();
}

::testing::AssertionResult SameColor(DWORD expected, DWORD actual, int tolerance)
{
    // Shifts 0, 8, 16 and 24 check blue, green, red and alpha. For example, 0xFF6F6F6F against
    // 0xFF7F7F7F differs by 16 on each colour channel and passes at tolerance 20.
    for (int shift = 0; shift < 32; shift += 8) {
        int difference = int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF);
        if (std::abs(difference) > tolerance)
            return ::testing::AssertionFailure()
                << std::hex << "expected 0x" << expected << ", got 0x" << actual;
    }
    return ::testing::AssertionSuccess();
}

DWORD PixelAt(const QImage& frame, int x, int y)
{
    // QImage::pixel gives a QRgb in AARRGGBB order, the same layout as the DWORD colours.
    return frame.pixel(x, y);
}
