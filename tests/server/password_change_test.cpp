// The password change against a running server: the session's own account
// whatever uid the request names, the password rule, the old password
// checked and a wrong one counted with the failed logins, guests and
// sessions not logged in refused, and the new password the one that logs in.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "lobby_life_support.h"
#include "qnp/messages_login.h"
#include "net_test_support.h"
#include "raw_peer.h"
#include "server/account_store.h"
#include "server/login_gate.h"
#include "server/password_change.h"

namespace {

// Sends the change and waits for its answer; its result, or -1.
int ChangePassword(TestPlayer& player, const std::string& oldPassword, const std::string& newPassword,
                   uint32_t uid = 0)
{
    const int answered = player.client->CountPackages(qnp::PID_RESPCHANGEPWD);
    qnp::CReqChangePwd request;
    request.uid = uid ? uid : player.uid;
    request.oldPassword = oldPassword;
    request.newPassword = newPassword;
    qnp::CRespChangePwd reply;
    if (!player.client->m_Socket.SendProtocol(request) ||
        !player.client->WaitForPackage(qnp::PID_RESPCHANGEPWD, answered + 1) ||
        !player.client->ReadPackage(qnp::PID_RESPCHANGEPWD, reply, answered))
        return -1;
    EXPECT_EQ(reply.uid, player.uid);
    return reply.result;
}

// The result of a login with account and password: LOGIN_OK or the refusal.
int LoginResultOf(CRunningServer& server, const std::string& account, const std::string& password)
{
    CLobbyTestClient client;
    client.m_Login.account = account;
    client.m_Login.password = password;
    client.Connect(server.LobbyPort());
    qnp::CRespLobbyLogin reply;
    if (!client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN) || !client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply))
        return -1;
    return reply.result;
}

// Sends the change without waiting for its answer.
void SendChange(TestPlayer& player, const std::string& oldPassword, const std::string& newPassword)
{
    qnp::CReqChangePwd request;
    request.uid = player.uid;
    request.oldPassword = oldPassword;
    request.newPassword = newPassword;
    ASSERT_TRUE(player.client->m_Socket.SendProtocol(request));
}

}  // namespace

TEST(ServerPasswordChange, RefusalsLeaveThePasswordAndASuccessStoresTheNewOne)
{
    const uint32_t uid = AddTestAccount("pw-changer", "oldpass1");
    const uint32_t otherUid = AddTestAccount("pw-bystander", "keepme12");
    ASSERT_TRUE(uid && otherUid);
    CRunningServer server;
    TestPlayer player = LogInPlayer(server, "pw-changer", "oldpass1");
    ASSERT_EQ(player.uid, uid);
    struct Case {
        const char* name;
        const char* oldPassword;
        const char* newPassword;
        int result;
    };
    const Case refusals[] = {
        {"new password too short", "oldpass1", "abc12", CHANGE_PASSWORD_BAD_NEW},
        {"new password too long", "oldpass1", "abcdefghij0123456789x", CHANGE_PASSWORD_BAD_NEW},
        {"new password with a blank", "oldpass1", "new pass1", CHANGE_PASSWORD_BAD_NEW},
        {"new password with a tab", "oldpass1", "new\tpass1", CHANGE_PASSWORD_BAD_NEW},
        {"new password with a full-width digit", "oldpass1", "newpass１", CHANGE_PASSWORD_BAD_NEW},
        {"wrong old password", "oldpass2", "newpass1", CHANGE_PASSWORD_WRONG_OLD},
        {"empty old password", "", "newpass1", CHANGE_PASSWORD_WRONG_OLD},
    };
    for (const Case& test : refusals) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ChangePassword(player, test.oldPassword, test.newPassword), test.result);
    }
    // The old password still holds after the refusals. The uid of the
    // request names another account: the session's own changes. (A login
    // to the account replaces the player's session, so logins come last.)
    EXPECT_EQ(ChangePassword(player, "oldpass1", "新密码abc123", otherUid), CHANGE_PASSWORD_OK);
    EXPECT_EQ(LoginResultOf(server, "pw-changer", "新密码abc123"), LOGIN_OK);
    EXPECT_EQ(LoginResultOf(server, "pw-changer", "oldpass1"), LOGIN_TEXT);
    EXPECT_EQ(LoginResultOf(server, "pw-bystander", "keepme12"), LOGIN_OK);
}

TEST(ServerPasswordChange, WrongOldPasswordsCountWithTheFailedLogins)
{
    AddTestAccount("pw-guesser", "rightpw1");
    CServerOptions options = TestServerOptions();
    options.maxLoginFailures = 2;
    CRunningServer server(options);
    TestPlayer player = LogInPlayer(server, "pw-guesser", "rightpw1");
    ASSERT_TRUE(player.uid);
    EXPECT_EQ(ChangePassword(player, "guess001", "newpass1"), CHANGE_PASSWORD_WRONG_OLD);
    EXPECT_EQ(ChangePassword(player, "guess002", "newpass1"), CHANGE_PASSWORD_WRONG_OLD);
    // The account is closed to further guesses, here and at the login with
    // the session's machine: the wrong old passwords count against it.
    EXPECT_EQ(ChangePassword(player, "rightpw1", "newpass1"), CHANGE_PASSWORD_BUSY);
    EXPECT_EQ(LoginResultOf(server, "pw-guesser", "rightpw1"), LOGIN_TOO_MANY_ATTEMPTS);
}

TEST(ServerPasswordChange, GuestsAndSessionsNotLoggedInAreRefused)
{
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;
    CRunningServer server(options);
    TestPlayer guest = LogInPlayer(server);
    ASSERT_TRUE(guest.uid);
    EXPECT_EQ(ChangePassword(guest, "whatever1", "newpass1"), CHANGE_PASSWORD_NOT_ALLOWED);

    CRawPeer peer(server.LobbyPort());
    ASSERT_TRUE(peer.StartTls());
    qnp::CReqChangePwd request;
    request.uid = guest.uid;
    request.oldPassword = "whatever1";
    request.newPassword = "newpass1";
    ASSERT_TRUE(peer.SendPackage(request));
    qnp::CRespChangePwd reply;
    ASSERT_TRUE(peer.WaitForPackage(qnp::PID_RESPCHANGEPWD, reply));
    EXPECT_EQ(reply.result, CHANGE_PASSWORD_NOT_ALLOWED);
    EXPECT_EQ(reply.uid, 0u);
}

TEST(ServerPasswordChange, PasswordSetMeanwhileIsKeptAndASecondRequestWhileCheckingIsDropped)
{
    AddTestAccount("pw-racer", "before12");
    CServerOptions options = TestServerOptions();
    options.hashThreads = 1;
    CRunningServer server(options);
    TestPlayer player = LogInPlayer(server, "pw-racer", "before12");
    ASSERT_TRUE(player.uid);

    // The only password worker is held while the change waits for it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(server.Server().Hashing().Submit(0, "test", [released] { released.wait(); }));
    SendChange(player, "before12", "changed12");
    SendChange(player, "before12", "second12");
    ASSERT_TRUE(Fence(player));
    {
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error));
        ASSERT_EQ(store.SetPassword("pw-racer", "meanwhile1", 1000), AccountChange::Done);
    }
    release.set_value();

    ASSERT_TRUE(player.client->WaitForPackage(qnp::PID_RESPCHANGEPWD));
    qnp::CRespChangePwd reply;
    ASSERT_TRUE(player.client->ReadPackage(qnp::PID_RESPCHANGEPWD, reply));
    EXPECT_EQ(reply.result, CHANGE_PASSWORD_DATABASE_ERROR);
    ASSERT_TRUE(Fence(player));
    EXPECT_EQ(player.client->CountPackages(qnp::PID_RESPCHANGEPWD), 1);
    EXPECT_EQ(LoginResultOf(server, "pw-racer", "meanwhile1"), LOGIN_OK);
}
