// What the main window looks like before a login: the felt with the area's
// welcome text on the left, the lobby column with its Chinese captions on the
// right.

#include "main_window_fixture.h"

#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/main/CClientData.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "scene/CHgeData.h"

#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

bool IsFelt(QRgb pixel)
{
    return qGreen(pixel) > qRed(pixel) + 20 && qGreen(pixel) > qBlue(pixel) + 20;
}

}  // namespace

TEST(MainWindowLook, ScreenshotShowsTheFeltTheLobbyColumnAndChineseCaptions)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    TFormMainFrame form(options);
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 800);
    form.show();
    // The start-up reset runs on the second 10-ms tick; the lobby column and
    // the area's welcome text appear after it, as the login shows them.
    ASSERT_TRUE(ProcessUntil([&] { return form.GetClientData()->m_Tick10 >= 2; }));
    form.GetTable()->ShowRightPanel(true);
    form.GetHgeData()->SetDefaultDesktopBGMsg(L"欢迎来到Tessoran", L"", L"楷体", 0, 0);
    ILobbyServices& lobby = *form.GetLobby();
    lobby.AppendRichText(RichEdit::reChatLobby, 0x000000, L"欢迎您来到本地服务器游戏分区.\n", false, false, false,
                         false);
    lobby.AppendRichText(RichEdit::reChatLobby, 0xBFBFBF, L"重新连接服务器...\n", false, false, false, false);
    lobby.AppendRichText(RichEdit::reChatLobby, 0x8B0000, L"新手请先看[url]游戏说明[/url]。\n", true, false, false,
                         true);
    QApplication::processEvents();
    form.GetTable()->ResizeScene();

    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(TESSORAN_TEST_OUTPUT_DIR "/mainwindow.png"));

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessoran v1.0.0"));
    // No display name is set: the window system shows each caption as it
    // is, without " — Tessoran" after it. Unset, the display name follows
    // the application's name.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("caption probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("caption probe"));
    QCoreApplication::setApplicationName(name);
    const QRect left = form.panelLeft->geometry().translated(form.centralWidget()->pos());
    EXPECT_GT(left.width(), 1280 - 340 - 10);
    // The left corners of the table show the felt (the text is in the
    // middle, the table buttons on the right).
    EXPECT_TRUE(IsFelt(shot.pixel(left.left() + 10, left.top() + 10)));
    EXPECT_TRUE(IsFelt(shot.pixel(left.left() + 10, left.bottom() - 10)));

    CRightPanel& right = *form.panelRight;
    EXPECT_EQ(right.width(), 340);
    EXPECT_EQ(right.pagectrlMain->tabText(0), QStringLiteral(" 房间 1 "));
    EXPECT_FALSE(right.pagectrlMain->tabBar()->isTabVisible(1));
    const QStringList captions = {"", "用户名", "等级", "积分", "排名"};
    for (int column = 0; column < captions.size(); ++column)
        EXPECT_EQ(right.listviewUserModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  captions[column]);
    EXPECT_EQ(right.listviewUser->verticalHeader()->defaultSectionSize(), TFormMainFrame::ListRowHeight);
    EXPECT_EQ(right.sbHelp->text(), QStringLiteral("游戏说明"));
    EXPECT_FALSE(right.reChatLobby->isHidden());
    EXPECT_TRUE(right.reChatTable->isHidden());
    EXPECT_TRUE(right.panelMatchInfo->isHidden());
    // 800 pixels high: a third is the chat panel.
    EXPECT_EQ(right.panelChat->height(), form.height() / 3);
}
