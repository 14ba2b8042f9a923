// Pictures of the lobby column as a player sees it: the lobby list with
// thirty players (status images, an administrator's device marks, the own
// row, stripes, ranks, a level the table lacks), the player buttons and the
// chat; and the table tab with the four players of the own table.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/RichText.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "qnp/json_helpers.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QMainWindow>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "LobbyServicesFixture.h"

namespace {

// The empty wide literal next to the narrow macro string makes the whole concatenation a wide
// literal, so the program's image folder, with its trailing slash, reaches both list models as a
// std::wstring.
const std::wstring ImageFolder = L"" TESSORAN_PROGRAM_DIR "/images/";

// Exactly thirty names, one for each player made in the fixture's loop; that loop indexes this
// array for n from 0 to 29, so the array must keep at least thirty entries.
constexpr const char* Names[] = {"令狐冲", "岳灵珊", "任盈盈", "林平之", "东方不败", "风清扬", "向问天", "田伯光",
                                 "仪琳",   "曲洋",   "刘正风", "莫大",   "岳不群",   "宁中则", "左冷禅", "余沧海",
                                 "木高峰", "陆大有", "劳德诺", "梁发",   "施戴子",   "高根明", "英白罗", "舒奇",
                                 "陶根仙", "陶干仙", "陶枝仙", "陶叶仙", "陶花仙",   "陶实仙"};
// Indexed by level number, eleven entries from 0 to 10; the empty string at index 3 is skipped by
// the fixture, so that level keeps no title.
constexpr const char* Levels[] = {"新兵", "列兵", "上等兵", "", "中士", "上士", "少尉", "中尉", "上尉", "少校", "中校"};

// Builds thirty lobby players and makes one of them the own user before binding both list models
// and wiring the lobby services, so that the lists have rows when the window is first shown.
struct ColumnFixture : LobbyServicesParts {
    ColumnFixture()
    {
        // Only non-empty titles are stored, so m_Levels[3] stays without a title and the own
        // user's level 3 exercises the untitled case.
        for (int level = 0; level < static_cast<int>(std::size(Levels)); ++level) {
            if (*Levels[level])  // level 3 is missing: shown as "(3)"
                players.m_Levels[level].title = Levels[level];
        }
        for (int n = 0; n < 30; ++n) {
            // Uids run from 10001 to 10030 in order, and each is appended to m_Order below, so row
            // n of the lobby list is uid 10001 + n.
            const uint32_t uid = 10001 + static_cast<uint32_t>(n);
            CPlayer& player = *players.GetOrCreatePlayer(uid);
            player.m_Info.username = Names[n];
            // Every status 0..15 appears; a few log in from a phone.
            player.m_Status = static_cast<uint8_t>(n % 16) | (n % 7 == 3 ? 0x40 : 0);
            // Levels fall by one every three players: n = 0..2 gives 10 and n = 27..29 gives 1.
            player.m_GameData.m_Items[CGameData::Dw] = 10 - n / 3;
            // Points fall by 1637 per row: n = 0 gives 52000, n = 5 (uid 10006) gives 43815 and n
            // = 29 gives 4527; the table users in the test reuse these values for their uids.
            player.m_GameData.m_Items[CGameData::Jf] = 52000 - n * 1637;
            // The first 24 players are ranked 1 to 24, and the last six have rank 0.
            player.m_Rank = n < 24 ? n + 1 : 0;
            player.m_Serial = n;
            players.m_Order.push_back(uid);
        }
        // The own user, an administrator, stands in the middle of the list.
        players.m_Self = players.FindPlayer(10006);
        players.m_Self->m_Info.right = 1;
        players.m_Self->m_Info.adminright = 1u << 24;
        // Overrides the computed level 10 - 5/3 = 9 with 3, the level that has no title.
        players.m_Self->m_GameData.m_Items[CGameData::Dw] = 3;

        // Sets the width to the panel's default width and a fixed height, so both pictures come
        // out the same size each run.
        window.resize(CRightPanel::DefaultWidth, 1000);
        window.setCentralWidget(panel);
        // A fixed chat height keeps the split between the user list and the chat the same in each
        // picture.
        panel->panelChat->setFixedHeight(250);
        panel->panelMatchInfo->hide();
        // Both models keep a pointer to the fixture's player list and read their rows from it. The
        // list is a fixture member, so it outlives the panel's models for the whole test.
        panel->listviewUserModel->SetLobbyRows(&players, ImageFolder);
        panel->listviewTableUserModel->SetTableRows(&players, ImageFolder);
        MakeLobby();
        // The row count has to match m_Order, which holds thirty uids; the models do not count the
        // players themselves.
        lobby->SetUserListCount(static_cast<int>(players.m_Order.size()));
        lobby->SetUserListCaption(1, L"用户名(30)");
        window.show();
    }
    // Writes the same line, with a newline added, to both the lobby chat and the table chat, so
    // whichever box is shown in a picture carries the conversation.
    void Chat(uint32_t colour, const std::wstring& line)
    {
        AppendRichText(panel->reChatLobby, colour, line + L"\n", false, false, false, true);
        AppendRichText(panel->reChatTable, colour, line + L"\n", false, false, false, true);
    }
    // Processing pending events first lets layout and painting finish before the window is
    // grabbed.
    QImage Picture()
    {
        QApplication::processEvents();
        return window.grab().toImage();
    }
};

// Builds a table user in the shape of the server's objects, using the keys the table model reads.
// The draw count is fixed at 2, so the games column shows win + lose + 2.
Json::Value TableUser(uint32_t uid, const char* name, int status, int level, int points, int win, int lose)
{
    Json::Value user(Json::objectValue);
    user["uid"] = uid;
    user["name"] = name;
    user["tbstatus"] = status;
    user["dw"] = level;
    user["jf"] = points;
    user["win"] = win;
    user["lose"] = lose;
    user["draw"] = 2;
    return user;
}

}  // namespace

TEST(LobbyColumnLook, TheLobbyListWithThirtyPlayersAndTheTableTab)
{
    ColumnFixture f;
    f.Chat(0x008000, L"欢迎您来到\"测试区\"游戏分区.");
    f.Chat(0x000000, L"[令狐冲]: 大家好，谁来一局？");
    f.Chat(0xFF0000, L"[岳灵珊]私聊[风清扬]: 等我一下");
    f.Chat(0x808080, L"[东方不败]来了.");
    // Row 8 is uid 10009, a known player who is not the own user, so the look button is expected
    // to be enabled.
    f.panel->listviewUser->selectRow(8);
    QApplication::processEvents();
    EXPECT_TRUE(f.panel->sbLook->isEnabled());
    const QImage lobbyPicture = f.Picture();
    EXPECT_TRUE(lobbyPicture.save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h40-lobby-column.png")));

    // A table index on the player list puts the own user at a table. After UpdatePlayerButtons
    // runs, the join-table button is disabled.
    f.players.m_TableIndex = 5;
    // The second entry is the own uid 10006, so its row takes the own colour. The fourth entry has
    // status -3, which shows no image, and level 258, which the lists tests expect to read as
    // level 2.
    f.players.m_TableUsers = {TableUser(10001, "令狐冲", 2, 10, 52000, 310, 120),
                              TableUser(10006, "风清扬", 1, 3, 43815, 95, 61),
                              TableUser(10003, "任盈盈", 0, 9, 48726, 207, 99),
                              TableUser(10008, "田伯光", -3, 258, 40541, 12, 30)};
    // The table list's row count is set separately from m_TableUsers, and the two have to agree:
    // four entries, four rows.
    f.lobby->SetTableUserListCount(4);
    f.lobby->ShowTableTab(true);
    f.lobby->SetTableTabCaption(L"桌号 6");
    f.lobby->SetActivePage(ILobbyServices::LobbyPage::Table);
    // Switching the page does not swap the chat boxes, so the test swaps them here, as the table
    // view shows the table chat.
    f.panel->reChatLobby->hide();
    f.panel->reChatTable->show();
    f.lobby->UpdatePlayerButtons();
    EXPECT_FALSE(f.panel->sbJoinTable->isEnabled()) << "at a table";
    const QImage tablePicture = f.Picture();
    EXPECT_TRUE(tablePicture.save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h40-table-users.png")));
}
