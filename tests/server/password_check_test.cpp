// The password checks of logins against a running server: a burst beyond
// the workers' queue is refused at once and does not hold up a real login,
// a closed connection's check is dropped, and a stored hash with other
// iterations than the setting is renewed at the next login; wrong passwords
// from one address never lock the owner out from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "lobby_life_support.h"
#include "lobby_test_client.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server/account_store.h"
#include "server/login_gate.h"
#include "server_fixture.h"

namespace {

// Holds the server's only password worker until opened (at the latest when
// it goes, so the server's workers can stop).
class CWorkerHold {
public:
    explicit CWorkerHold(CServer& server) : m_Released(m_Release.get_future().share())
    {
        m_Held = server.Hashing().Submit(0, "test", [released = m_Released] { released.wait(); });
    }
    ~CWorkerHold() { Open(); }
    bool Held() const { return m_Held; }
    void Open()
    {
        if (!m_Opened)
            m_Release.set_value();
        m_Opened = true;
    }

private:
    std::promise<void> m_Release;
    std::shared_future<void> m_Released;
    bool m_Held = false;
    bool m_Opened = false;
};

std::unique_ptr<CRawPeer> StartLogin(uint16_t port, const std::string& from, const std::string& account,
                                     const std::string& password)
{
    auto peer = std::make_unique<CRawPeer>(port, from);
    qnp::CReqLobbyVersion version;
    version.version = 0x01000001;
    qnp::CReqLobbyLogin login;
    login.kind = 2;
    login.account = account;
    login.password = password;
    EXPECT_TRUE(peer->StartTls() && peer->SendPackage(version) && peer->SendPackage(login));
    return peer;
}

std::optional<AccountRecord> StoredAccount(const std::string& name)
{
    CAccountStore store;
    std::string error;
    if (!store.Open(TestDataFolder() + "/accounts.sqlite", error))
        return std::nullopt;
    return store.FindAccount(name);
}

}  // namespace

TEST(ServerPasswordCheck, BurstBeyondTheQueueIsRefusedAtOnceAndARealLoginStillGetsIn)
{
    const uint32_t uid = AddTestAccount("queue-user", "right");
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    options.hashThreads = 1;
    options.maxHashJobs = 8;
    options.maxHashJobsPerAddress = 2;
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    CWorkerHold hold(server.Server());
    ASSERT_TRUE(hold.Held());

    // Ten guesses from one address while the worker is held: two are queued,
    // the others are refused without waiting for any hash.
    std::vector<std::unique_ptr<CRawPeer>> burst;
    for (int i = 0; i < 10; ++i)
        burst.push_back(StartLogin(port, "127.0.0.2", "nobody-" + std::to_string(i), "guess"));
    std::vector<int> results(burst.size(), -1);
    auto answered = [&] { return std::count_if(results.begin(), results.end(), [](int r) { return r >= 0; }); };
    for (int round = 0; round < 2000 && answered() < 8; ++round) {
        for (size_t i = 0; i < burst.size(); ++i) {
            qnp::CRespLobbyLogin reply;
            if (results[i] < 0 && burst[i]->PollPackage(qnp::PID_RESPLOBBYLOGIN, reply, 1))
                results[i] = reply.result;
        }
    }
    ASSERT_EQ(answered(), 8);
    std::vector<size_t> queued;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] < 0)
            queued.push_back(i);
        else
            EXPECT_EQ(results[i], LOGIN_TOO_MANY_ATTEMPTS);
    }
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_LE(server.Server().Hashing().JobsRun(), 1u) << "only the hold";

    // A real login from elsewhere queues behind the two; one guesser leaves
    // before its check runs, so its check is dropped.
    CLobbyTestClient player;
    player.m_Login.account = "queue-user";
    player.m_Login.password = "right";
    player.Connect(port);
    ASSERT_TRUE(PumpUntil([&] { return player.Logins() == 1; }));
    burst[queued[0]]->EndAbruptly();
    ASSERT_TRUE(burst[queued[0]]->WaitForClose());

    hold.Open();
    ASSERT_TRUE(player.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    qnp::CRespLobbyLogin reply;
    ASSERT_TRUE(player.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    EXPECT_EQ(reply.result, LOGIN_OK);
    EXPECT_EQ(reply.uid, uid);
    ASSERT_TRUE(burst[queued[1]]->WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    EXPECT_EQ(reply.result, LOGIN_TEXT);
    // The hold, the remaining guess and the real login: nothing else was hashed.
    EXPECT_EQ(server.Server().Hashing().JobsRun(), 3u);
}

TEST(ServerPasswordCheck, StoredHashWithOtherIterationsIsRenewedAtTheNextLogin)
{
    {
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error));
        ASSERT_EQ(store.AddAccount("renew-user", "open", 500), AccountChange::Done);
    }
    CServerOptions options = TestServerOptions();
    ASSERT_NE(options.hashIterations, 500u);
    CRunningServer server(options);
    std::vector<uint8_t> renewedSalt;
    for (int login = 0; login < 2; ++login) {
        SCOPED_TRACE(login);
        CLobbyTestClient client;
        client.m_Login.account = "renew-user";
        client.m_Login.password = "open";
        client.Connect(server.LobbyPort());
        qnp::CRespLobbyLogin reply;
        ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
        ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
        ASSERT_EQ(reply.result, LOGIN_OK);
        std::optional<AccountRecord> stored = StoredAccount("renew-user");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->password.iterations, options.hashIterations);
        EXPECT_TRUE(VerifyPassword("open", stored->password));
        if (login == 0)
            renewedSalt = stored->password.salt;
        else
            EXPECT_EQ(stored->password.salt, renewedSalt) << "a hash with the set iterations stays as it is";
    }
}

TEST(ServerPasswordCheck, WrongPasswordsFromOneAddressLockOnlyThatAddressOut)
{
    AddTestAccount("guessed-owner", "right");
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    CRunningServer server(options);
    TestPlayer watcher = LogInPlayer(server);
    ASSERT_NE(watcher.uid, 0u);
    auto attempt = [&](const char* from, const char* password) {
        std::unique_ptr<CRawPeer> peer = StartLogin(server.LobbyPort(), from, "guessed-owner", password);
        qnp::CRespLobbyLogin reply;
        reply.result = 0xFF;
        EXPECT_TRUE(peer->WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply));
        return reply.result;
    };
    for (int i = 0; i < options.maxLoginFailures; ++i)
        EXPECT_EQ(attempt("127.0.0.2", "wrong"), LOGIN_TEXT) << i;
    EXPECT_EQ(attempt("127.0.0.2", "right"), LOGIN_TOO_MANY_ATTEMPTS) << "the guessing address stays refused";
    ASSERT_TRUE(Fence(watcher));
    EXPECT_EQ(attempt("127.0.0.3", "right"), LOGIN_OK) << "the owner from another address";
    ASSERT_TRUE(Fence(watcher));
}
