// The player menu and the player buttons under the offscreen platform: the
// menu only for a selected known row, what each action sends (a recording
// connection), the save-list cache's age, the beep's channel and the
// energy transfer run by its dialog; a picture of the open menu.

#include "client/lobby/CPlayerActions.h"
#include "client/lobby/CPlayerPopupMenu.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/TFormEnergyTransferDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "qnp/streams.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingLobbyServices.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ModalScript.h"
#include "LobbyServicesFixture.h"

#include <json/value.h>

#include <optional>

namespace {

// Rows follow m_Order, so Select(0) to Select(3) pick Own, Other, Computer and Unknown in that
// order. The beep test treats row 2 as a computer seat, to which no beep is sent.
constexpr uint32_t Own = 10001;
constexpr uint32_t Other = 10002;
constexpr uint32_t Computer = 5;
constexpr uint32_t Unknown = 10009;  // in the order, not in the player list

// The fixture has three known players, each with 5000 energy, and one listed uid with no player
// entry. That lets the tests cover the own row, another player, a computer seat and a row that
// finds no player. Each test builds a fresh fixture, so sent messages and lobby calls start empty.
struct PlayerActionsFixture : LobbyPanelParts {
    PlayerActionsFixture()
    {
        AddPlayer(Own, "东方不败");
        AddPlayer(Other, "令狐冲");
        AddPlayer(Computer, "电脑");
        // The self pointer is taken after the players exist. The actions use it as the sender, as
        // the fromUid and fromuid checks below show.
        players.m_Self = players.FindPlayer(Own);
        players.m_Order = {Own, Other, Computer, Unknown};
        panel->listviewUserModel->SetLobbyRows(&players, L"./images/");
        // There are four rows, one per uid in m_Order, Unknown included.
        panel->listviewUserModel->SetRowCount(static_cast<int>(players.m_Order.size()));
        // The context is given the fixture's window, panel, data, players, lobby recorder, dialog
        // pointer and clock. actions is declared after lobby and energyDialog, so it is destroyed
        // before them.
        actions = std::make_unique<CPlayerActions>(CPlayerActions::Context{
            window, *panel, data, players, lobby, energyDialog, clock, [] { return 96; }});
    }
    // Clears the auto answer that the transfer tests install, so it does not outlive this fixture.
    ~PlayerActionsFixture() { SetMessageBoxAutoAnswer({}); }

    void AddPlayer(uint32_t uid, const std::string& name)
    {
        // 5000 is above the 1000 that the menu needs before it enables the transfer item, so the
        // other row's transfer item starts enabled.
        CPlayer& player = *players.GetOrCreatePlayer(uid);
        player.m_Info.username = name;
        player.m_GameData.SetItem(GDI_ENERGY, 5000);
    }
    void Select(int row)
    {
        // A negative row stands for nothing selected.
        if (row < 0)
            panel->listviewUser->clearSelection();
        else
            panel->listviewUser->selectRow(row);
    }
    // The JSON messages sent, parsed.
    std::vector<Json::Value> Sent() const
    {
        std::vector<Json::Value> messages;
        for (const std::string& text : socket.m_SentJson) {
            Json::Value message;
            // A text that fails to parse is reported with its contents. The empty value is still
            // kept, so indexes match m_SentJson.
            EXPECT_TRUE(qnp::ParseJson(text, message)) << text;
            messages.push_back(message);
        }
        return messages;
    }
    // Opens the player menu at a fixed window point mapped to screen coordinates, and returns
    // whether a menu opened for the current selection.
    bool OpenMenu() { return actions->listviewUserContextPopup(window.mapToGlobal(QPoint(20, 20))); }

    CRecordingLobbyServices lobby;
    TFormEnergyTransferDlg* energyDialog = nullptr;
    std::unique_ptr<CPlayerActions> actions;
};

qnp::CBeepMsg ReadBeep(const std::vector<uint8_t>& package)
{
    qnp::CBeepMsg beep;
    // The first two bytes of each recorded package are skipped, and the message body is read from
    // the rest.
    qnp::bistream in(package.data() + 2, package.size() - 2);
    beep.read(in);
    return beep;
}

qnp::CChatMsg ReadChat(const std::vector<uint8_t>& package)
{
    qnp::CChatMsg chat;
    // This uses the same two-byte skip as ReadBeep, here for the private chat body.
    qnp::bistream in(package.data() + 2, package.size() - 2);
    chat.read(in);
    return chat;
}

}  // namespace

TEST(PlayerActions, MenuOpensOnlyForASelectedKnownRowAndNamesTheTarget)
{
    PlayerActionsFixture f;
    struct Case {
        const char* name;
        int row;
        bool opens;
    };
    // The cases share one fixture and run in this order, so after the loop the recorded target is
    // the last case's, the player at row 1. Row 3 has a uid but no player, so no menu opens for
    // it.
    for (const Case& c : {Case{"nothing selected", -1, false}, Case{"unknown uid", 3, false},
                          Case{"other player", 1, true}}) {
        f.Select(c.row);
        EXPECT_EQ(f.OpenMenu(), c.opens) << c.name;
        EXPECT_EQ(f.actions->PopupMenuUserList().isVisible(), c.opens) << c.name;
        // Hiding after each case stops a menu left open by one case from counting as visible in
        // the next.
        f.actions->PopupMenuUserList().hide();
    }
    EXPECT_EQ(f.data.m_AskedUid, Other);
    EXPECT_EQ(f.data.m_AskedName, L"令狐冲");
    const CPlayerPopupMenu& menu = f.actions->PopupMenuUserList();
    EXPECT_EQ(menu.miUserName->text(), QStringLiteral("令狐冲 - 点击查看详情"));
    EXPECT_TRUE(menu.miTransferEnergy->isEnabled());
    // Save list stays disabled for another player unless the own user is an administrator, as the
    // menu texts tests show.
    EXPECT_FALSE(menu.miSaveList->isEnabled());

    // The own row: no beep, private line, transfer or watching.
    f.Select(0);
    ASSERT_TRUE(f.OpenMenu());
    EXPECT_FALSE(menu.miBeep->isEnabled());
    EXPECT_FALSE(menu.miPrivateChat->isEnabled());
    EXPECT_FALSE(menu.miTransferEnergy->isEnabled());
    EXPECT_FALSE(menu.miLook->isEnabled());
    EXPECT_TRUE(menu.miSaveList->isEnabled());
    // Opening the menu sends nothing by itself, for any row.
    EXPECT_TRUE(f.socket.m_SentJson.empty());
}

TEST(PlayerActions, EachItemAndButtonSendsItsMessage)
{
    PlayerActionsFixture f;
    f.Select(1);
    ASSERT_TRUE(f.OpenMenu());
    const CPlayerPopupMenu& menu = f.actions->PopupMenuUserList();
    // Eight actions give seven messages. The level-and-points item calls ShowLevelList on the
    // lobby instead of sending, and both the look item and the look button send reqlook.
    menu.miUserName->trigger();
    menu.miStatus->trigger();
    menu.miRequestTogether->trigger();
    menu.miRequestFight->trigger();
    menu.miRequestHuaShanLunJian->trigger();
    menu.miLook->trigger();
    f.panel->sbLook->click();
    menu.miDWJF->trigger();
    const std::vector<Json::Value> sent = f.Sent();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[0]["proto"], "req_user_details");
    EXPECT_EQ(sent[0]["destuid"].asUInt(), Other);
    EXPECT_EQ(sent[1]["proto"], "reqhonorlist");
    EXPECT_EQ(sent[1]["uid"].asUInt(), Other);
    const char* kinds[] = {"together", "fight", "huashanlunjian"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[2 + i]["proto"], "invite");
        EXPECT_EQ(sent[2 + i]["type"], kinds[i]);
        EXPECT_EQ(sent[2 + i]["uid"].asUInt(), Other);
    }
    EXPECT_EQ(sent[5]["proto"], "reqlook");
    EXPECT_EQ(sent[5]["uid"].asUInt(), Other);
    EXPECT_EQ(sent[6]["proto"], "reqlook");
    EXPECT_EQ(f.lobby.m_Calls, std::vector<std::string>{"ShowLevelList()"});

    // Without a connection nothing goes out and nothing breaks.
    f.data.m_GameSocket = nullptr;
    menu.miLook->trigger();
    f.panel->sbRequestFight->click();
    EXPECT_EQ(f.socket.m_SentJson.size(), 7u);
}

TEST(PlayerActions, InvitationButtonsSendTheSelectedLobbyUid)
{
    struct Case {
        const char* name;
        int row;
        uint32_t uid;
    };
    // Each case gets its own fixture. No selection and the unknown row both give uid 0, yet the
    // three invitation buttons still send for them and for the own row.
    for (const Case& c : {Case{"nothing selected", -1, 0}, Case{"own row", 0, Own}, Case{"other row", 1, Other},
                          Case{"unknown uid", 3, 0}}) {
        PlayerActionsFixture f;
        f.Select(c.row);
        f.panel->sbRequestTogether->click();
        f.panel->sbRequestFight->click();
        f.panel->sbRequestHuaShanLunJian->click();
        f.panel->sbLook->click();  // nothing for no row or the own row
        const std::vector<Json::Value> sent = f.Sent();
        // Worked: row 3 gives uid 0 and 3 messages with no reqlook. Row 1 gives Other and 4
        // messages, the fourth being the look request.
        ASSERT_EQ(sent.size(), c.uid == 0 || c.uid == Own ? 3u : 4u) << c.name;
        for (const Json::Value& message : sent)
            EXPECT_EQ(message["uid"].asUInt(), c.uid) << c.name;
        EXPECT_EQ(sent[0]["type"], "together") << c.name;
        EXPECT_EQ(sent[1]["type"], "fight") << c.name;
        EXPECT_EQ(sent[2]["type"], "huashanlunjian") << c.name;
    }
}

TEST(PlayerActions, BeepGoesOnTheActivePagesChannelOnceAndNeverToAComputerSeat)
{
    PlayerActionsFixture f;
    const CPlayerPopupMenu& menu = f.actions->PopupMenuUserList();
    f.Select(2);  // the computer seat
    ASSERT_TRUE(f.OpenMenu());
    // A computer seat gets no beep package even though the menu opens for it.
    menu.miBeep->trigger();
    EXPECT_TRUE(f.socket.m_SentPackages.empty());

    f.Select(1);
    ASSERT_TRUE(f.OpenMenu());
    menu.miBeep->trigger();
    menu.miBeep->trigger();  // the tag went back to 0
    // Two triggers produce only one package.
    ASSERT_EQ(f.socket.m_SentPackages.size(), 1u);
    // With the default page active the scope is 3. After switching to the table page it is 2.
    EXPECT_EQ(ReadBeep(f.socket.m_SentPackages[0]).scope, 3u);
    EXPECT_EQ(ReadBeep(f.socket.m_SentPackages[0]).uid, Other);

    // The menu is reopened after the page switch, so the next beep goes out with the table page
    // active.
    f.panel->pagectrlMain->setCurrentWidget(f.panel->tabsheetTable);
    ASSERT_TRUE(f.OpenMenu());
    menu.miBeep->trigger();
    ASSERT_EQ(f.socket.m_SentPackages.size(), 2u);
    EXPECT_EQ(ReadBeep(f.socket.m_SentPackages[1]).scope, 2u);
}

TEST(PlayerActions, PrivateLineAsksForTextAndSendsItCutToWholeCharacters)
{
    PlayerActionsFixture f;
    std::wstring caption, prompt, answer;
    // The input box is replaced by a lambda that records the caption and prompt and returns
    // answer. An empty answer acts as cancel and sends nothing.
    f.actions->SetInputBox([&](const std::wstring& c, const std::wstring& p) {
        caption = c;
        prompt = p;
        return answer;
    });
    f.Select(1);
    ASSERT_TRUE(f.OpenMenu());
    f.actions->PopupMenuUserList().miPrivateChat->trigger();  // cancelled
    EXPECT_EQ(caption, L"私聊 - 令狐冲");
    EXPECT_EQ(prompt, L"请输入消息内容:");
    EXPECT_TRUE(f.socket.m_SentPackages.empty());

    // 50,001 bytes: "a" and 16,667 three-byte characters; byte 45,000 ends
    // inside one.
    answer = L"a" + std::wstring(16667, L'字');
    f.actions->PopupMenuUserList().miPrivateChat->trigger();
    ASSERT_EQ(f.socket.m_SentPackages.size(), 1u);
    const qnp::CChatMsg line = ReadChat(f.socket.m_SentPackages[0]);
    // A private line has scope 0, with the own uid as sender and the chosen player as receiver.
    EXPECT_EQ(line.scope, 0);
    EXPECT_EQ(line.fromUid, Own);
    EXPECT_EQ(line.toUid, Other);
    EXPECT_EQ(line.text.size(), 1u + 3u * 14999u);
    EXPECT_EQ(line.text.substr(line.text.size() - 3), "字");
}

TEST(PlayerActions, SaveListComesFromTheCacheWhileYoungerThan120Seconds)
{
    struct Case {
        const char* name;
        bool cached;
        std::optional<int64_t> storedSecondsAgo;
        bool requested;
    };
    // The age limit is strict: 119 seconds serves the cache and 120 requests again. A cached entry
    // with no stored time is requested as well.
    const std::vector<Case> cases = {
        {"nothing cached", false, std::nullopt, true},
        {"cached 119 s ago", true, 119, false},
        {"cached 120 s ago", true, 120, true},
        {"cached without a time", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        PlayerActionsFixture f;
        if (c.cached)
            f.data.m_SaveLists[Other].uid = Other;
        if (c.storedSecondsAgo)
            f.data.m_SaveListTimes[Other] = f.clock.Now() - *c.storedSecondsAgo;
        f.Select(1);
        // This is called directly, without opening the menu, and the target comes from the
        // selected row.
        f.actions->miSaveListClick();
        const std::vector<Json::Value> sent = f.Sent();
        EXPECT_EQ(sent.size(), c.requested ? 1u : 0u) << c.name;
        if (c.requested) {
            EXPECT_EQ(sent[0]["proto"], "reqsavelist") << c.name;
            EXPECT_EQ(sent[0]["uid"].asUInt(), Other) << c.name;
            EXPECT_TRUE(f.lobby.m_Calls.empty()) << c.name;
        } else {
            EXPECT_EQ(f.lobby.m_Calls, std::vector<std::string>{"ShowSaveList(10002)"}) << c.name;
        }
    }
}

TEST(PlayerActions, EnergyTransferRunsOneDialogAndSendsTheCheckedAmount)
{
    PlayerActionsFixture f;
    // The dialog will show 999 as the most that can be sent, so the 1000 entered later is refused.
    f.players.m_Self->m_GameData.SetItem(GDI_ENERGY, 999);  // the button still opens the dialog
    SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return IDYES; });
    f.Select(1);
    QString info, tips, caption;
    bool secondOpened = false;
    {  // the script ends with the refused run
        // The script runs inside the modal dialog. It reads the texts, tries to open a second
        // dialog, then enters 1000 and presses OK.
        ModalScript script({[&](QWidget& top) {
            auto& dialog = static_cast<TFormEnergyTransferDlg&>(top);
            info = dialog.LabelInfo->text();
            tips = dialog.LabelTips->text();
            caption = dialog.windowTitle();
            f.actions->sbTransferEnergyClick();  // one dialog at a time
            // If the active modal widget is still this dialog, the second click opened nothing.
            secondOpened = QApplication::activeModalWidget() != &top;
            dialog.leEnergy->setText(QStringLiteral("1000"));
            dialog.btOK->click();
        }});
        f.actions->sbTransferEnergyClick();
    }
    EXPECT_FALSE(secondOpened);
    // The dialog pointer is cleared once the dialog ends.
    EXPECT_EQ(f.energyDialog, nullptr);
    EXPECT_EQ(caption, QStringLiteral("内力传输"));
    EXPECT_EQ(info, QStringLiteral("传输目标: 令狐冲  最多可传输内力: 999"));
    EXPECT_EQ(tips, QStringLiteral("传输的内力至少1000点，传输过程中有1%的损耗"));
    // 1000 of 999 is refused by the dialog: nothing is sent.
    EXPECT_TRUE(f.socket.m_SentJson.empty());

    f.players.m_Self->m_GameData.SetItem(GDI_ENERGY, 5000);
    // Energy is set back to 5000 and the menu reopened, so the transfer item is enabled before it
    // is triggered.
    ASSERT_TRUE(f.OpenMenu());
    // The dialog runs twice, each time with a fresh script. 1500 is within 5000 and above the 1000
    // minimum, so both runs send. The checked run adds broadcast: true, and the unchecked run
    // leaves the key out.
    for (const bool broadcast : {false, true}) {
        ModalScript script({[&](QWidget& top) {
            auto& dialog = static_cast<TFormEnergyTransferDlg&>(top);
            dialog.leEnergy->setText(QStringLiteral("1500"));
            dialog.cbBroadcast->setChecked(broadcast);
            dialog.btOK->click();
        }});
        f.actions->PopupMenuUserList().miTransferEnergy->trigger();
        EXPECT_EQ(f.energyDialog, nullptr);
    }
    const std::vector<Json::Value> sent = f.Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const Json::Value& message : sent) {
        EXPECT_EQ(message["proto"], "energytransfer");
        EXPECT_EQ(message["fromuid"].asUInt(), Own);
        EXPECT_EQ(message["touid"].asUInt(), Other);
        EXPECT_EQ(message["energy"].asInt64(), 1500);
    }
    EXPECT_FALSE(sent[0].isMember("broadcast"));
    EXPECT_EQ(sent[1]["broadcast"], true);
}

TEST(PlayerActions, ActionsGoneWhileTheTransferDialogRunsSendNothing)
{
    PlayerActionsFixture f;
    SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return IDYES; });
    f.Select(1);
    ModalScript script({[&](QWidget& top) {
        auto& dialog = static_cast<TFormEnergyTransferDlg&>(top);
        // The actions object is destroyed while its dialog is still modal. The dialog pointer is
        // already cleared at that point, and pressing OK afterwards sends nothing.
        f.actions.reset();
        EXPECT_EQ(f.energyDialog, nullptr);
        dialog.leEnergy->setText(QStringLiteral("1000"));
        dialog.btOK->click();
    }});
    f.panel->sbTransferEnergy->click();
    // Done shows the script ran, so the empty send list does not just mean the dialog never
    // opened.
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(f.socket.m_SentJson.empty());
    EXPECT_EQ(f.energyDialog, nullptr);
}
