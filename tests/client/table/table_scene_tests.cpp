// The table's scene as it stands before the table is built: the engine in
// the left panel, the felt and the background text.

#include "client/main/CClientData.h"
#include "client/table/CTableScene.h"
#include "client/table/CTableServices.h"
#include "platform/hge/enginewindow.h"
#include "scene/CHWAPicture.h"
#include "scene/CHWATextBox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "tests/client/support/CRecordingLobbyServices.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "client_table_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);  // lives until the process ends
    }
}

// A left panel with its window handle, the drawing and client data, and the
// table services over them.
struct SceneFixture {
    SceneFixture(int width = 640, int height = 480)
    {
        panel.resize(width, height);
        SetWindowWidget(panelHandle, &panel);
    }
    ~SceneFixture()
    {
        table.DestroyScene();
        SetWindowWidget(panelHandle, nullptr);
        DestroyWindow(panelHandle);
    }
    CHWATextBox* MessageBox() const { return CHWATextBox::FromWindow(hgeData.m_BackgroundMessage); }

    bool application = (EnsureApplication(), true);  // before any widget
    QWidget panel;
    HWND panelHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CManualClock clock;
    CClientData clientData{clock, QString::fromUtf8(TESSORAN_BIN_DIR "/").toStdWString()};
    CHgeData hgeData;
    CRecordingLobbyServices lobby;
    CTableServices table{hgeData, clientData, lobby, panelHandle};
};

}  // namespace

TEST(TableScene, BuildsTheFeltInThePanelAndDrawsIt)
{
    SceneFixture f;
    ASSERT_EQ(f.table.CreateScene(L""), 0);
    ASSERT_NE(f.hgeData.m_Engine, nullptr);
    ASSERT_NE(f.hgeData.m_Root, nullptr);
    EXPECT_EQ(f.hgeData.m_Root->GetName(), L"root");
    EXPECT_EQ(f.hgeData.m_Root->GetId(), 1);
    const CHWAPicture* felt = CHWAPicture::FromWindow(f.hgeData.m_Root);
    ASSERT_NE(felt, nullptr);
    EXPECT_EQ(felt->GetDrawMode(), 3);
    EXPECT_NE(felt->GetPath().find(L"backgrounds\\bg.png"), std::wstring::npos);
    EXPECT_GT(felt->GetTextureWidth(), 0);
    EXPECT_EQ(f.hgeData.m_BackgroundMessage->GetId(), 11);
    EXPECT_EQ(f.table.GetPicturePath(L"root"), felt->GetPath());

    f.table.ResizeScene();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetEngineWindowSize(f.hgeData.m_Engine->System_GetState(HGE_HWND), &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(f.hgeData.m_Root->GetWidth(), 640);
    const QImage frame = f.hgeData.m_Engine->Gfx_GetFrame();
    const QRgb centre = frame.pixel(320, 240);
    EXPECT_GT(qGreen(centre), qRed(centre) + 20);
    EXPECT_GT(qGreen(centre), qBlue(centre) + 20);
    EXPECT_EQ(f.hgeData.m_FrameCount, 1);
}

TEST(TableScene, AnEngineThatCannotStartGivesOneAndTheReason)
{
    SceneFixture f;
    SetWindowWidget(f.panelHandle, nullptr);  // a parent without a widget
    testing::internal::CaptureStdout();
    EXPECT_EQ(f.table.CreateScene(L""), 1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("the parent window has no widget"), std::string::npos) << log;
    EXPECT_EQ(f.hgeData.m_Root, nullptr);
    f.table.ResizeScene();  // nothing to fit
    f.table.DestroyScene();
    EXPECT_EQ(f.hgeData.m_Engine, nullptr);
}

TEST(TableScene, DestroyingTwiceIsHarmlessAndClearsThePointers)
{
    SceneFixture f;
    ASSERT_EQ(f.table.CreateScene(L""), 0);
    f.table.DestroyScene();
    EXPECT_EQ(f.hgeData.m_Engine, nullptr);
    EXPECT_EQ(f.hgeData.m_Root, nullptr);
    EXPECT_EQ(f.hgeData.m_BackgroundMessage, nullptr);
    EXPECT_EQ(CHgeWindow::GetEngine(), nullptr);
    f.table.DestroyScene();
    EXPECT_FALSE(f.table.UpdateScene());
    EXPECT_FALSE(f.table.RenderScene());
    EXPECT_FALSE(f.table.IsVisible(L"root"));
}

TEST(TableScene, TheBackgroundTextComesFromTheTableOrTheFallbackWithItsSizeRule)
{
    SceneFixture f(800, 600);
    ASSERT_EQ(f.table.CreateScene(L""), 0);
    f.table.ResizeScene();
    EXPECT_EQ(f.MessageBox()->GetText(), L"");

    struct Case {
        const char* name;
        std::wstring table;
        std::wstring display;
        std::wstring fallback;
        int size;
        std::wstring shown;
        int pixels;  // the text's height
    };
    const Case cases[] = {
        {"fallback only, automatic size: four Latin letters", L"", L"", L"Demo", 0, L"Demo", 600 / 10},
        {"table text wins, a share of the height", L"复盘", L"", L"Demo", -10, L"复盘", 600 / 10},
        {"display text shown, ten Chinese characters", L"一二三四五六七八九十", L"展示", L"", 0, L"展示", 600 / 18},
        {"a pixel size", L"x", L"", L"", 40, L"x", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.hgeData.SetDesktopBGMsg(c.table, c.display, L"", 0, c.size);
        f.hgeData.SetDefaultDesktopBGMsg(c.fallback, L"", L"", 0, c.size);
        f.table.LayoutDesktopMessage();
        EXPECT_EQ(f.MessageBox()->GetText(), c.shown);
        // Centred: the window leaves half of what the text does not fill above it.
        EXPECT_EQ(f.MessageBox()->GetTextPos().y, (600 - c.pixels) / 2);
    }
    f.hgeData.SetDesktopBGMsg(L"", L"", L"", 0, 0);
    f.hgeData.SetDefaultDesktopBGMsg(L"", L"", L"", 0, 0);
    f.table.LayoutDesktopMessage();
    EXPECT_EQ(f.MessageBox()->GetText(), L"");
}

TEST(TableServices, SoundsAreFoundByTheirFileAndPlayOnlyWithTheSoundOn)
{
    SceneFixture f;
    f.hgeData.m_Effects[CHgeData::EffectDeal] = 7;
    f.hgeData.m_CountdownTicks[2] = 13;
    EXPECT_EQ(f.table.GetEffect(L"pai\\deal.wav"), 7u);
    EXPECT_EQ(f.table.GetEffect(L"common\\r3.wav"), 13u);
    EXPECT_EQ(f.table.GetEffect(L"common\\r6.wav"), 0u);
    f.clientData.m_SoundOn = false;
    EXPECT_EQ(f.table.PlayEffect(7, 100, 0, 1.0f, false), 0u);
    EXPECT_EQ(f.table.ActiveChatBox(), RichEdit::reChatLobby);
    f.lobby.m_VisibleRichEdits = {RichEdit::reChatTable};
    EXPECT_EQ(f.table.ActiveChatBox(), RichEdit::reChatTable);
}
