// The password checks of logins against a running server: a burst beyond
// an address's share is refused at once and does not hold up a real login,
// a closed connection's check is dropped, and a stored hash with other
// iterations than the setting is renewed at the next login; wrong passwords
// from one address never lock the owner out from another. Under attacks from
// many loopback addresses while another player is served: guessers do not
// keep clean logins from their checks, guesses at one account wait their
// turn while its owner gets in, and a flood of plain connections does not
// push out a login waiting for its check. Known machines: guesses by others
// at a shared address, with machine ids of their own or none, do not lock
// them out; a copied machine id gets a few checks and then waits like
// anyone; checks with a known machine dropped with their closed connections
// count nothing against it, nor do logins refused before their checks; a
// copy gets a bounded number of checks a window however often the owner logs
// in; and one account logging in from many places takes turns with other
// players' known logins. A burst of wrong passwords from an address the
// account knows is held to the address's limit, and logins at ever new names
// do not shorten the waits at a guessed account; with the records per name
// full, pollers at one address wait their address's turns and take none of
// the logins from other addresses, nor shut out the others behind it, and
// many addresses guessing at one account get only its own free guesses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lobby_life_support.h"
#include "lobby_test_client.h"
#include "net_test_support.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server/account_store.h"
#include "server/login_gate.h"
#include "server_fixture.h"

namespace {

std::unique_ptr<CRawPeer> StartLogin(uint16_t port, const std::string& from, const std::string& account,
                                     const std::string& password, const std::string& machineId = {})
{
    auto peer = std::make_unique<CRawPeer>(port, from);
    EXPECT_TRUE(SendAccountLogin(*peer, account, password, machineId));
    return peer;
}

// The login reply of each peer, polled together until enough of them (all
// by default) have come; result 0xFF where none came by then or before the
// hang guard.
std::vector<qnp::CRespLobbyLogin> Replies(std::vector<std::unique_ptr<CRawPeer>>& peers, size_t enough = SIZE_MAX)
{
    std::vector<qnp::CRespLobbyLogin> replies(peers.size());
    std::vector<bool> answered(peers.size(), false);
    const auto missing = static_cast<ptrdiff_t>(peers.size() - std::min(enough, peers.size()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::count(answered.begin(), answered.end(), false) > missing && std::chrono::steady_clock::now() < end)
        for (size_t i = 0; i < peers.size(); ++i)
            if (!answered[i])
                answered[i] = peers[i]->PollPackage(qnp::PID_RESPLOBBYLOGIN, replies[i], 1);
    for (size_t i = 0; i < peers.size(); ++i)
        if (!answered[i])
            replies[i].result = 0xFF;
    return replies;
}

// An address of its own for each n: 127.a.b.c from 127.(base).0.1 on.
std::string LoopbackAddress(int base, int n)
{
    ++n;
    return "127." + std::to_string(base + n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
           std::to_string(n % 256);
}

// The login reply of one peer; result 0xFF when none came before the hang guard.
qnp::CRespLobbyLogin ReplyOf(std::unique_ptr<CRawPeer> peer)
{
    qnp::CRespLobbyLogin reply;
    reply.result = 0xFF;
    EXPECT_TRUE(peer->WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    return reply;
}

// Whether a reply tells a guess to wait for its turn.
bool TellsToWait(const qnp::CRespLobbyLogin& reply)
{
    const std::string waitText = std::string(LOGIN_TEXT_WAIT).substr(0, std::string(LOGIN_TEXT_WAIT).find("%d"));
    return reply.result == LOGIN_TEXT && reply.text.rfind(waitText, 0) == 0;
}

// Test server options with freeGuesses for each account; the guesses past
// them wait longer than any test runs.
CServerOptions WithFreeGuesses(int freeGuesses)
{
    CServerOptions options = TestServerOptions();
    options.accountFreeGuesses = freeGuesses;
    options.accountFirstWaitMs = 60 * 1000;
    return options;
}

// The gate's limits of options with the records per name and per address
// bounded to records.
LoginGateLimits WithRecordBound(const CServerOptions& options, size_t records)
{
    LoginGateLimits limits = CServer::GateLimits(options);
    limits.nameRecords = records;
    limits.addressRecords = records;
    return limits;
}

// A running server for the raw peers (they frame without CRC: no crypt
// change) and a player logged in to it, whose fence shows that the server
// still serves its players.
struct CWatchedServer {
    explicit CWatchedServer(const CServerOptions& options) : CWatchedServer(options, CServer::GateLimits(options)) {}
    CWatchedServer(const CServerOptions& options, const LoginGateLimits& gateLimits)
        : server(WithoutCryptChange(options), gateLimits), port(server.LobbyPort()), watcher(LogInPlayer(server))
    {
    }
    static CServerOptions WithoutCryptChange(CServerOptions options)
    {
        options.cryptChange = false;
        return options;
    }
    CRunningServer server;
    const uint16_t port;
    TestPlayer watcher;
};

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
    EXPECT_EQ(attempt("127.0.0.3", "right"), LOGIN_OK) << "the owner's place, known from then on";
    for (int i = 0; i < options.maxLoginFailures; ++i)
        EXPECT_EQ(attempt("127.0.0.2", "wrong"), LOGIN_TEXT) << i;
    EXPECT_EQ(attempt("127.0.0.2", "right"), LOGIN_TOO_MANY_ATTEMPTS) << "the guessing address stays refused";
    ASSERT_TRUE(Fence(watcher));
    EXPECT_EQ(attempt("127.0.0.3", "right"), LOGIN_OK) << "the owner from another address";
    ASSERT_TRUE(Fence(watcher));
}

TEST(ServerPasswordCheck, GuessersFromManyAddressesDoNotKeepCleanLoginsFromTheirChecks)
{
    AddTestAccount("pool-owner", "right");
    AddTestAccount("pool-other", "other");
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    options.hashThreads = 1;
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    TestPlayer watcher = LogInPlayer(server);
    ASSERT_NE(watcher.uid, 0u);

    // Eight fixed addresses guess once each, every time at another account
    // (nonexistent ones): each has failed now, whatever it names next.
    int named = 0;
    auto newName = [&named] { return "nobody-" + std::to_string(++named); };
    std::vector<std::unique_ptr<CRawPeer>> guesses;
    for (int address = 0; address < 8; ++address)
        guesses.push_back(StartLogin(port, LoopbackAddress(1, address), newName(), "guess"));
    for (const qnp::CRespLobbyLogin& reply : Replies(guesses))
        ASSERT_EQ(reply.result, LOGIN_TEXT);
    guesses.clear();

    // 48 guesses at once while the only worker is held: four more from each
    // of the eight, and one from each of 16 fresh addresses.
    CWorkerHold hold(server.Server());
    ASSERT_TRUE(hold.Held());
    for (int round = 0; round < 4; ++round)
        for (int address = 0; address < 8; ++address)
            guesses.push_back(StartLogin(port, LoopbackAddress(1, address), newName(), "guess"));
    for (int address = 0; address < 16; ++address)
        guesses.push_back(StartLogin(port, LoopbackAddress(2, address), newName(), "guess"));
    ASSERT_TRUE(Fence(watcher));

    // The owner and an unrelated player, each from an address without
    // failures, wait for their checks instead of being refused.
    std::vector<std::unique_ptr<CRawPeer>> players;
    players.push_back(StartLogin(port, "127.0.0.3", "pool-owner", "right"));
    players.push_back(StartLogin(port, "127.0.0.4", "pool-other", "other"));
    ASSERT_TRUE(PumpUntil([&] { return server.Server().Hashing().Waiting() == guesses.size() + players.size(); }))
        << server.Server().Hashing().Waiting() << " checks waiting";
    // A job queued behind the two holds the worker again once the clean
    // checks before it have run: most guesses are still waiting then.
    const uint64_t runBefore = server.Server().Hashing().JobsRun();
    CWorkerHold behind(server.Server(), CWorkerHold::Start::Queued);
    ASSERT_TRUE(behind.Held());
    hold.Open();
    for (const qnp::CRespLobbyLogin& reply : Replies(players))
        EXPECT_EQ(reply.result, LOGIN_OK);
    ASSERT_TRUE(Fence(watcher));
    EXPECT_LE(server.Server().Hashing().JobsRun() - runBefore, 16u + 2u + 8u + 1u)
        << "the fresh guesses, the players, the suspect guesses' share and the hold behind";
    behind.Open();
    for (const qnp::CRespLobbyLogin& reply : Replies(guesses))
        EXPECT_EQ(reply.result, LOGIN_TEXT) << "each guess is answered in the end";
    ASSERT_TRUE(Fence(watcher));
}

TEST(ServerPasswordCheck, GuessesAtOneAccountFromManyAddressesWaitWhileItsOwnerGetsIn)
{
    AddTestAccount("ceiling-owner", "right");
    CServerOptions options = WithFreeGuesses(3);
    options.cryptChange = false;  // the raw peers frame without CRC
    const std::string machine = "0123456789abcdef0123456789abcdef";
    // The owner's place and machine, from a login before a restart.
    {
        CRunningServer before(options);
        ASSERT_EQ(ReplyOf(StartLogin(before.LobbyPort(), "127.0.0.3", "ceiling-owner", "right", machine)).result,
                  LOGIN_OK);
    }
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    TestPlayer watcher = LogInPlayer(server);
    ASSERT_NE(watcher.uid, 0u);

    int checked = 0, held = 0, address = 0;
    for (int wave = 0; wave < 4; ++wave) {
        SCOPED_TRACE(wave);
        // Twelve guesses at once, each from an address and machine of its own.
        std::vector<std::unique_ptr<CRawPeer>> guesses;
        for (int i = 0; i < 12; ++i, ++address)
            guesses.push_back(StartLogin(port, LoopbackAddress(3, address), "ceiling-owner",
                                         "guess" + std::to_string(address), "machine" + std::to_string(address)));
        for (const qnp::CRespLobbyLogin& reply : Replies(guesses)) {
            ASSERT_EQ(reply.result, LOGIN_TEXT);
            if (reply.text == LOGIN_TEXT_BAD_CREDENTIALS)
                ++checked;
            else if (TellsToWait(reply))
                ++held;
        }
        // The owner passes at once from the known place with another
        // machine, and from a new place with the known machine.
        EXPECT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "ceiling-owner", "right", "another")).result, LOGIN_OK);
        EXPECT_EQ(ReplyOf(StartLogin(port, LoopbackAddress(4, wave), "ceiling-owner", "right", machine)).result,
                  LOGIN_OK);
        ASSERT_TRUE(Fence(watcher));
    }
    EXPECT_EQ(checked, options.accountFreeGuesses) << "guesses that reached the password check";
    EXPECT_EQ(held, 48 - options.accountFreeGuesses);
    // Even the right password waits its turn from a place and machine the
    // account never saw.
    qnp::CRespLobbyLogin unknown = ReplyOf(StartLogin(port, "127.0.0.5", "ceiling-owner", "right", "new-machine"));
    EXPECT_TRUE(TellsToWait(unknown)) << int{unknown.result} << " " << unknown.text;
}

TEST(ServerPasswordCheck, GuessesAtASharedAddressDoNotLockOutTheMachinesTheAccountKnows)
{
    AddTestAccount("shared-neighbour", "other");
    const CServerOptions options = TestServerOptions();
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const char* const shared = "127.0.0.3";
    const std::string machine = "0123456789abcdef0123456789abcdef";
    // Someone else at the owner's address guesses until the address is
    // refused to the account: with machines of his own, with none, or with
    // one no client sends (a control byte); a neighbour logs in meanwhile.
    struct Guesser {
        const char* account;
        std::string machine;  // "#": one of his own for each guess
    };
    const Guesser guessers[] = {
        {"shared-owner", "#"},
        {"shared-bare", ""},
        {"shared-odd", std::string("guess\x01er", 7)},
    };
    for (const Guesser& guesser : guessers) {
        SCOPED_TRACE(guesser.account);
        AddTestAccount(guesser.account, "right");
        ASSERT_EQ(ReplyOf(StartLogin(port, shared, guesser.account, "right", machine)).result, LOGIN_OK);
        for (int i = 0; i < options.maxLoginFailures; ++i) {
            const std::string own = guesser.machine == "#" ? "guesser-" + std::to_string(i) : guesser.machine;
            EXPECT_EQ(ReplyOf(StartLogin(port, shared, guesser.account, "wrong", own)).result, LOGIN_TEXT) << i;
        }
        EXPECT_EQ(ReplyOf(StartLogin(port, shared, "shared-neighbour", "other", "neighbour-machine")).result,
                  LOGIN_OK);
        struct Case {
            std::string machine;
            uint8_t result;
        };
        const Case cases[] = {
            {machine, LOGIN_OK},                           // the machine the account knows gets in
            {"another-machine", LOGIN_TOO_MANY_ATTEMPTS},  // any other stays refused, even with the right password
            {"", LOGIN_TOO_MANY_ATTEMPTS},                 // and so does a login without one
            {machine, LOGIN_OK},                           // the owner's login did not clear the guesses' count
        };
        for (const Case& row : cases)
            EXPECT_EQ(ReplyOf(StartLogin(port, shared, guesser.account, "right", row.machine)).result, row.result)
                << "machine '" << row.machine << "'";
        ASSERT_TRUE(Fence(run.watcher));
    }
}

TEST(ServerPasswordCheck, ACopiedMachineIdGetsAFewChecksThenWaitsLikeAnyUnknownOrigin)
{
    AddTestAccount("copied-owner", "right");
    AddTestAccount("copied-bystander", "other");
    CServerOptions options = WithFreeGuesses(3);
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const std::string machine = "owner-machine";
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "copied-owner", "right", machine)).result, LOGIN_OK);

    // Waves of guesses with a copy of the owner's machine id, each from an
    // address of its own; another player logs in after each.
    int checked = 0, held = 0, address = 0;
    for (int wave = 0; wave < 3; ++wave) {
        SCOPED_TRACE(wave);
        std::vector<std::unique_ptr<CRawPeer>> guesses;
        for (int i = 0; i < 8; ++i, ++address)
            guesses.push_back(StartLogin(port, LoopbackAddress(5, address), "copied-owner",
                                         "guess" + std::to_string(address), machine));
        for (const qnp::CRespLobbyLogin& reply : Replies(guesses)) {
            ASSERT_EQ(reply.result, LOGIN_TEXT);
            checked += reply.text == LOGIN_TEXT_BAD_CREDENTIALS;
            held += TellsToWait(reply);
        }
        EXPECT_NE(LogInPlayer(run.server, "copied-bystander", "other").uid, 0u);
        ASSERT_TRUE(Fence(run.watcher));
    }
    EXPECT_EQ(checked, LoginGateLimits{}.knownMachineChecks + options.accountFreeGuesses)
        << "the machine's own checks, then the account's free guesses";
    EXPECT_EQ(held, 24 - checked);
    // From a new place the machine is one like any other now, even with the
    // right password; from the owner's known place it is let in, and known again.
    EXPECT_TRUE(TellsToWait(ReplyOf(StartLogin(port, LoopbackAddress(6, 0), "copied-owner", "right", machine))));
    EXPECT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "copied-owner", "right", machine)).result, LOGIN_OK);
    EXPECT_EQ(ReplyOf(StartLogin(port, LoopbackAddress(6, 1), "copied-owner", "guess", machine)).text,
              LOGIN_TEXT_BAD_CREDENTIALS);
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, ChecksOfAKnownMachineDroppedWithTheirConnectionsCountNothingAgainstIt)
{
    AddTestAccount("dropped-owner", "right");
    CServerOptions options = WithFreeGuesses(1);
    options.hashThreads = 1;
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const std::string machine = "owner-machine";
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "dropped-owner", "right", machine)).result, LOGIN_OK);

    // As many logins with the machine as it may hold checks, each from a
    // place of its own, wait behind a held worker; their connections close
    // before the checks run.
    {
        CWorkerHold hold(run.server.Server());
        ASSERT_TRUE(hold.Held());
        std::vector<std::unique_ptr<CRawPeer>> waiting;
        for (int i = 0; i < LoginGateLimits{}.knownMachineChecks; ++i)
            waiting.push_back(StartLogin(port, LoopbackAddress(8, i), "dropped-owner", "guess", machine));
        ASSERT_TRUE(PumpUntil([&] { return run.server.Server().Hashing().Waiting() == waiting.size(); }))
            << run.server.Server().Hashing().Waiting() << " checks waiting";
        waiting.clear();
        ASSERT_TRUE(PumpUntil([&] { return run.server.Server().Hashing().Waiting() == 0; }));
    }
    // A guess from an origin the account never saw takes its free turn.
    EXPECT_EQ(ReplyOf(StartLogin(port, "127.0.0.5", "dropped-owner", "guess", "new-machine")).text,
              LOGIN_TEXT_BAD_CREDENTIALS);
    // The machine still stands for the owner: from a new place it passes at
    // once, not after the guesses' wait.
    const qnp::CRespLobbyLogin owner = ReplyOf(StartLogin(port, "127.0.0.6", "dropped-owner", "right", machine));
    EXPECT_EQ(owner.result, LOGIN_OK) << owner.text;
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, OneAccountLoggingInFromManyPlacesTakesTurnsWithOtherKnownLogins)
{
    AddTestAccount("flood-owner", "right");
    AddTestAccount("known-other", "other");
    CServerOptions options = TestServerOptions();
    options.hashThreads = 1;
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    CHashWorkers& hashing = run.server.Server().Hashing();
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "flood-owner", "right", "flood-machine")).result, LOGIN_OK);
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.4", "known-other", "other", "other-machine")).result, LOGIN_OK);

    // While the only worker is held, one account logs in from four new
    // places with its known machine, then the other player from its own.
    CWorkerHold hold(run.server.Server());
    ASSERT_TRUE(hold.Held());
    std::vector<std::unique_ptr<CRawPeer>> flood;
    for (int i = 0; i < 4; ++i)
        flood.push_back(StartLogin(port, LoopbackAddress(7, i), "flood-owner", "right", "flood-machine"));
    ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == flood.size(); }));
    std::vector<std::unique_ptr<CRawPeer>> other;
    other.push_back(StartLogin(port, "127.0.0.4", "known-other", "other", "other-machine"));
    ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == flood.size() + 1; }));
    // A job in the next lane holds the worker again after three known checks.
    CWorkerHold behind(run.server.Server(), CWorkerHold::Start::Queued);
    ASSERT_TRUE(behind.Held());
    hold.Open();
    EXPECT_EQ(Replies(other)[0].result, LOGIN_OK) << "the other player's check runs second, not after the flood";
    EXPECT_GE(hashing.Waiting(), flood.size() - 2) << "most of the flood still waits";
    behind.Open();
    for (const qnp::CRespLobbyLogin& reply : Replies(flood))
        EXPECT_EQ(reply.result, LOGIN_OK);
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, PlainConnectsFromEverNewAddressesDoNotEvictALoginWaitingForItsCheck)
{
    AddTestAccount("flooded-user", "right");
    CServerOptions options = TestServerOptions();
    options.hashThreads = 1;
    options.maxUnloggedSessions = 64;
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    TestPlayer watcher = LogInPlayer(server);
    ASSERT_NE(watcher.uid, 0u);

    const int cap = static_cast<int>(options.maxUnloggedSessions);
    int address = 0;
    // Plain connections, each from a new address, that send nothing.
    auto flood = [&](int count) {
        std::vector<std::unique_ptr<CRawPeer>> peers;
        for (int i = 0; i < count; ++i, ++address)
            peers.push_back(std::make_unique<CRawPeer>(port, LoopbackAddress(20, address)));
        return peers;
    };
    // The cap is full of them before the player comes.
    std::vector<std::unique_ptr<CRawPeer>> idle = flood(cap);
    for (int login = 0; login < 3; ++login) {
        SCOPED_TRACE(login);
        // The player's check waits behind a held worker while four times
        // the cap of newcomers arrive.
        CWorkerHold hold(server.Server());
        ASSERT_TRUE(hold.Held());
        CLobbyTestClient player;
        player.m_Login.account = "flooded-user";
        player.m_Login.password = "right";
        player.Connect(port);
        ASSERT_TRUE(PumpUntil([&] { return player.Logins() == 1 || player.m_Owner.Count(SOCKNOTIFY_CLOSED); }));
        ASSERT_EQ(player.Logins(), 1);
        std::vector<std::unique_ptr<CRawPeer>> newcomers = flood(4 * cap);
        // Once one of the last cap has been let in, all before it were
        // taken: at least three times the cap have given way.
        ASSERT_TRUE(newcomers[3 * cap - 1]->WaitForClose());
        hold.Open();
        ASSERT_TRUE(PumpUntil([&] {
            return player.CountPackages(qnp::PID_RESPLOBBYLOGIN) > 0 || player.m_Owner.Count(SOCKNOTIFY_CLOSED);
        }));
        qnp::CRespLobbyLogin reply;
        ASSERT_TRUE(player.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply)) << "the player's session was closed";
        EXPECT_EQ(reply.result, LOGIN_OK);
        idle = std::move(newcomers);
    }
    ASSERT_TRUE(Fence(watcher));
}

TEST(ServerPasswordCheck, RefusalsBeforeTheCheckLeaveTheKnownMachineAsItWas)
{
    AddTestAccount("retry-owner", "right");
    AddTestAccount("retry-other", "other");
    CServerOptions options = WithFreeGuesses(1);
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const char* const home = "127.0.0.3";
    const char* const away = "127.0.0.7";
    const std::string machine = "owner-machine";
    auto login = [&](const std::string& from, const char* password) {
        return ReplyOf(StartLogin(port, from, "retry-owner", password, machine));
    };
    ASSERT_EQ(login(home, "right").result, LOGIN_OK);
    // Someone else takes the account's free guess: further guesses wait,
    // and their waits count nothing against his address.
    auto guess = [&] { return ReplyOf(StartLogin(port, LoopbackAddress(9, 0), "retry-owner", "guess", "guesser")); };
    EXPECT_EQ(guess().text, LOGIN_TEXT_BAD_CREDENTIALS);
    for (int i = 0; i < options.maxLoginFailures; ++i)
        EXPECT_TRUE(TellsToWait(guess())) << i;
    // The owner mistypes at a new place until the account forgets the
    // machine, learns it again at home, and retries at the new place.
    for (int i = 0; i < options.maxLoginFailures; ++i)
        EXPECT_EQ(login(away, "wrong").text, LOGIN_TEXT_BAD_CREDENTIALS) << i;
    EXPECT_EQ(login(home, "right").result, LOGIN_OK);
    for (int i = 0; i <= LoginGateLimits{}.knownMachineChecks; ++i)
        EXPECT_EQ(login(away, "right").result, LOGIN_TOO_MANY_ATTEMPTS) << i;
    EXPECT_NE(LogInPlayer(run.server, "retry-other", "other").uid, 0u);
    // The refusals counted nothing against the machine: from any new place
    // it passes at once, not after the guesses' wait.
    for (int place = 1; place <= 2; ++place) {
        const qnp::CRespLobbyLogin reply = login(LoopbackAddress(9, place), "right");
        EXPECT_EQ(reply.result, LOGIN_OK) << place << " " << reply.text;
    }
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, ABurstOfWrongPasswordsFromAKnownAddressIsHeldToTheLimit)
{
    AddTestAccount("burst-owner", "right");
    AddTestAccount("burst-other", "other");
    const CServerOptions options = TestServerOptions();
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    CHashWorkers& hashing = run.server.Server().Hashing();
    const char* const shared = "127.0.0.3";
    const std::string machine = "owner-machine";
    ASSERT_EQ(ReplyOf(StartLogin(port, shared, "burst-owner", "right", machine)).result, LOGIN_OK);
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.4", "burst-other", "other")).result, LOGIN_OK);

    // A stranger at the owner's address sends 24 wrong passwords at once
    // without a machine id (leaving room for the owner's connection among
    // the address's unlogged ones) while the only worker is held: as many as
    // the limit wait for their checks, the others are refused without one.
    const size_t limit = options.maxLoginFailures;
    ASSERT_LT(24u + 1u, options.maxUnloggedPerAddress);
    CWorkerHold hold(run.server.Server());
    ASSERT_TRUE(hold.Held());
    std::vector<std::unique_ptr<CRawPeer>> burst;
    for (int i = 0; i < 24; ++i)
        burst.push_back(StartLogin(port, shared, "burst-owner", "wrong" + std::to_string(i)));
    const std::vector<qnp::CRespLobbyLogin> early = Replies(burst, burst.size() - limit);
    std::vector<std::unique_ptr<CRawPeer>> checked;
    for (size_t i = 0; i < burst.size(); ++i) {
        if (early[i].result == 0xFF)
            checked.push_back(std::move(burst[i]));
        else
            EXPECT_EQ(early[i].result, LOGIN_TOO_MANY_ATTEMPTS) << i;
    }
    EXPECT_EQ(checked.size(), limit);
    EXPECT_EQ(hashing.Waiting(), checked.size());
    // The owner's machine and another player at their known places wait
    // for their checks meanwhile and get in.
    std::vector<std::unique_ptr<CRawPeer>> players;
    players.push_back(StartLogin(port, shared, "burst-owner", "right", machine));
    players.push_back(StartLogin(port, "127.0.0.4", "burst-other", "other"));
    ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == checked.size() + players.size(); }));
    hold.Open();
    for (const qnp::CRespLobbyLogin& reply : Replies(players))
        EXPECT_EQ(reply.result, LOGIN_OK);
    for (const qnp::CRespLobbyLogin& reply : Replies(checked))
        EXPECT_EQ(reply.text, LOGIN_TEXT_BAD_CREDENTIALS);
    // The checked ones count as failures from then on.
    EXPECT_EQ(ReplyOf(StartLogin(port, shared, "burst-owner", "wrong")).result, LOGIN_TOO_MANY_ATTEMPTS);
    EXPECT_EQ(ReplyOf(StartLogin(port, shared, "burst-owner", "right", machine)).result, LOGIN_OK);
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, LoginsAtEverNewNamesDoNotShortenTheWaitsAtAGuessedAccount)
{
    AddTestAccount("names-guessed", "right");
    AddTestAccount("names-other", "other");
    CServerOptions options = WithFreeGuesses(2);
    const LoginGateLimits limits = WithRecordBound(options, 16);
    CWatchedServer run(options, limits);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const std::string machine = "owner-machine";
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "names-guessed", "right", machine)).result, LOGIN_OK);
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.4", "names-other", "other")).result, LOGIN_OK);
    int address = 0;
    auto guess = [&] { return ReplyOf(StartLogin(port, LoopbackAddress(10, address++), "names-guessed", "guess")); };
    // The guessers take the account's free guesses; the next one waits.
    for (int i = 0; i < options.accountFreeGuesses; ++i)
        EXPECT_EQ(guess().text, LOGIN_TEXT_BAD_CREDENTIALS) << i;
    EXPECT_TRUE(TellsToWait(guess()));

    // Four times the bound of logins at new names, in waves from addresses
    // of their own; the other player logs in after each wave.
    int checked = 0, held = 0, named = 0;
    for (int wave = 0; wave < 4; ++wave) {
        SCOPED_TRACE(wave);
        std::vector<std::unique_ptr<CRawPeer>> flood;
        for (size_t i = 0; i < limits.nameRecords; ++i)
            flood.push_back(StartLogin(port, LoopbackAddress(10, address++), "names-new-" + std::to_string(named++),
                                       "guess"));
        for (const qnp::CRespLobbyLogin& reply : Replies(flood)) {
            ASSERT_EQ(reply.result, LOGIN_TEXT);
            checked += reply.text == LOGIN_TEXT_BAD_CREDENTIALS;
            held += TellsToWait(reply);
        }
        EXPECT_EQ(ReplyOf(StartLogin(port, "127.0.0.4", "names-other", "other")).result, LOGIN_OK);
        ASSERT_TRUE(Fence(run.watcher));
    }
    // The guessed account's wait holds; names beyond the bound had their
    // addresses' free guesses, and beyond the bound on addresses too shared
    // one turn; the owner's known place is not touched.
    const qnp::CRespLobbyLogin after = guess();
    EXPECT_TRUE(TellsToWait(after)) << int{after.result} << " " << after.text;
    EXPECT_EQ(checked, static_cast<int>(limits.nameRecords + limits.addressRecords + 1))
        << "the names that found a record free (the account's is apart), the addresses that did, then one turn";
    EXPECT_EQ(held, named - checked);
    EXPECT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "names-guessed", "right", machine)).result, LOGIN_OK);
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, ACopiedMachineIdGetsBoundedChecksPerWindowHoweverOftenTheOwnerLogsIn)
{
    AddTestAccount("window-owner", "right");
    AddTestAccount("window-other", "other");
    CServerOptions options = WithFreeGuesses(1);
    CWatchedServer run(options);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const char* const home = "127.0.0.3";
    const std::string machine = "owner-machine";
    ASSERT_EQ(ReplyOf(StartLogin(port, home, "window-owner", "right", machine)).result, LOGIN_OK);

    // Rounds of guesses with a copy of the owner's machine id, each from a
    // new place, as many as a known machine may fail before the account
    // forgets it; the owner logs in at home after each, and so does
    // another player.
    const LoginGateLimits limits;
    const int rounds = limits.knownMachineWindowFailures / limits.knownMachineChecks + 2;
    int checked = 0, held = 0, address = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < limits.knownMachineChecks; ++i) {
            const qnp::CRespLobbyLogin reply =
                ReplyOf(StartLogin(port, LoopbackAddress(12, address++), "window-owner", "guess", machine));
            checked += reply.text == LOGIN_TEXT_BAD_CREDENTIALS;
            held += TellsToWait(reply);
        }
        EXPECT_EQ(ReplyOf(StartLogin(port, home, "window-owner", "right", machine)).result, LOGIN_OK);
        EXPECT_NE(LogInPlayer(run.server, "window-other", "other").uid, 0u);
        ASSERT_TRUE(Fence(run.watcher));
    }
    EXPECT_EQ(checked, limits.knownMachineWindowFailures + options.accountFreeGuesses)
        << "the machine's checks of the window, then the account's free guesses";
    EXPECT_EQ(held, address - checked);
    // For the rest of the window the machine is an unknown one from a new
    // place, the owner's too; at home the owner gets in.
    EXPECT_TRUE(TellsToWait(ReplyOf(StartLogin(port, LoopbackAddress(12, address), "window-owner", "right", machine))));
    EXPECT_EQ(ReplyOf(StartLogin(port, home, "window-owner", "right", machine)).result, LOGIN_OK);
    ASSERT_TRUE(Fence(run.watcher));
}

TEST(ServerPasswordCheck, AtTheNameBoundPollersAtOneAddressTakeNoTurnsOfLoginsFromOtherAddresses)
{
    AddTestAccount("bound-owner", "right");
    AddTestAccount("bound-hall", "hall");
    AddTestAccount("bound-other", "other");
    CServerOptions options = WithFreeGuesses(1);
    const LoginGateLimits limits = WithRecordBound(options, 16);
    CWatchedServer run(options, limits);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const std::string pollers = LoopbackAddress(13, 0);
    // The owner's home and machine; someone else behind the pollers' address
    // (a hall's), known to his account there.
    ASSERT_EQ(ReplyOf(StartLogin(port, "127.0.0.3", "bound-owner", "right", "owner-machine")).result, LOGIN_OK);
    ASSERT_EQ(ReplyOf(StartLogin(port, pollers, "bound-hall", "hall", "hall-machine")).result, LOGIN_OK);
    auto otherPlayer = [&] {
        EXPECT_EQ(ReplyOf(StartLogin(port, "127.0.0.4", "bound-other", "other")).result, LOGIN_OK);
        return Fence(run.watcher);
    };
    ASSERT_TRUE(otherPlayer());

    // The pollers fill the bound with wrong passwords at new names, then
    // poll at new names three at a time: the address's free guess is
    // checked, the others wait the address's own turns. Counted: checked,
    // told to wait, refused otherwise.
    int named = 0;
    auto newName = [&named] { return "bound-new-" + std::to_string(named++); };
    for (size_t i = 0; i < limits.nameRecords; ++i)
        ASSERT_EQ(ReplyOf(StartLogin(port, pollers, newName(), "guess")).text, LOGIN_TEXT_BAD_CREDENTIALS) << i;
    auto poll = [&] {
        std::vector<std::unique_ptr<CRawPeer>> polls;
        for (int i = 0; i < 3; ++i)
            polls.push_back(StartLogin(port, pollers, newName(), "guess"));
        std::array<int, 3> counts{};
        for (const qnp::CRespLobbyLogin& reply : Replies(polls))
            ++counts[reply.text == LOGIN_TEXT_BAD_CREDENTIALS ? 0 : TellsToWait(reply) ? 1 : 2];
        return counts;
    };
    using Counts = std::array<int, 3>;
    EXPECT_EQ(poll(), (Counts{1, 2, 0}));
    ASSERT_TRUE(otherPlayer());

    // Logins from other addresses at names without a record, between the
    // pollers' rounds: the owner from a new place with a new machine, an
    // account added now, and a new name after that one's right password.
    auto atOnce = [&](const std::string& from, const std::string& account, const char* password,
                      const std::string& machine) {
        const qnp::CRespLobbyLogin reply = ReplyOf(StartLogin(port, from, account, password, machine));
        return std::to_string(reply.result) + " " + reply.text;
    };
    const std::string ok = std::to_string(LOGIN_OK) + " ";
    EXPECT_EQ(atOnce("127.0.0.5", "bound-owner", "right", "owner-laptop"), ok) << "the owner at a new place";
    EXPECT_EQ(poll(), (Counts{0, 3, 0}));
    AddTestAccount("bound-added", "added");
    EXPECT_EQ(atOnce("127.0.0.6", "bound-added", "added", "added-machine"), ok) << "an account added meanwhile";
    EXPECT_EQ(atOnce("127.0.0.6", newName(), "guess", "added-machine"),
              std::to_string(LOGIN_TEXT) + " " + LOGIN_TEXT_BAD_CREDENTIALS)
        << "the right password's guess was given back";
    EXPECT_EQ(poll(), (Counts{0, 3, 0}));
    ASSERT_TRUE(otherPlayer());
    // Behind the pollers' address, below its limit of failures, the hall's
    // player gets in with a machine his account does not know.
    EXPECT_EQ(atOnce(pollers, "bound-hall", "hall", "hall-laptop"), ok) << "behind the pollers' address";
    ASSERT_TRUE(otherPlayer());
}

TEST(ServerPasswordCheck, AtTheNameBoundGuessesAtAnAccountFromManyAddressesGetOnlyItsOwnFreeGuesses)
{
    AddTestAccount("bound-guessed", "right");
    CServerOptions options = WithFreeGuesses(2);
    const LoginGateLimits limits = WithRecordBound(options, 16);
    CWatchedServer run(options, limits);
    ASSERT_NE(run.watcher.uid, 0u);
    const uint16_t port = run.port;
    const std::string home = "127.0.0.3";
    ASSERT_EQ(ReplyOf(StartLogin(port, home, "bound-guessed", "right", "owner-machine")).result, LOGIN_OK);
    // One address fills the records per name with wrong passwords at new names.
    const std::string filler = LoopbackAddress(14, 0);
    for (size_t i = 0; i < limits.nameRecords; ++i)
        ASSERT_EQ(ReplyOf(StartLogin(port, filler, "bound-filler-" + std::to_string(i), "guess")).text,
                  LOGIN_TEXT_BAD_CREDENTIALS)
            << i;

    // Eight addresses that took no part in that guess at the account, twice
    // each, all at once: the account's free guesses are checked, as before
    // the bound, and no more.
    int checked = 0, held = 0;
    for (int wave = 0; wave < 2; ++wave) {
        SCOPED_TRACE(wave);
        std::vector<std::unique_ptr<CRawPeer>> guesses;
        for (int i = 0; i < 8; ++i)
            guesses.push_back(StartLogin(port, LoopbackAddress(14, 1 + i), "bound-guessed", "guess"));
        for (const qnp::CRespLobbyLogin& reply : Replies(guesses)) {
            checked += reply.text == LOGIN_TEXT_BAD_CREDENTIALS;
            held += TellsToWait(reply);
        }
    }
    EXPECT_EQ(checked, options.accountFreeGuesses);
    EXPECT_EQ(held, 16 - options.accountFreeGuesses);
    // The owner gets in at once from home; a name without an account from
    // one of those addresses still has that address's free guess.
    EXPECT_EQ(ReplyOf(StartLogin(port, home, "bound-guessed", "right", "owner-laptop")).result, LOGIN_OK);
    EXPECT_EQ(ReplyOf(StartLogin(port, LoopbackAddress(14, 1), "bound-filler-new", "guess")).text,
              LOGIN_TEXT_BAD_CREDENTIALS);
    ASSERT_TRUE(Fence(run.watcher));
}
