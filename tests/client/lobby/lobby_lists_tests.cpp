// The lobby column's two user lists beyond their rows: which lobby user a
// selected row stands for, the table list's rows from the server's objects,
// the six player buttons' state, the details request on a double click, the
// right press that selects, and the request for the room's tables.

#include "client/lobby/CLobbyLists.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/LobbySelection.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/RoomTablesRequest.h"
#include "platform/core/clock.h"
#include "platform/core/colors.h"
#include "qnp/json_helpers.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QBrush>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "LobbyServicesFixture.h"

namespace {

// UnknownUid is placed in m_Order but is never added to the player list. It stands for a row whose
// uid the list does not know.
constexpr uint32_t OwnUid = 10001;
constexpr uint32_t OtherUid = 10002;
constexpr uint32_t UnknownUid = 10099;

// A failed parse is reported together with the text, so a broken literal in a case table points to
// itself.
Json::Value Parse(const char* text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

// GetOrCreatePlayer reuses an existing entry, so calling this twice with one uid renames that
// player rather than adding another.
void AddPlayer(CPlayerList& players, uint32_t uid, const std::string& name)
{
    players.GetOrCreatePlayer(uid)->m_Info.username = name;
}

// The lobby column in a window, the lists wired by the lobby services.
struct ListsFixture : LobbyServicesParts {
    // The other player's name contains markup, so the button hints can show whether names are
    // inserted as plain text.
    ListsFixture()
    {
        AddPlayer(players, OwnUid, "我自己");
        AddPlayer(players, OtherUid, "<b>令狐冲</b>");
        players.m_Self = players.FindPlayer(OwnUid);
        players.m_Order = {OwnUid, OtherUid, UnknownUid};
        window.setCentralWidget(panel);
        panel->listviewUserModel->SetLobbyRows(&players, L"");
        // Three rows to match the three uids in m_Order, the last of which the player list does
        // not know.
        panel->listviewUserModel->SetRowCount(3);
        panel->listviewTableUserModel->SetTableRows(&players, L"");
        MakeLobby();
        window.resize(340, 700);
        window.show();
        // The pending events are processed so that the layout is settled before RowCentre asks the
        // views for row rectangles.
        QApplication::processEvents();
    }
    // A negative row clears the selection. Any other row is selected whole.
    void Select(int row)
    {
        if (row < 0)
            panel->listviewUser->clearSelection();
        else
            panel->listviewUser->selectRow(row);
    }
    // Uses the centre of the name column, column 1, so synthetic clicks land inside the row and
    // not on the image column.
    QPoint RowCentre(QTableView* list, int row) const
    {
        return list->visualRect(list->model()->index(row, 1)).center();
    }
};

// A release carries no held buttons, while a press or double click holds the one button. Both the
// local and the global position are filled in, as real mouse events have them.
void SendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint position)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, Qt::MouseButton button, QPoint position)
{
    SendMouse(widget, QEvent::MouseButtonPress, button, position);
    SendMouse(widget, QEvent::MouseButtonRelease, button, position);
}

// Follows the sequence Qt delivers for a real double click: press, release, double click, release.
void DoubleClick(QWidget* widget, QPoint position)
{
    Click(widget, Qt::LeftButton, position);
    SendMouse(widget, QEvent::MouseButtonDblClick, Qt::LeftButton, position);
    SendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, position);
}

// The hints are rich text, so converting them to plain text shows what the player reads. Markup
// that was escaped in a name comes back as the typed characters.
QString PlainHint(const QToolButton* button)
{
    return QTextDocumentFragment::fromHtml(button->toolTip()).toPlainText();
}

}  // namespace

// LobbyOrderUid returns whatever uid m_Order holds at the index. SelectedLobbyUid additionally
// requires that the player list knows it.
TEST(LobbySelection, TheUidOfARowInTheOrderThatThePlayerListKnows)
{
    CPlayerList players;
    AddPlayer(players, OwnUid, "a");
    AddPlayer(players, OtherUid, "b");
    players.m_Order = {OwnUid, OtherUid, UnknownUid};
    struct Case {
        int itemIndex;
        uint32_t orderUid;
        uint32_t selectedUid;
    };
    // Index 2 holds the unknown uid, which the order returns but the selection does not. Index -1,
    // index 3 one past the end and 1 << 30 all give 0 from both functions.
    for (const Case& c : {Case{-1, 0, 0}, Case{0, OwnUid, OwnUid}, Case{1, OtherUid, OtherUid},
                          Case{2, UnknownUid, 0}, Case{3, 0, 0}, Case{1 << 30, 0, 0}}) {
        EXPECT_EQ(LobbyOrderUid(players, c.itemIndex), c.orderUid) << c.itemIndex;
        EXPECT_EQ(SelectedLobbyUid(players, c.itemIndex), c.selectedUid) << c.itemIndex;
    }
}

TEST(TableUserList, RowsFromTheServersObjects)
{
    EnsureApplication();
    CPlayerList players;
    AddPlayer(players, OwnUid, "me");
    players.m_Self = players.FindPlayer(OwnUid);
    players.m_Levels[2].title = "二级";
    players.m_Levels[7].title = "<i>七级</i>";
    // Each object tests different input: level 258 with negative points and all three counts; the
    // own uid with no counts; values of the wrong JSON types; and an empty object.
    players.m_TableUsers = {
        Parse(R"({"uid":10005,"name":"岳不群","tbstatus":-3,"dw":258,"jf":-40,"win":3,"lose":1,"draw":2})"),
        Parse(R"({"uid":10001,"name":"me","tbstatus":2,"dw":7,"jf":1200})"),
        Parse(R"({"uid":10006,"name":5,"tbstatus":"2","dw":3,"jf":"12","win":4,"lose":[1],"draw":null})"),
        Parse(R"({})"),
    };
    CUserListModel model(TableUserListColumns(), nullptr);
    model.SetTableRows(&players, L"");
    // Five rows over four table users, so row 4 lies past the end of m_TableUsers and must come
    // back empty.
    model.SetRowCount(5);
    const auto text = [&](int row, int column) {
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    };
    struct Row {
        int row;
        QString name, level, points, games;
    };
    // The games column is win + lose + draw. Row 0 gives 3 + 1 + 2 = 6 and row 2 gives 4 + 0 + 0 =
    // 4, because the array and the null read as missing. A level with no title shows its number in
    // brackets, as in "(3)" and "(0)". Column 0 never has display text.
    for (const Row& r : {Row{0, "岳不群", "二级", "-40", "6"},  // level 258 is level 2
                         Row{1, "me", "<i>七级</i>", "1200", "0"},  // no win, lose, draw: 0 games
                         Row{2, "", "(3)", "0", "4"},              // wrong types read as missing
                         Row{3, "", "(0)", "0", "0"},
                         Row{4, "", "", "", ""}}) {  // beyond the list
        EXPECT_EQ(text(r.row, 0), QString()) << r.row;
        EXPECT_EQ(text(r.row, 1), r.name) << r.row;
        EXPECT_EQ(text(r.row, 2), r.level) << r.row;
        EXPECT_EQ(text(r.row, 3), r.points) << r.row;
        EXPECT_EQ(text(r.row, 4), r.games) << r.row;
        EXPECT_FALSE(model.data(model.index(r.row, 1), Qt::ToolTipRole).isValid()) << "no tips";
    }

    // The own row is light red at an odd index and at an even one.
    const auto background = [&](int row) { return model.data(model.index(row, 2), Qt::BackgroundRole); };
    // Even rows get the even colour, odd rows get no brush, and the own row's colour overrides
    // either. Row 1 is uid 10001, the own user. Row 3 (uid 0) and row 4 (past the end) give
    // invalid values.
    const QColor own = ColorFromVcl(CUserListModel::OwnRowColour);
    const QColor even = ColorFromVcl(CUserListModel::EvenRowColour);
    EXPECT_EQ(background(0).value<QBrush>().color(), even);
    EXPECT_EQ(background(1).value<QBrush>().color(), own);
    EXPECT_EQ(background(2).value<QBrush>().color(), even);
    EXPECT_FALSE(background(3).isValid());
    EXPECT_FALSE(background(4).isValid());
    // After the swap the own user sits at row 0, an even row, and still takes the own colour. Row
    // 1 is now an odd row that is not the own user, so it has no brush.
    std::swap(players.m_TableUsers[0], players.m_TableUsers[1]);
    EXPECT_EQ(background(0).value<QBrush>().color(), own);
    EXPECT_FALSE(background(1).isValid());
}

TEST(TableUserList, AStatusBelowOneShowsNoImage)
{
    EnsureApplication();
    // The folder name ends in a slash. Images are written under its status subfolder as
    // statusN.png, and only for statuses 1 and 2.
    const std::string folder = testing::TempDir() + "table-list-images/";
    QDir().mkpath(QString::fromStdString(folder + "status"));
    for (int status : {1, 2}) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        icon.save(QString::fromStdString(folder + "status/status" + std::to_string(status) + ".png"));
    }
    CPlayerList players;
    // The statuses -3 and 0 lie below one. Status 66 has no file in the folder, and it shows no
    // image either.
    players.m_TableUsers = {Parse(R"({"tbstatus":-3})"), Parse(R"({"tbstatus":0})"), Parse(R"({"tbstatus":2})"),
                            Parse(R"({"tbstatus":66})")};
    CUserListModel model(TableUserListColumns(), nullptr);
    model.SetTableRows(&players, QString::fromStdString(folder).toStdWString());
    model.SetRowCount(4);
    const auto image = [&](int row) { return model.data(model.index(row, 0), Qt::DecorationRole).isValid(); };
    EXPECT_FALSE(image(0));
    EXPECT_FALSE(image(1));
    EXPECT_TRUE(image(2));
    EXPECT_FALSE(image(3));
}

TEST(PlayerButtons, EnablesAndHintsFollowTheSelectedRow)
{
    ListsFixture f;
    struct Case {
        int row;
        const char16_t* energy;
        const char16_t* transfer;
        bool lookAndTransfer;
        QString look, transferHint, huaShan, together, fight;
    };
    // The cases are: no selection, a row whose uid the list does not know, the own row, and the
    // other player under each pair of words. Only the last two cases enable look and transfer, and
    // the transfer hint is built from the energy and transfer words.
    const Case cases[] = {
        {-1, u"内力", u"传输", false, "请先选择想要旁观的玩家", "请先选择想要传输内力的玩家", "自动配对华山论剑",
         "自动配对合作", "自动配对对战"},
        {2, u"内力", u"传输", false, "请先选择想要旁观的玩家", "请先选择想要传输内力的玩家", "自动配对华山论剑",
         "自动配对合作", "自动配对对战"},  // a uid the player list does not know
        {0, u"金币", u"转账", false, "请选择其他想要旁观的玩家", "请选择其他想要转账金币的玩家", "自动配对华山论剑",
         "自动配对合作", "自动配对对战"},
        {1, u"内力", u"传输", true, "旁观 <b>令狐冲</b>", "给 <b>令狐冲</b> 传输内力", "邀请 <b>令狐冲</b> 华山论剑",
         "邀请 <b>令狐冲</b> 一起合作", "邀请 <b>令狐冲</b> 对战"},
        {1, u"金币", u"转账", true, "旁观 <b>令狐冲</b>", "给 <b>令狐冲</b> 转账金币", "邀请 <b>令狐冲</b> 华山论剑",
         "邀请 <b>令狐冲</b> 一起合作", "邀请 <b>令狐冲</b> 对战"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The words are read from the client data each time the buttons are updated, so changing
        // them before the update changes the hints.
        f.data.m_EnergyWord = QString::fromUtf16(c.energy).toStdWString();
        f.data.m_TransferWord = QString::fromUtf16(c.transfer).toStdWString();
        f.Select(c.row);  // a selection change updates the buttons
        f.lobby->UpdatePlayerButtons();  // as after the server's words arrive
        const CRightPanel& p = *f.panel;
        EXPECT_EQ(p.sbLook->isEnabled(), c.lookAndTransfer);
        EXPECT_EQ(p.sbTransferEnergy->isEnabled(), c.lookAndTransfer);
        // The three automatic-pairing buttons stay enabled whatever is selected. Only their hints
        // change, naming the selected player when there is one.
        for (const QToolButton* always : {p.sbRequestHuaShanLunJian, p.sbRequestTogether, p.sbRequestFight})
            EXPECT_TRUE(always->isEnabled());
        // Names are plain text: the markup in the name is shown as typed.
        EXPECT_EQ(PlainHint(p.sbLook), c.look);
        EXPECT_EQ(PlainHint(p.sbTransferEnergy), c.transferHint);
        EXPECT_EQ(PlainHint(p.sbRequestHuaShanLunJian), c.huaShan);
        EXPECT_EQ(PlainHint(p.sbRequestTogether), c.together);
        EXPECT_EQ(PlainHint(p.sbRequestFight), c.fight);
        EXPECT_EQ(PlainHint(p.sbJoinTable), QStringLiteral("打开桌子列表"));
    }
}

TEST(PlayerButtons, JoinTableIsEnabledAwayFromATableAndSelectionSurvivesArrivals)
{
    ListsFixture f;
    f.Select(1);
    // With no table index set, the own user is away from a table and may open the table list.
    EXPECT_TRUE(f.panel->sbJoinTable->isEnabled());
    f.players.m_TableIndex = 3;
    f.lobby->UpdatePlayerButtons();
    EXPECT_FALSE(f.panel->sbJoinTable->isEnabled());
    // An arrival and a departure behind the selected row change the row
    // count: the selected row and its buttons stay.
    f.players.m_Order.push_back(10003);
    f.lobby->SetUserListCount(4);
    f.players.m_Order.resize(2);
    f.lobby->SetUserListCount(2);
    f.lobby->UpdatePlayerButtons();
    EXPECT_EQ(SelectedItemIndex(*f.panel->listviewUser), 1);
    EXPECT_TRUE(f.panel->sbLook->isEnabled());
}

TEST(PlayerButtons, MouseAndKeyboardSelectionsUpdateTheButtons)
{
    ListsFixture f;
    QTableView* list = f.panel->listviewUser;
    Click(list->viewport(), Qt::LeftButton, f.RowCentre(list, 1));
    EXPECT_TRUE(f.panel->sbLook->isEnabled());
    // The key press is sent to the view itself. Moving up from row 1 selects the own row, which
    // disables the look button.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(list, &up);
    EXPECT_EQ(SelectedItemIndex(*list), 0);
    EXPECT_FALSE(f.panel->sbLook->isEnabled()) << "the own row";
    // A right press selects the row under the mouse before any menu opens.
    int menuRow = -2;
    QObject::connect(list, &QWidget::customContextMenuRequested, list,
                     [&] { menuRow = SelectedItemIndex(*list); });
    SendMouse(list->viewport(), QEvent::MouseButtonPress, Qt::RightButton, f.RowCentre(list, 1));
    EXPECT_EQ(SelectedItemIndex(*list), 1);
    // The context menu event is sent by hand between the press and the release. The connected
    // lambda records the row that was selected when the menu was requested.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, f.RowCentre(list, 1),
                           list->viewport()->mapToGlobal(f.RowCentre(list, 1)));
    QApplication::sendEvent(list->viewport(), &menu);
    EXPECT_EQ(menuRow, 1);
    SendMouse(list->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, f.RowCentre(list, 1));
    EXPECT_TRUE(f.panel->sbLook->isEnabled());
}

TEST(UserDetails, ADoubleClickAsksForTheRowsUser)
{
    ListsFixture f;
    // The second object has no uid and the third has its uid as a string. Both read as 0.
    f.players.m_TableUsers = {Parse(R"({"uid":10007,"name":"x"})"), Parse(R"({"name":"no uid"})"),
                              Parse(R"({"uid":"10008"})")};
    f.lobby->SetTableUserListCount(3);
    // The recorded messages are cleared first, so each result holds only the messages that this
    // double click sent.
    const auto doubleClick = [&](QTableView* list, int row) {
        f.socket.m_SentJson.clear();
        DoubleClick(list->viewport(), f.RowCentre(list, row));
        return f.socket.m_SentJson;
    };
    using Sent = std::vector<std::string>;
    QTableView* lobbyList = f.panel->listviewUser;
    EXPECT_EQ(doubleClick(lobbyList, 1), (Sent{R"({"destuid":10002,"proto":"req_user_details"})" "\n"}));
    // The lobby list asks for the uid in m_Order even when the player list does not know it,
    // unlike the selected-uid rule that governs the buttons.
    EXPECT_EQ(doubleClick(lobbyList, 2), (Sent{R"({"destuid":10099,"proto":"req_user_details"})" "\n"}))
        << "the selected row's uid, known or not";
    // The table tab is made current and events are processed so that the table list is shown and
    // its rows have real rectangles to click on.
    f.panel->pagectrlMain->setCurrentWidget(f.panel->tabsheetTable);
    QApplication::processEvents();
    QTableView* tableList = f.panel->listviewTableUser;
    EXPECT_EQ(doubleClick(tableList, 0), (Sent{R"({"destuid":10007,"proto":"req_user_details"})" "\n"}));
    EXPECT_EQ(doubleClick(tableList, 1), Sent{}) << "uid 0 asks for nothing";
    EXPECT_EQ(doubleClick(tableList, 2), Sent{}) << "a uid of the wrong type reads as 0";
    // Without a game connection nothing is sent, and nothing breaks.
    f.data.m_GameSocket = nullptr;
    EXPECT_EQ(doubleClick(tableList, 0), Sent{});
}

TEST(RoomTables, TheRequestNeedsOnlineAConnectionAndTheOwnName)
{
    EnsureApplication();
    CManualClock clock{0, 1800000000};
    CClientData data{clock, L"./"};
    CPlayerList players;
    CRecordingClientSocket socket;
    AddPlayer(players, OwnUid, "me");
    struct Case {
        bool online, socket, connected, named, sent;
    };
    // The first case meets every condition. Each later case turns off exactly one of them, and
    // only the first sends a request.
    for (const Case& c : {Case{true, true, true, true, true}, Case{false, true, true, true, false},
                          Case{true, false, true, true, false}, Case{true, true, false, true, false},
                          Case{true, true, true, false, false}}) {
        data.m_Online = c.online;
        data.m_GameSocket = c.socket ? &socket : nullptr;
        socket.m_Connected = c.connected;
        // The default self has no username in this test, so choosing it fails the own-name
        // condition.
        players.m_Self = c.named ? players.FindPlayer(OwnUid) : players.m_DefaultSelf.get();
        // The kept messages are refilled each case, so the emptiness check reflects only this
        // case's request.
        data.m_RoomTables = {Parse(R"({"type":"begin"})")};
        socket.m_SentJson.clear();
        EXPECT_EQ(RequestRoomTables(data, players), c.sent);
        EXPECT_EQ(socket.m_SentJson.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(data.m_RoomTables.empty(), c.sent) << "the kept messages go only with a request";
    }
}

TEST(RoomTables, TheJoinTableButtonAsksForTheRoom)
{
    ListsFixture f;
    // The fixture's socket and its named own user already meet the other conditions, so being
    // online is the only one left to set.
    f.data.m_Online = true;
    f.panel->sbJoinTable->click();
    // The recorded message carries the object's keys in sorted order followed by a newline.
    EXPECT_EQ(f.socket.m_SentJson, (std::vector<std::string>{R"({"opt":"open","proto":"roomopt"})" "\n"}));
}
