// A picture of the player menu open over the lobby list: the chosen
// player's name with uid (the own user is an administrator), status with
// its picture, level and points, record with its rates, and the actions.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CPlayerActions.h"
#include "client/lobby/CPlayerPopupMenu.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QAction>
#include <QMainWindow>
#include <QPainter>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include "LobbyServicesFixture.h"

namespace {

// L"" joined with the narrow macro literal makes the whole path wide. The list model and the
// client data both get this folder.
const std::wstring ImageFolder = L"" TESSORAN_PROGRAM_DIR "/images/";

// Each entry is one list row: name, status code, level, points, record and rank, fed into the
// player's game data below.
struct Someone {
    const char* name;
    uint8_t status;
    int64_t level, points, win, lose, draw, escape;
    int rank;
};

}  // namespace

TEST(PlayerPopupMenuLook, TheMenuOverTheLobbyList)
{
    LobbyServicesParts f;
    CPlayerList& players = f.players;
    // These are titles for levels 7 to 10. Row 1 is level 9, so its points caption starts with
    // that level's title.
    for (const auto& [level, title] : {std::pair{7, "少尉"}, {8, "中尉"}, {9, "上尉"}, {10, "少校"}})
        players.m_Levels[level].title = title;
    const Someone people[] = {
        {"东方不败", 9, 10, 52000, 410, 120, 17, 3, 1},  {"令狐冲", 1, 9, 48210, 30, 9, 2, 1, 2},
        {"任盈盈", 0x40, 9, 47533, 122, 80, 9, 0, 3},   {"岳灵珊", 7, 8, 41002, 64, 70, 5, 2, 4},
        {"风清扬", 13, 8, 39870, 980, 101, 40, 0, 5},   {"林平之", 2, 7, 30123, 12, 30, 1, 4, 0},
        {"田伯光", 15, 7, 28800, 77, 77, 7, 7, 0},
    };
    // Uids run from 10001 in array order, so row n has uid 10001+n and row 1 is 10002, as the name
    // caption shows.
    uint32_t uid = 10001;
    for (const Someone& someone : people) {
        CPlayer& player = *players.GetOrCreatePlayer(uid);
        player.m_Info.username = someone.name;
        player.m_Status = someone.status;
        CGameData& record = player.m_GameData;
        record.SetItem(GDI_DW, someone.level);
        record.SetItem(GDI_JF, someone.points);
        record.SetItem(GDI_WIN, someone.win);
        record.SetItem(GDI_LOSE, someone.lose);
        record.SetItem(GDI_DRAW, someone.draw);
        record.SetItem(GDI_ESCAPE, someone.escape);
        record.SetItem(GDI_ENERGY, 25000);
        player.m_Rank = someone.rank;
        players.m_Order.push_back(uid++);
    }
    players.m_Self = players.FindPlayer(10001);
    // These rights are set on the own user. The (uid:10002) in the expected caption shows the menu
    // treats that user as an administrator.
    players.m_Self->m_Info.right = 1;
    players.m_Self->m_Info.adminright = 1u << 24;

    QMainWindow& window = f.window;
    CRightPanel* panel = f.panel;
    // A fixed width, a fixed chat height and a hidden match panel give the list a set layout for
    // the picture.
    window.resize(CRightPanel::DefaultWidth, 760);
    window.setCentralWidget(panel);
    panel->panelChat->setFixedHeight(160);
    panel->panelMatchInfo->hide();
    panel->listviewUserModel->SetLobbyRows(&players, ImageFolder);
    f.data.m_ImageFolder = ImageFolder;
    // MakeLobby builds the lobby whose player actions open the menu. The row count then follows
    // m_Order, seven rows.
    f.MakeLobby();
    CLobbyServices& lobby = *f.lobby;
    lobby.SetUserListCount(static_cast<int>(players.m_Order.size()));
    window.show();
    QApplication::processEvents();

    QTableView& list = *panel->listviewUser;
    list.selectRow(1);
    // The popup point is the centre of row 1 in the view's viewport, mapped to screen coordinates.
    const QRect row = list.visualRect(list.model()->index(1, 1));
    ASSERT_NE(lobby.GetPlayerActions(), nullptr);
    ASSERT_TRUE(lobby.GetPlayerActions()->listviewUserContextPopup(list.viewport()->mapToGlobal(row.center())));
    CPlayerPopupMenu& menu = lobby.GetPlayerActions()->PopupMenuUserList();
    // Pending events run before the captions and the icon are read.
    QApplication::processEvents();
    EXPECT_EQ(menu.miUserName->text(), QStringLiteral("令狐冲 (uid:10002) - 点击查看详情"));
    // 30 wins plus 1 for the two draws, over 41 games, gives 75.6%. 1 escape of 41 gives 2.4%.
    EXPECT_EQ(menu.miWinLoseDraw->text(), QStringLiteral("胜:30(75.6%) 负:9 和:2 逃:1(2.4%)"));
    EXPECT_EQ(menu.miDWJF->text(), QStringLiteral("上尉48210分 - 点击查看等级列表"));
    EXPECT_EQ(menu.miStatus->text(), QStringLiteral("牌局进行中"));
    EXPECT_FALSE(menu.miStatus->icon().isNull());

    // The window with the menu painted where it opened.
    QImage picture = window.grab().toImage();
    {
        // The painter is scoped so it ends before the image is saved.
        QPainter painter(&picture);
        painter.drawPixmap(window.mapFromGlobal(menu.pos()), menu.grab());
    }
    menu.hide();
    EXPECT_TRUE(picture.save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h41-popup-menu.png")));
}
