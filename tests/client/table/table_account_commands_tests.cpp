// The table's account commands: relogin, change of password, the game
// settings, the ranking request, the own details and saved games, leaving a
// table; with scripted dialogs, a recording game connection and a temporary
// area list and store.

#include "table_account_fixture.h"

#include "client/main/CGameData.h"
#include "platform/core/messagebox_style.h"
#include "qnp/messages_login.h"
#include "qnp/streams.h"
#include "scene/CHWAButton.h"
#include "scene/CHgeWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr const char* AreaList = R"({
  "anonymous_host": "127.0.0.9", "anonymous_port": 7009,
  "areas": [
    {"caption": "一区", "host": "127.0.0.1", "port": 7001},
    {"caption": "二区", "host": "127.0.0.2", "port": 7002}
  ]
})";

// The area list is written before each test body runs, so every Relogin case reads these two
// areas.
struct AccountCommands : AccountFixture, ::testing::Test {
    AccountCommands() { TempFolder::Write(folder.File("gameareas_force.json"), AreaList); }

    // Builds a confirmed dialog answer; tests queue these in lobby.m_LoginAnswers, and the cancel
    // test queues none.
    static LoginDialogResult Login(std::wstring area, std::wstring user, std::wstring password, bool remember)
    {
        LoginDialogResult answer;
        answer.m_Ok = true;
        answer.m_AreaName = std::move(area);
        answer.m_UserName = std::move(user);
        answer.m_Password = std::move(password);
        answer.m_RememberPwd = remember;
        return answer;
    }
    // The calls on the connection other than sends.
    std::vector<std::string> ConnectionCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : game.m_Calls) {
            // rfind with position 0 is a starts-with test; dropping the sends leaves only the
            // close and connect order to compare.
            if (call.rfind("SendProtocol", 0) != 0)
                calls.push_back(call);
        }
        return calls;
    }
    bool Sent(const std::string& text) const
    {
        const auto& sent = game.m_SentJson;
        return std::find(sent.begin(), sent.end(), text) != sent.end();
    }
};

TEST_F(AccountCommands, ReloginReconnectsUnlessTheSameAccountStaysInTheSameArea)
{
    // Each case fixes the online and connection state and the dialog's answer; host and port are
    // only checked when reconnects is true.
    struct Case {
        const char* name;
        bool online;
        bool connected;
        std::wstring area;
        std::wstring user;
        bool reconnects;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"same name, same area", true, true, L"一区", L"alice", false, "", 0},
        {"same uid, same area", true, true, L"一区", L"1234", false, "", 0},
        {"same name, other area", true, true, L"二区", L"alice", true, "127.0.0.2", 7002},
        {"other account", true, true, L"一区", L"bob", true, "127.0.0.1", 7001},
        {"offline", false, true, L"一区", L"alice", true, "127.0.0.1", 7001},
        {"disconnected", true, false, L"一区", L"alice", true, "127.0.0.1", 7001},
        {"unknown area: the first", true, true, L"三区", L"bob", true, "127.0.0.1", 7001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Relogin rewrites area, name and password, and game calls pile up, so every case starts
        // again from the same state.
        game.m_Calls.clear();
        clientData.m_Online = c.online;
        game.m_Connected = c.connected;
        clientData.m_AreaName = L"一区";
        clientData.m_UserName = L"alice";
        clientData.m_Password = L"old";
        // An empty usage record means no report and so no FlushWait call, which would otherwise
        // appear among the connection calls.
        clientData.m_Usage = {};
        lobby.m_LoginAnswers.push_back(Login(c.area, c.user, L"secret", true));

        // Relogin answers true whenever the dialog was confirmed, even when it then keeps the
        // current connection.
        EXPECT_TRUE(table.Relogin(true));

        EXPECT_EQ(lobby.CallsOf("RunReloginDialog").back(), "RunReloginDialog(1)");
        // "1234" is the own uid, so the "same uid" case counts as the same account as "alice" and
        // keeps the old password.
        if (!c.reconnects) {
            EXPECT_TRUE(ConnectionCalls().empty());
            EXPECT_EQ(Counter("dlg_relogin"), 0);
            EXPECT_EQ(clientData.m_Password, L"old");
            continue;
        }
        EXPECT_EQ(ConnectionCalls(), (std::vector<std::string>{
                                         "Close(0)", "Connect(" + c.host + "," + std::to_string(c.port) + ")"}));
        EXPECT_EQ(Counter("dlg_relogin"), 1);
        // Only a reconnection stamps the attempt: no wait notice during a login.
        EXPECT_EQ(clientData.m_ConnectTick, 0u);
        EXPECT_TRUE(clientData.m_Online);
        EXPECT_EQ(clientData.m_AreaName, c.area);
        EXPECT_EQ(clientData.m_UserName, c.user);
        EXPECT_EQ(clientData.m_Password, L"secret");
        EXPECT_TRUE(clientData.m_RememberPwd);
        EXPECT_FALSE(players.m_Guest);
    }
}

// The dialog's name, password and remember flag are dropped for a guest; only the area caption is
// kept.
TEST_F(AccountCommands, ReloginAsGuestUsesTheAnonymousServerWithoutCredentials)
{
    clientData.m_RememberPwd = true;
    lobby.m_LoginAnswers.push_back(Login(L"Anonymous", L"alice", L"secret", true));

    EXPECT_TRUE(table.Relogin(false));

    EXPECT_EQ(lobby.CallsOf("RunReloginDialog"), std::vector<std::string>{"RunReloginDialog(0)"});
    EXPECT_EQ(ConnectionCalls(), (std::vector<std::string>{"Close(0)", "Connect(127.0.0.9,7009)"}));
    EXPECT_TRUE(players.m_Guest);
    EXPECT_TRUE(clientData.m_UserName.empty());
    EXPECT_TRUE(clientData.m_Password.empty());
    EXPECT_FALSE(clientData.m_RememberPwd);
    EXPECT_EQ(clientData.m_AreaName, L"Anonymous");
}

// No answer is queued, so the dialog counts as cancelled: false, not a single connection call, and
// no usage count.
TEST_F(AccountCommands, ReloginCancelledChangesNothing)
{
    clientData.m_Online = false;
    EXPECT_FALSE(table.Relogin(true));
    EXPECT_TRUE(game.m_Calls.empty());
    EXPECT_FALSE(clientData.m_Online);
    EXPECT_EQ(Counter("dlg_relogin"), 0);
}

// A pending report with one count goes out before the close, already holding the dlg_relogin
// count, and FlushWait sits between the send and the close.
TEST_F(AccountCommands, ReloginSendsAndFlushesTheUsageReportBeforeTheClose)
{
    clientData.m_Usage.m_ReportPending = 1;
    clientData.m_Usage.m_Counters[0] = 3;
    lobby.m_LoginAnswers.push_back(Login(L"一区", L"bob", L"secret", false));

    EXPECT_TRUE(table.Relogin(true));

    ASSERT_EQ(game.m_SentJson.size(), 1u);
    EXPECT_NE(game.m_SentJson[0].find("\"analyze\""), std::string::npos);
    EXPECT_NE(game.m_SentJson[0].find("dlg_relogin"), std::string::npos);
    EXPECT_EQ(game.m_Calls, (std::vector<std::string>{"SendProtocol(8)", "FlushWait()", "Close(0)",
                                                      "Connect(127.0.0.1,7001)"}));
    EXPECT_EQ(clientData.m_Usage.m_ReportPending, 0);
    EXPECT_EQ(Counter("pai_click"), 0);
}

// A guest gets a warning box (style 48, timeout 10000); a closed connection or an offline client
// ends the command with no dialog and nothing sent.
TEST_F(AccountCommands, ChangePasswordRefusedForGuestsAndWithoutConnection)
{
    players.m_Guest = true;
    table.ChangePassword();
    EXPECT_EQ(lobby.m_Calls, std::vector<std::string>{"ShowMessageBox(48,10000,修改密码,当前模式不能修改密码。)"});

    players.m_Guest = false;
    lobby.m_Calls.clear();
    game.m_Connected = false;
    table.ChangePassword();
    clientData.m_Online = false;
    game.m_Connected = true;
    table.ChangePassword();
    EXPECT_TRUE(lobby.m_Calls.empty());
    EXPECT_TRUE(game.m_SentPackages.empty());
}

// The new password waits in m_NewPassword while m_Password keeps the old one until the server
// answers.
TEST_F(AccountCommands, ChangePasswordSendsTheRequestAndKeepsTheNewPasswordPending)
{
    clientData.m_Password = L"old pass";
    lobby.m_ChangePasswordAnswer = {true, L"old pass", L"新密码1"};

    table.ChangePassword();

    EXPECT_EQ(lobby.m_Calls, std::vector<std::string>{"RunChangePasswordDialog(alice)"});
    EXPECT_EQ(Counter("dlg_chgpwd"), 1);
    EXPECT_EQ(clientData.m_NewPassword, L"新密码1");
    EXPECT_EQ(clientData.m_Password, L"old pass");
    ASSERT_EQ(game.m_SentPackages.size(), 1u);
    const std::vector<uint8_t>& bytes = game.m_SentPackages[0];
    // Id 12003, a zero int32, the uid, 16 zero bytes.
    const std::vector<uint8_t> head = {0xE3, 0x2E, 0, 0, 0, 0, 0xD2, 0x04, 0, 0};
    // Little-endian: 0xE3 + 0x2E*256 = 12003 and 0xD2 + 0x04*256 = 1234.
    ASSERT_GE(bytes.size(), head.size() + 16);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.begin() + 10, bytes.begin() + 26, [](uint8_t b) { return b == 0; }));
    // Decoding starts after the two-byte id; the passwords come back as UTF-8 bytes of the
    // dialog's wide text.
    qnp::bistream in(bytes.data() + 2, bytes.size() - 2);
    qnp::CReqChangePwd request;
    request.read(in);
    EXPECT_EQ(request.uid, OwnUid);
    EXPECT_EQ(request.oldPassword, "old pass");
    EXPECT_EQ(request.newPassword, WideToUtf8(L"新密码1"));
    EXPECT_TRUE(request.extra1.empty());
    EXPECT_TRUE(request.extra2.empty());
}

// m_DuringModal runs while the dialog is open, so the connection is gone by the time the answer
// returns and the confirmed change is dropped.
TEST_F(AccountCommands, ChangePasswordDroppedWhenTheConnectionClosedDuringTheDialog)
{
    lobby.m_ChangePasswordAnswer = {true, L"a", L"b"};
    lobby.m_DuringModal = [this] { game.m_Connected = false; };
    table.ChangePassword();
    EXPECT_TRUE(game.m_SentPackages.empty());

    // A default answer is not confirmed: nothing is sent and no pending password is left behind.
    lobby.m_ChangePasswordAnswer = {};
    game.m_Connected = true;
    clientData.m_NewPassword.clear();
    table.ChangePassword();
    EXPECT_TRUE(game.m_SentPackages.empty());
    EXPECT_TRUE(clientData.m_NewPassword.empty());
}

// The stored values 7, 3 and -1 reach the dialog as 0, 2 and 1 and are stored back that way; an
// answer equal to them sends nothing.
TEST_F(AccountCommands, SettingsAreBroughtIntoRangeAndOnlyChangesAreSent)
{
    clientData.m_AdversaryLevel = 7;
    clientData.m_LobbyLook = 3;
    clientData.m_TableLook = -1;
    clientData.m_SoundOn = true;
    lobby.m_UserSettingsAnswer = {true, {0, 2, 1, true}};

    table.ShowUserSettings();

    EXPECT_EQ(lobby.m_Calls, std::vector<std::string>{"RunUserSettingsDialog(0,2,1,1)"});
    EXPECT_EQ(clientData.m_AdversaryLevel, 0);
    EXPECT_EQ(clientData.m_LobbyLook, 2);
    EXPECT_EQ(clientData.m_TableLook, 1);
    EXPECT_TRUE(game.m_SentJson.empty());

    // A change is sent; the stored values wait for the server's answer.
    lobby.m_UserSettingsAnswer = {true, {3, 0, 2, true}};
    // Only the three game values are sent, under "v", "ll" and "tl"; the sound flag is not part of
    // the message.
    table.ShowUserSettings();
    EXPECT_EQ(game.m_SentJson, std::vector<std::string>{"{\"ll\":0,\"proto\":\"alts\",\"tl\":2,\"v\":3}\n"});
    EXPECT_EQ(clientData.m_AdversaryLevel, 0);

    // Cancelled: nothing.
    game.m_SentJson.clear();
    lobby.m_UserSettingsAnswer = {false, {1, 1, 1, false}};
    // A cancelled answer touches neither the server nor the sound flag, though it carries false.
    table.ShowUserSettings();
    EXPECT_TRUE(game.m_SentJson.empty());
    EXPECT_TRUE(clientData.m_SoundOn);
}

// The sound flag is saved under "PlaySound" in the key-value store and never sent; reopening the
// file shows it was written.
TEST_F(AccountCommands, SoundSettingIsStoredAtOnce)
{
    clientData.m_SoundOn = true;
    lobby.m_UserSettingsAnswer = {true, {0, 2, 1, false}};

    table.ShowUserSettings();

    EXPECT_FALSE(clientData.m_SoundOn);
    EXPECT_TRUE(game.m_SentJson.empty());
    CKeyValueDB reread;
    reread.Open(keyValues.GetPath());
    EXPECT_FALSE(reread.GetBool("PlaySound", true));
}

// The badge is counted under a key holding the own uid; the second call finds the icon already
// hidden and adds nothing, so the count stays 1 until the icon is shown again.
TEST_F(AccountCommands, SettingsReminderBadgeIsCountedOnceAndHidden)
{
    CHgeWindow window(new CHWAButton, nullptr, L"button user set", CHgeWindow::ButtonKind, 164, nullptr);
    hgeData.m_Buttons[CHgeData::ButtonUserSet] = &window;
    CHWAButton& button = *CHWAButton::FromWindow(&window);
    button.ShowIcon(true);

    table.ShowUserSettings();
    table.ShowUserSettings();

    EXPECT_FALSE(button.IsIconShown());
    CKeyValueDB reread;
    reread.Open(keyValues.GetPath());
    EXPECT_EQ(reread.GetInt64("remind_btn_userset_1234", -1), 1);

    button.ShowIcon(true);
    table.ShowUserSettings();
    reread.Open(keyValues.GetPath());
    EXPECT_EQ(reread.GetInt64("remind_btn_userset_1234", -1), 2);
}

// An administrator here has right 1 and adminright 0xFF000000; only that together with Ctrl asks
// for the backup list, and the name is found as plain text in the packed bytes.
TEST_F(AccountCommands, RankingListAsksForTheBackupOnlyForAnAdministratorWithCtrl)
{
    struct Case {
        bool admin;
        bool control;
        const char* name;
    };
    const Case cases[] = {
        {true, true, "_BACKUP_RANKINGLIST_"},
        {false, true, "_RANKINGLIST_"},
        {true, false, "_RANKINGLIST_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        players.m_Self->m_Info.right = c.admin ? 1 : 0;
        players.m_Self->m_Info.adminright = c.admin ? 0xFF000000u : 0;
        lobby.m_ControlKeyDown = c.control;
        game.m_SentPackages.clear();

        table.RequestRankingList();

        ASSERT_EQ(game.m_SentPackages.size(), 1u);
        const std::string bytes(game.m_SentPackages[0].begin(), game.m_SentPackages[0].end());
        EXPECT_NE(bytes.find(c.name), std::string::npos);
        EXPECT_EQ(bytes.find("_BACKUP_") != std::string::npos, std::string(c.name) == "_BACKUP_RANKINGLIST_");
    }
    game.m_SentPackages.clear();
    // With no connection the request is not sent at all.
    game.m_Connected = false;
    table.RequestRankingList();
    EXPECT_TRUE(game.m_SentPackages.empty());
}

// Both requests use the own uid 1234, and the details request also sets the asked uid and name to
// the own ones.
TEST_F(AccountCommands, DetailsAndSavedGamesAskForTheOwnUser)
{
    clientData.m_AskedUid = 77;
    table.RequestUserDetails();
    EXPECT_EQ(clientData.m_AskedUid, OwnUid);
    EXPECT_EQ(clientData.m_AskedName, L"alice");
    table.RequestSaveList();
    EXPECT_EQ(game.m_SentJson, (std::vector<std::string>{"{\"destuid\":1234,\"proto\":\"req_user_details\"}\n",
                                                         "{\"proto\":\"reqsavelist\",\"uid\":1234}\n"}));

    // Offline, disconnected or without an own name: nothing.
    game.m_SentJson.clear();
    // Offline, disconnected and a blank own name each stop both requests, so the asked uid stays
    // at 77.
    clientData.m_AskedUid = 77;
    clientData.m_Online = false;
    table.RequestUserDetails();
    clientData.m_Online = true;
    game.m_Connected = false;
    table.RequestSaveList();
    game.m_Connected = true;
    players.m_Self->m_ShowName.clear();
    table.RequestUserDetails();
    table.RequestSaveList();
    EXPECT_TRUE(game.m_SentJson.empty());
    EXPECT_EQ(clientData.m_AskedUid, 77u);
}

// A seat at table 3 sends leave_table; with no table but a master uid of 55 the client is looking
// on and sends reqlook with uid 0.
TEST_F(AccountCommands, LeaveTableLeavesOrStopsLookingOnElseRefuses)
{
    players.m_TableIndex = 3;
    table.LeaveTable();
    players.m_TableIndex = -1;
    players.m_MasterUid = 55;
    table.LeaveTable();
    EXPECT_EQ(game.m_SentJson,
              (std::vector<std::string>{"{\"proto\":\"leave_table\"}\n", "{\"proto\":\"reqlook\",\"uid\":0}\n"}));
    EXPECT_TRUE(lobby.m_Calls.empty());

    // With neither a table nor a master uid no message is sent and an error box (style 16) is
    // shown instead.
    players.m_MasterUid = 0;
    table.LeaveTable();
    EXPECT_EQ(game.m_SentJson.size(), 2u);
    EXPECT_EQ(lobby.m_Calls, std::vector<std::string>{"ShowMessageBox(16,0,za,Leave fail.)"});
}

}  // namespace
