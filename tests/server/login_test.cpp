// The lobby's way in against CClientSocket over loopback TLS: version, crypt
// change, login and every refusal the client has a text for.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lobby_test_client.h"
#include "overlong_messages.h"
#include "raw_peer.h"
#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "server/lobby_login.h"
#include "server/login_gate.h"
#include "server_fixture.h"

namespace {

qnp::CRespLobbyLogin LoginReply(CLobbyTestClient& client)
{
    qnp::CRespLobbyLogin reply;
    EXPECT_TRUE(client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    EXPECT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    return reply;
}

void ChangeAccount(const std::string& name, const std::string& key, const std::string& value)
{
    CAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error));
    ASSERT_EQ(store.SetAccountValue(name, key, value), AccountChange::Done);
}

void Ban(BanKind kind, const std::string& value, bool banned)
{
    CAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error));
    ASSERT_EQ(store.SetBanned(kind, value, banned), BanChange::Done);
}

// Any id with any body bytes, for packages no message class would write.
class CRawPackage : public qnp::IProtocol {
public:
    CRawPackage(uint16_t id, std::vector<uint8_t> body) : m_Id(id), m_Body(std::move(body)) {}
    uint16_t id() const override { return m_Id; }
    void read(qnp::bistream&) override {}
    void write(qnp::bostream& out) const override { out.write(m_Body.data(), m_Body.size()); }

private:
    uint16_t m_Id;
    std::vector<uint8_t> m_Body;
};

// A guest logged in on server.
void LogInGuest(CLobbyTestClient& client, const CRunningServer& server)
{
    client.m_Login.guest = true;
    client.Connect(server.LobbyPort());
    ASSERT_EQ(LoginReply(client).result, LOGIN_OK);
}

}  // namespace

TEST(ServerLogin, CryptChangeSwitchesCrcThenAccountLoginSucceedsWithPushes)
{
    uint32_t uid = AddTestAccount("crc-user", "secret");
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    CLobbyTestClient client;
    client.m_Login.account = "crc-user";
    client.m_Login.password = "secret";
    client.Connect(server.LobbyPort());

    qnp::CRespLobbyLogin reply = LoginReply(client);
    EXPECT_EQ(reply.result, LOGIN_OK);
    EXPECT_EQ(reply.uid, uid);
    EXPECT_EQ(reply.user.username, "crc-user");
    EXPECT_TRUE(client.m_Socket.IsCRC());
    EXPECT_EQ(client.CountPackages(qnp::PID_RESPLOBBYVERSION), 0);

    ASSERT_TRUE(client.WaitForPackage(qnp::PID_GAME_USERONLINE));
    qnp::CGameGlobalData global;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_GAME_GLOBALDATA, global));
    EXPECT_EQ(global.uid, uid);
    EXPECT_EQ(global.user.username, "crc-user");
    qnp::CGameUserDataV2 data;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_GAME_USERDATA_V2, data));
    EXPECT_EQ(data.jsonText, "dw0jf0cs0ca0wi0lo0dr0es0ex0en0ot0oc0ac0am0re0rm0jm0");
    auto online = std::make_unique<qnp::CGameUserOnline>();
    ASSERT_TRUE(client.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
    EXPECT_EQ(online->option, qnp::CGameUserOnline::OPTION_REPLACE | qnp::CGameUserOnline::OPTION_REFRESH);
    ASSERT_EQ(online->count, 1);
    EXPECT_EQ(online->uids[0], uid);
}

TEST(ServerLogin, VersionReplyWithoutCryptChangeAndTooOldClientIsNotLoggedIn)
{
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;
    options.minVersion = 0x02000000;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    CLobbyTestClient current;
    current.m_Login.guest = true;
    current.m_Login.version = 0x02000000;
    current.Connect(server.LobbyPort());
    EXPECT_EQ(LoginReply(current).result, LOGIN_OK);
    EXPECT_FALSE(current.m_Socket.IsCRC());

    CLobbyTestClient old;
    old.m_Login.guest = true;
    old.m_Login.version = 0x01FFFFFF;
    old.Connect(server.LobbyPort());
    ASSERT_TRUE(old.WaitForPackage(qnp::PID_RESPLOBBYVERSION));
    qnp::CRespLobbyVersion reply;
    ASSERT_TRUE(old.ReadPackage(qnp::PID_RESPLOBBYVERSION, reply));
    EXPECT_EQ(reply.minVersion, 0x02000000u);
    EXPECT_EQ(old.Logins(), 0);
}

TEST(ServerLogin, GuestGetsAGuestIdAndName)
{
    CRunningServer server;
    CLobbyTestClient client;
    client.m_Login.guest = true;
    client.Connect(server.LobbyPort());
    qnp::CRespLobbyLogin reply = LoginReply(client);
    EXPECT_EQ(reply.result, LOGIN_OK);
    EXPECT_GE(reply.uid, 3000000000u);
    EXPECT_EQ(reply.user.username.rfind("游客", 0), 0u);
}

TEST(ServerLogin, EachRefusalCodeIsProducible)
{
    AddTestAccount("refusal-user", "right");
    struct Case {
        const char* name;
        std::function<void(CServerOptions&)> setUp;
        std::function<void(CLobbyTestClient&)> client;
        std::function<void()> after;
        LoginResult expected;
    };
    const auto none = [](CServerOptions&) {};
    const auto account = [](const char* password) {
        return [password](CLobbyTestClient& client) {
            client.m_Login.account = "refusal-user";
            client.m_Login.password = password;
        };
    };
    const auto undo = [] {};
    const std::vector<Case> cases = {
        {"unknown account", none,
         [](CLobbyTestClient& c) {
             c.m_Login.account = "nobody-here";
             c.m_Login.password = "x";
         },
         undo, LOGIN_TEXT},
        {"wrong password", none, account("wrong"), undo, LOGIN_TEXT},
        {"empty account name", none,
         [](CLobbyTestClient& c) {
             c.m_Login.account = "";
             c.m_Login.password = "x";
         },
         undo, LOGIN_NO_SUCH_USER},
        {"disabled", [](CServerOptions&) { ChangeAccount("refusal-user", "disabled", "1"); }, account("right"),
         [] { ChangeAccount("refusal-user", "disabled", "0"); }, LOGIN_USER_DISABLED},
        {"banned address", [](CServerOptions&) { Ban(BanKind::Address, "127.0.0.1", true); }, account("right"),
         [] { Ban(BanKind::Address, "127.0.0.1", false); }, LOGIN_ADDRESS_BANNED},
        {"banned machine", [](CServerOptions&) { Ban(BanKind::Machine, "0123456789abcdef0123456789abcdef", true); },
         account("right"), [] { Ban(BanKind::Machine, "0123456789abcdef0123456789abcdef", false); },
         LOGIN_MACHINE_BANNED},
        {"empty password", none, account(""), undo, LOGIN_WRONG_PASSWORD},
        {"other machine", [](CServerOptions&) { ChangeAccount("refusal-user", "machine", "ffff"); }, account("right"),
         [] { ChangeAccount("refusal-user", "machine", ""); }, LOGIN_MACHINE_NOT_ALLOWED},
        {"server full", [](CServerOptions& o) { o.maxSessions = 0; }, account("right"), undo, LOGIN_BUSY},
        {"locked", [](CServerOptions&) { ChangeAccount("refusal-user", "locked", "1"); }, account("right"),
         [] { ChangeAccount("refusal-user", "locked", "0"); }, LOGIN_USER_LOCKED},
        {"maintenance", [](CServerOptions& o) { o.maintenance = true; }, account("right"), undo, LOGIN_UPDATING},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CServerOptions options = TestServerOptions();
        row.setUp(options);
        {
            CRunningServer server(options);
            CLobbyTestClient client;
            row.client(client);
            client.Connect(server.LobbyPort());
            qnp::CRespLobbyLogin reply = LoginReply(client);
            EXPECT_EQ(reply.result, row.expected);
            if (row.expected == LOGIN_TEXT) {
                EXPECT_EQ(reply.text, LOGIN_TEXT_BAD_CREDENTIALS);
            }
            EXPECT_EQ(reply.uid, 0u);
        }
        row.after();
    }
}

TEST(ServerLogin, ALoginWithAFieldBeyondItsLimitIsRefusedAtOnceAndClosed)
{
    AddTestAccount("long-field-user", "right");
    AddTestAccount("long-field-other", "pw");
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peer frames without CRC
    CRunningServer server(options);
    CLobbyTestClient other;
    ASSERT_NE(other.LogInAs(server.LobbyPort(), "long-field-other"), 0u);
    struct Case {
        const char* name;
        std::string account;
        std::string password;
        std::string machineId;
        LoginResult expected;
    };
    const std::string machine(50, 'a');
    const Case cases[] = {
        {"machine id of 51 bytes", "long-field-user", "right", std::string(51, 'a'), LOGIN_TEXT},
        {"account of 61 bytes", std::string(61, 'u'), "right", machine, LOGIN_TEXT},
        {"password of 61 bytes", "long-field-user", std::string(61, 'p'), machine, LOGIN_TEXT},
        {"machine id of 50 bytes, the longest allowed", "long-field-user", "right", machine, LOGIN_OK},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CRawPeer peer(server.LobbyPort());
        qnp::CReqLobbyVersion version;
        version.version = 0x01000001;
        COverlongLogin login;
        login.kind = 2;
        login.account = row.account;
        login.password = row.password;
        login.machineId = row.machineId;
        ASSERT_TRUE(peer.StartTls() && peer.SendPackage(version) && peer.SendPackage(login));
        qnp::CRespLobbyLogin reply;
        ASSERT_TRUE(peer.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply));
        EXPECT_EQ(reply.result, row.expected);
        if (row.expected == LOGIN_TEXT) {
            EXPECT_EQ(reply.text, LOGIN_TEXT_FIELD_TOO_LONG);
            EXPECT_TRUE(peer.WaitForClose());
        }
    }
    // Once logged in, an over-long login is dropped like any other second login.
    COverlongLogin again;
    again.kind = 3;
    again.machineId = std::string(51, 'a');
    ASSERT_TRUE(other.m_Socket.SendProtocol(again));
    ASSERT_TRUE(other.m_Socket.SendJSON(0, "{\"proto\":\"req_quit\",\"uid\":0}\n"));
    std::string text;
    ASSERT_TRUE(PumpUntil([&] { return other.ReadJson("resp_quit", text); }));
    EXPECT_EQ(other.CountPackages(qnp::PID_RESPLOBBYLOGIN), 1);
    EXPECT_EQ(other.m_Owner.Count(SOCKNOTIFY_CLOSED), 0);
}

TEST(ServerLogin, TooManyWrongPasswordsRefuseEvenTheRightOne)
{
    AddTestAccount("guessed-user", "right");
    CServerOptions options = TestServerOptions();
    options.maxLoginFailures = 2;
    CRunningServer server(options);
    for (const char* password : {"wrong1", "wrong2", "right"}) {
        CLobbyTestClient client;
        client.m_Login.account = "guessed-user";
        client.m_Login.password = password;
        client.Connect(server.LobbyPort());
        qnp::CRespLobbyLogin reply = LoginReply(client);
        EXPECT_EQ(reply.result, std::string(password) == "right" ? LOGIN_TOO_MANY_ATTEMPTS : LOGIN_TEXT) << password;
    }
}

TEST(ServerLogin, CryptExchangeRepeatsReadyButOnlyOneLoginIsAnswered)
{
    AddTestAccount("exchange-user", "secret");
    CServerOptions options = TestServerOptions();
    options.cryptExchange = 1;
    CRunningServer server(options);
    CLobbyTestClient client;
    client.m_Login.account = "exchange-user";
    client.m_Login.password = "secret";
    client.Connect(server.LobbyPort());
    EXPECT_EQ(LoginReply(client).result, LOGIN_OK);
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_GAME_USERONLINE));
    EXPECT_EQ(client.m_Owner.Count(SOCKNOTIFY_READY), 2);
    EXPECT_EQ(client.Logins(), 1);
    EXPECT_EQ(client.CountPackages(qnp::PID_RESPLOBBYLOGIN), 1);
}

TEST(ServerLogin, CryptExchangeOfAnotherVersionEndsTheConnectionBeforeAnyLogin)
{
    CServerOptions options = TestServerOptions();
    options.cryptExchange = 2;  // the client's cipher is version 1
    CRunningServer server(options);
    CLobbyTestClient client;
    client.m_Login.guest = true;
    client.Connect(server.LobbyPort());
    ASSERT_TRUE(client.WaitForClose());
    PumpRounds(20);
    // The key words sent behind the version still reach the closed
    // connection, which may then report ready once more; nothing can be sent.
    std::vector<WPARAM> codes = client.m_Owner.Codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::vector<WPARAM>(codes.begin(), codes.begin() + 3),
              (std::vector<WPARAM>{SOCKNOTIFY_READY, SOCKNOTIFY_CRYPTVER, SOCKNOTIFY_CLOSED}));
    EXPECT_EQ(client.Logins(), 0);
    EXPECT_TRUE(client.PackageIds().empty());
}

TEST(ServerLogin, QuitIsConfirmedAndTheSentUidIsIgnored)
{
    CRunningServer server;
    CLobbyTestClient client;
    LogInGuest(client, server);
    ASSERT_TRUE(client.m_Socket.SendJSON(0, "{\"proto\":\"req_quit\",\"uid\":12345}\n"));
    std::string text;
    ASSERT_TRUE(PumpUntil([&] { return client.ReadJson("resp_quit", text); }));
    EXPECT_NE(text.find("\"flag\":1"), std::string::npos);
}

TEST(ServerLogin, MalformedAndMisplacedPackagesAreDroppedAndTheSessionGoesOn)
{
    CRunningServer server;
    CLobbyTestClient client;
    LogInGuest(client, server);
    qnp::CReqLobbyLogin secondLogin;
    secondLogin.kind = 3;
    qnp::CReqLobbyVersion versionAfterLogin;
    const CRawPackage hostile[] = {
        {qnp::PID_REQLOBBYLOGIN, {}},                      // body ends at once
        {qnp::PID_PROTOCOL_JSON, {0, 0, 10, 'a', 'b'}},    // text shorter than its length
        {qnp::PID_CHECKACT, {1}},                          // keep-alive cut inside its tick
        {qnp::PID_TEST_SPEED, {0}},                        // no speed test is running
        {qnp::PID_RESPLOBBYLOGIN, {}},                     // only the server sends this
        {12345, {1, 2, 3}},                                // no such message
    };
    for (const CRawPackage& package : hostile)
        ASSERT_TRUE(client.m_Socket.SendProtocol(package));
    ASSERT_TRUE(client.m_Socket.SendProtocol(secondLogin));
    ASSERT_TRUE(client.m_Socket.SendProtocol(versionAfterLogin));
    for (const char* text : {"not json", "[1,2]", "{\"proto\":5}", "{\"uid\":1}", "{\"proto\":\"no_such_command\"}"})
        ASSERT_TRUE(client.m_Socket.SendJSON(0, text));
    ASSERT_TRUE(client.m_Socket.SendJSON(0, "{\"proto\":\"req_quit\",\"uid\":0}\n"));

    std::string text;
    ASSERT_TRUE(PumpUntil([&] { return client.ReadJson("resp_quit", text); }));
    EXPECT_FALSE(client.ReadJson("resp_quit", text, 1));
    EXPECT_EQ(client.CountPackages(qnp::PID_RESPLOBBYLOGIN), 1);
    EXPECT_EQ(client.CountPackages(qnp::PID_CRYPT_CHANGE), 1);
    EXPECT_EQ(client.CountPackages(qnp::PID_RESPLOBBYVERSION), 0);
    EXPECT_EQ(client.m_Owner.Count(SOCKNOTIFY_CLOSED), 0);
}

TEST(ServerLogin, OversizedPackageClosesTheSession)
{
    CRunningServer server;
    CLobbyTestClient client;
    LogInGuest(client, server);
    const uint8_t oversized[] = {0xFF, 0x00, 0x00, 0x10, 0x00};  // declares 1 MiB
    client.m_Socket.AppendSend(oversized, sizeof oversized);
    EXPECT_TRUE(client.WaitForClose());
}

TEST(ServerLogin, SpeedTestRunsItsBurstsAfterLogin)
{
    CServerOptions options = TestServerOptions();
    options.speedTestBursts = 3;
    options.speedTestFrames = 4;
    options.speedTestPayload = 100;
    CRunningServer server(options);
    CLobbyTestClient client;
    client.m_Login.guest = true;
    client.Connect(server.LobbyPort());
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_TEST_SPEED, 12));
    auto last = std::make_unique<qnp::CTestSpeed>();
    ASSERT_TRUE(client.ReadPackage(qnp::PID_TEST_SPEED, *last, 11));
    EXPECT_EQ(last->remaining, 1);
    EXPECT_EQ(last->index + 1, last->count);
}

TEST(ServerLogin, CommandsThatNeedALoginAreIgnoredBeforeIt)
{
    CRunningServer server;
    CLobbyTestClient client;
    client.m_Owner.m_OnNotify = [&](const Notification& note) {
        if (note.code != SOCKNOTIFY_READY)
            return;
        client.m_Socket.SendJSON(0, "{\"proto\":\"quit\",\"uid\":1}\n");
        client.m_Socket.SendJSON(0, "{\"proto\":\"req_quit\",\"uid\":0}\n");
    };
    client.Connect(server.LobbyPort());
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_PROTOCOL_JSON));
    PumpRounds(50);
    EXPECT_EQ(client.CountPackages(qnp::PID_PROTOCOL_JSON), 1);
    std::string text;
    EXPECT_TRUE(client.ReadJson("resp_quit", text));
}
