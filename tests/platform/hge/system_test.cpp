// The engine's life cycle: states, one frame per System_Start, the log, the
// snapshot and the reference count.

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/hge/hgesprite.h"

namespace {

class SystemTest : public EngineTest {
};

// Each System_Start calls the frame function once and then the render function once, then returns;
// the frame function returning false lets Start finish normally.
TEST_F(SystemTest, EachStartRunsOneFrameThenOneRender)
{
    std::vector<std::string> calls;
    std::vector<float> deltas;
    m_Engine->System_SetState(HGE_FRAMEFUNC, [&] {
        calls.push_back("frame");
        // Read inside the frame so each entry is the delta that frame saw: 0 on the first frame,
        // then the time since the previous frame.
        deltas.push_back(m_Engine->Timer_GetDelta());
        return false;
    });
    m_Engine->System_SetState(HGE_RENDERFUNC, [&] {
        calls.push_back("render");
        return true; // a true result stops nothing
    });
    EXPECT_TRUE(m_Engine->System_Start());
    EXPECT_EQ(calls, (std::vector<std::string>{"frame", "render"}));
    EXPECT_TRUE(m_Engine->System_Start());
    EXPECT_EQ(calls.size(), 4u);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[0], 0.0f) << "the first frame has no previous one";
    EXPECT_GE(deltas[1], 0.0f);
}

// System_Start returns false and renders nothing when no frame function is set, or after
// System_Shutdown; System_Initiate makes it work again.
TEST_F(SystemTest, StartWithoutFrameFunctionOrAfterShutdownRunsNothing)
{
    int renders = 0;
    m_Engine->System_SetState(HGE_RENDERFUNC, [&] { return ++renders, false; });
    EXPECT_FALSE(m_Engine->System_Start());
    m_Engine->System_SetState(HGE_FRAMEFUNC, [] { return false; });
    m_Engine->System_Shutdown();
    // Shutdown drops the window handle, which these checks use as the sign that the engine is
    // down.
    EXPECT_EQ(m_Engine->System_GetState(HGE_HWND), nullptr);
    EXPECT_FALSE(m_Engine->System_Start());
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(m_Engine->System_Initiate());
    EXPECT_TRUE(m_Engine->System_Start());
    EXPECT_EQ(renders, 1);
}

// A nested System_Start from inside a frame function returns false, while the outer call still
// returns true.
TEST_F(SystemTest, StartInsideAFrameIsRefused)
{
    bool nested = true;
    m_Engine->System_SetState(HGE_FRAMEFUNC, [&] {
        nested = m_Engine->System_Start();
        return false;
    });
    EXPECT_TRUE(m_Engine->System_Start());
    EXPECT_FALSE(nested);
}

TEST_F(SystemTest, StatesReadBackAsSet)
{
    EXPECT_TRUE(m_Engine->System_GetState(HGE_WINDOWED));
    m_Engine->System_SetState(HGE_HIDEMOUSE, false);
    m_Engine->System_SetState(HGE_SHOWSPLASH, false);
    EXPECT_FALSE(m_Engine->System_GetState(HGE_HIDEMOUSE));
    EXPECT_FALSE(m_Engine->System_GetState(HGE_SHOWSPLASH));
    EXPECT_EQ(m_Engine->System_GetState(HGE_SCREENWIDTH), FrameWidth);
    EXPECT_NE(m_Engine->System_GetState(HGE_HWND), nullptr) << "offscreen engines have a window handle too";
    EXPECT_TRUE(IsWindow(m_Engine->System_GetState(HGE_HWND)));
    // The default log file name is empty, so nothing is logged.
    EXPECT_EQ(std::wstring(m_Engine->System_GetState(HGE_LOGFILE)), L"");
}

// The log file is set between Shutdown and Initiate; the failed load writes the file name and
// Shutdown writes "shut down".
TEST_F(SystemTest, LogFileIsWrittenOnlyWhenSet)
{
    QTemporaryDir folder;
    std::wstring log = folder.filePath("engine.log").toStdWString();
    m_Engine->System_Shutdown();
    m_Engine->System_SetState(HGE_LOGFILE, log.c_str());
    ASSERT_TRUE(m_Engine->System_Initiate());
    EXPECT_EQ(m_Engine->Texture_Load(folder.filePath("missing.png").toStdWString().c_str()), 0u);
    m_Engine->System_Shutdown();
    QFile file(folder.filePath("engine.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("missing.png"));
    EXPECT_TRUE(text.contains("shut down"));
    // Puts back the empty log name and an initiated engine for the rest of the test.
    m_Engine->System_SetState(HGE_LOGFILE, L"");
    ASSERT_TRUE(m_Engine->System_Initiate());
}

TEST_F(SystemTest, SnapshotSavesTheFrameAsPng)
{
    // A 2 x 2 texture, orange on the diagonal and blue elsewhere, drawn at (3, 3) over dark grey.
    HTEXTURE texture = MakeTexture(2, 2, [](int x, int y) { return x == y ? 0xFFFF8000u : 0xFF0080FFu; });
    hgeSprite sprite(texture, 0, 0, 2, 2);
    QImage frame = Draw(0xFF202020, [&] { sprite.Render(3, 3); });
    QTemporaryDir folder;
    QString path = folder.filePath("frame.png");
    // The snapshot is the whole last frame, equal pixel for pixel to what Draw returned.
    ASSERT_TRUE(m_Engine->System_Snapshot(path.toStdWString().c_str()));
    QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(FrameWidth, FrameHeight));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), frame);
    // A folder that does not exist makes System_Snapshot return false.
    EXPECT_FALSE(m_Engine->System_Snapshot(L"/nonexistent-folder/frame.png"));
}

TEST_F(SystemTest, OneEngineIsSharedAndLivesWhileReferenced)
{
    // hgeCreate returns the shared engine and adds a reference, which Release takes off again.
    HGE* second = hgeCreate(HGE_VERSION);
    EXPECT_EQ(second, m_Engine);
    second->Release();
    EXPECT_EQ(hgeCreate(0x170), nullptr);
    {
        hgeSprite sprite(0, 0, 0, 1, 1);
        // The copy keeps its own colour: changing it leaves the source at its default opaque
        // white.
        hgeSprite copy = sprite;
        copy.SetColor(0xFF00FF00);
        EXPECT_EQ(sprite.GetColor(), 0xFFFFFFFFu);
        EXPECT_EQ(copy.GetColor(), 0xFF00FF00u);
    }
    // Still alive: the fixture's reference remains.
    EXPECT_TRUE(m_Engine->Gfx_BeginScene(0));
    m_Engine->Gfx_EndScene();
}

} // namespace
