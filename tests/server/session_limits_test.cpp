// Sessions against misbehaving peers over loopback: an error one connection
// leaves in OpenSSL does not end the others, the login deadline runs from
// the accept, a logged-in player silent for the idle time is closed (and
// only such a one), sessions not logged in are capped in all and per
// address (a client whose handshake comes slowly keeping its place among
// peers that asked for pictures while newcomers come, and a session being
// sent a file too), logged-in guests per address and to their share of places, and
// a player who reads nothing while others come and go is kept a bounded
// backlog. A full server still lets an online account's login replace its
// session, and judges a login's place again when its password check ends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "delay_relay.h"
#include "lobby_test_client.h"
#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server/event_loop.h"
#include "server/hash_workers.h"
#include "server/login_gate.h"
#include "server_fixture.h"
#include "util/files.h"

namespace {

void LogInGuest(CLobbyTestClient& client, uint16_t port)
{
    client.m_Login.guest = true;
    client.Connect(port);
    qnp::CRespLobbyLogin reply;
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    ASSERT_EQ(reply.result, LOGIN_OK);
}

int Answers(const CLobbyTestClient& player)
{
    int count = 0;
    std::string text;
    while (player.ReadJson("resp_quit", text, count))
        ++count;
    return count;
}

// Each player asks the quit question once more and must get its answer on a
// connection still open.
void ExpectEveryoneAnswered(std::vector<std::unique_ptr<CLobbyTestClient>>& players, const char* when)
{
    std::vector<int> before;
    for (auto& player : players) {
        before.push_back(Answers(*player));
        ASSERT_TRUE(player->m_Socket.SendJSON(0, "{\"proto\":\"req_quit\",\"uid\":0}\n"));
    }
    for (size_t i = 0; i < players.size(); ++i) {
        CLobbyTestClient& player = *players[i];
        PumpUntil([&] { return Answers(player) > before[i] || player.m_Owner.Count(SOCKNOTIFY_CLOSED); });
        EXPECT_EQ(Answers(player), before[i] + 1) << "player " << i << " " << when;
        EXPECT_EQ(player.m_Owner.Count(SOCKNOTIFY_CLOSED), 0) << "player " << i << " " << when;
    }
}

CServerOptions CappedOptions(size_t perAddress, size_t inAll)
{
    CServerOptions options = TestServerOptions();
    options.maxUnloggedPerAddress = perAddress;
    options.maxUnloggedSessions = inAll;
    // Every session stays in its first round trips however slow the
    // machine: which one gives way then follows from the addresses and the
    // order of arrival alone.
    options.firstRoundTripsMs = 10 * 60 * 1000;
    return options;
}

int CountLines(const std::string& log, const std::string& line)
{
    int count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
        ++count;
    return count;
}

}  // namespace

TEST(ServerSessions, GuestsKeepToTheirShareAndToABoundPerAddressSoAccountsStillGetIn)
{
    AddTestAccount("share-owner", "pw");
    AddTestAccount("share-other", "pw");
    AddTestAccount("share-late", "pw");
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    options.maxSessions = 6;
    options.accountSharePercent = 34;  // 2 of the 6 places are kept for accounts
    options.maxGuestsPerAddress = 2;
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();

    // Another account is logged in throughout.
    CLobbyTestClient other;
    ASSERT_NE(other.LogInAs(port, "share-other"), 0u);
    std::vector<std::unique_ptr<CRawPeer>> guests;
    auto guest = [&](const char* from) {
        guests.push_back(std::make_unique<CRawPeer>(port, from));
        return LogInGuest(*guests.back());
    };
    EXPECT_EQ(guest("127.0.0.2"), LOGIN_OK);
    EXPECT_EQ(guest("127.0.0.2"), LOGIN_OK);
    EXPECT_EQ(guest("127.0.0.2"), LOGIN_BUSY) << "a third guest from one address";
    // A guest that leaves gives its address's place back.
    guests[0].reset();
    EXPECT_EQ(guest("127.0.0.2"), LOGIN_OK) << "after one of them left";
    EXPECT_EQ(guest("127.0.0.3"), LOGIN_OK);
    EXPECT_EQ(guest("127.0.0.3"), LOGIN_OK);
    // Four guests and an account: the guests' share is full, not the server.
    // Twenty refusals from one address are one line in the log (and at most
    // one count, once their interval has passed).
    std::vector<int> refusals;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i)
        refusals.push_back(guest("127.0.0.5"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(refusals, std::vector<int>(20, LOGIN_BUSY)) << "beyond the guests' share, from an address holding none";
    EXPECT_LE(CountLines(log, "login from 127.0.0.5 refused with 8\n"), 1);

    CLobbyTestClient owner;
    EXPECT_NE(owner.LogInAs(port, "share-owner"), 0u) << "an account while guests fill their share";
    // Now the server is full for accounts too.
    CLobbyTestClient late;
    late.m_Login.account = "share-late";
    late.m_Login.password = "pw";
    late.Connect(port);
    qnp::CRespLobbyLogin reply;
    ASSERT_TRUE(late.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    ASSERT_TRUE(late.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    EXPECT_EQ(reply.result, LOGIN_BUSY);
}

TEST(ServerSessions, AFullServerLetsAnOnlineAccountReplaceItsSessionButGivesAWrongPasswordNoPlace)
{
    AddTestAccount("full-owner", "pw");
    AddTestAccount("full-other", "pw");
    AddTestAccount("full-late", "pw");
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    options.maxSessions = 4;
    options.accountSharePercent = 50;  // 2 of the 4 places are kept for accounts
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();

    // Another account is logged in throughout.
    CLobbyTestClient other;
    ASSERT_NE(other.LogInAs(port, "full-other"), 0u);
    // The owner's first connection falls silent after its login: it neither
    // reads nor sends again.
    CRawPeer silent(port, "127.0.0.2");
    ASSERT_EQ(LogInAccount(silent, "full-owner", "pw"), LOGIN_OK);
    std::vector<std::unique_ptr<CRawPeer>> peers;
    auto logIn = [&](const char* from, const std::string& account, const std::string& password = "pw") {
        peers.push_back(std::make_unique<CRawPeer>(port, from));
        return account.empty() ? LogInGuest(*peers.back()) : LogInAccount(*peers.back(), account, password);
    };
    ASSERT_EQ(logIn("127.0.0.3", ""), LOGIN_OK);
    ASSERT_EQ(logIn("127.0.0.3", ""), LOGIN_OK);
    EXPECT_EQ(logIn("127.0.0.4", ""), LOGIN_BUSY) << "a guest at the full server";
    EXPECT_EQ(logIn("127.0.0.4", "full-late"), LOGIN_BUSY) << "an account that is not online";

    // A wrong password for the online account is checked as always and
    // takes no place.
    EXPECT_EQ(logIn("127.0.0.5", "full-owner", "wrong"), LOGIN_TEXT);
    EXPECT_EQ(logIn("127.0.0.4", "full-late"), LOGIN_BUSY) << "after the wrong password";
    EXPECT_TRUE(silent.IsOpen()) << "replaced by the wrong password";

    // The owner from a new connection gets in at once in place of its
    // silent session, which is closed.
    CLobbyTestClient owner;
    EXPECT_NE(owner.LogInAs(port, "full-owner"), 0u) << "the online account at the full server";
    EXPECT_TRUE(silent.WaitForClose());
    EXPECT_EQ(logIn("127.0.0.4", ""), LOGIN_BUSY) << "a guest after the replacement";
    EXPECT_EQ(logIn("127.0.0.4", "full-late"), LOGIN_BUSY) << "an account after the replacement";
}

// Whether there is a place for an account's login is judged again when its
// password check ends: the server may have filled meanwhile, and an account
// whose session has gone needs a place again.
TEST(ServerSessions, ALoginGetsInOnlyWhileItsPlaceIsFreeOrItsAccountOnlineWhenItsCheckEnds)
{
    AddTestAccount("recheck-owner", "pw");
    AddTestAccount("recheck-other", "pw");
    struct Case {
        const char* name;
        bool accountOnline;  // when the login comes; its session leaves during the check
        bool guestComes;     // during the check
        int result;
    };
    const Case cases[] = {
        {"a place was free at the login and a guest took it", false, true, LOGIN_BUSY},
        {"the account's session left and a guest took its place", true, true, LOGIN_BUSY},
        {"the account's session left and its place stayed free", true, false, LOGIN_OK},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CServerOptions options = TestServerOptions();
        options.cryptChange = false;  // the raw peers frame without CRC
        options.maxSessions = 3;
        options.accountSharePercent = 34;  // 1 of the 3 places is kept for accounts
        CRunningServer server(options);
        const uint16_t port = server.LobbyPort();
        CLobbyTestClient other;
        ASSERT_NE(other.LogInAs(port, "recheck-other"), 0u);
        CRawPeer guest(port, "127.0.0.3");
        ASSERT_EQ(LogInGuest(guest), LOGIN_OK);
        std::unique_ptr<CRawPeer> earlier;
        if (row.accountOnline) {
            earlier = std::make_unique<CRawPeer>(port, "127.0.0.2");
            ASSERT_EQ(LogInAccount(*earlier, "recheck-owner", "pw"), LOGIN_OK);
        }

        CHashWorkers& hashing = server.Server().Hashing();
        CWorkerHold hold(server.Server());
        ASSERT_TRUE(hold.Held());
        ASSERT_TRUE(PumpUntil([&] { return hashing.Waiting() == 0; })) << "the hold has started";
        CRawPeer login(port, "127.0.0.4");
        ASSERT_TRUE(SendAccountLogin(login, "recheck-owner", "pw", {}));
        qnp::CRespLobbyLogin early;
        ASSERT_TRUE(
            PumpUntil([&] { return hashing.Waiting() == 1 || login.PollPackage(qnp::PID_RESPLOBBYLOGIN, early); }));
        ASSERT_EQ(hashing.Waiting(), 1u) << "answered before its check with " << static_cast<int>(early.result);
        if (row.accountOnline) {
            earlier.reset();
            ASSERT_TRUE(other.WaitForPackage(qnp::PID_GAME_USERLEAVE)) << "the account's session left";
        }
        std::unique_ptr<CRawPeer> later;
        if (row.guestComes) {
            later = std::make_unique<CRawPeer>(port, "127.0.0.5");
            ASSERT_EQ(LogInGuest(*later), LOGIN_OK);
        }
        hold.Open();
        EXPECT_EQ(LoginReplyResult(login), row.result);
    }
}

TEST(ServerSessions, LoggedInPlayersSurviveAnotherConnectionsTlsFailure)
{
    struct Case {
        const char* name;
        std::function<void(CRawPeer&)> misbehave;
    };
    const Case cases[] = {
        {"a request that is not TLS", [](CRawPeer& peer) { ASSERT_TRUE(peer.SendBytes("GET / HTTP/1.0\r\n\r\n")); }},
        {"TLS ended without close_notify",
         [](CRawPeer& peer) {
             ASSERT_TRUE(peer.StartTls());
             peer.EndAbruptly();
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CRunningServer server;
        ASSERT_TRUE(server.Started());
        std::vector<std::unique_ptr<CLobbyTestClient>> players;
        for (int i = 0; i < 3; ++i) {
            players.push_back(std::make_unique<CLobbyTestClient>());
            LogInGuest(*players.back(), server.LobbyPort());
        }
        {
            CRawPeer peer(server.LobbyPort());
            row.misbehave(peer);
            ASSERT_TRUE(peer.WaitForClose());
        }
        ExpectEveryoneAnswered(players, "after the failed connection");
        // A handshake after the failure completes too.
        players.push_back(std::make_unique<CLobbyTestClient>());
        LogInGuest(*players.back(), server.LobbyPort());
        ExpectEveryoneAnswered(players, "after a new login");
    }
}

TEST(ServerSessions, KeepAlivesDoNotPostponeTheLoginDeadline)
{
    CServerOptions options = TestServerOptions();
    // The player below must log in within it, however busy the machine.
    options.loginTimeoutMs = 5000;
    CRunningServer server(options);
    std::vector<std::unique_ptr<CLobbyTestClient>> players;
    players.push_back(std::make_unique<CLobbyTestClient>());
    LogInGuest(*players.back(), server.LobbyPort());

    CLobbyTestClient lingering;
    lingering.m_Owner.m_OnNotify = [](const Notification&) {};  // never asks for the version, never logs in
    lingering.Connect(server.LobbyPort());
    ASSERT_TRUE(PumpUntil([&] { return lingering.m_Owner.Count(SOCKNOTIFY_READY) > 0; }));
    // Far more keep-alives than the deadline's length: the loop ends by the
    // server's close, or after the hang guard.
    for (int round = 0; round < 1000 && lingering.m_Owner.Count(SOCKNOTIFY_CLOSED) == 0; ++round) {
        qnp::CCheckAct keepAlive;
        keepAlive.tick = static_cast<uint32_t>(round);
        lingering.m_Socket.SendProtocol(keepAlive);
        PumpRounds(20);
    }
    EXPECT_EQ(lingering.m_Owner.Count(SOCKNOTIFY_CLOSED), 1);
    // The deadline is for logging in only.
    ExpectEveryoneAnswered(players, "at the end");
}

TEST(ServerSessions, ASilentPlayerIsClosedAfterTheIdleTimeWhileOneThatTalksStays)
{
    // The login deadline lies far beyond the idle time: a sweep that judged
    // logged-in players by it would close nobody in time.
    CServerOptions options = TestServerOptions();
    options.idleTimeoutMs = 1000;
    options.loginTimeoutMs = 60 * 1000;
    CRunningServer server(options);
    CLobbyTestClient talker;
    LogInGuest(talker, server.LobbyPort());
    // It is last heard from after this.
    const int64_t connectedMs = CEventLoop::NowMs();
    CLobbyTestClient silent;
    LogInGuest(silent, server.LobbyPort());
    qnp::CRespLobbyLogin reply;
    ASSERT_TRUE(silent.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    const uint32_t silentUid = reply.uid;

    // Keep-alives every 100 ms, well past the idle time, until the silent one is closed.
    auto keepTalking = [&](int64_t untilMs, const std::function<bool()>& done) {
        for (uint32_t tick = 0; CEventLoop::NowMs() < untilMs && !done(); ++tick) {
            qnp::CCheckAct keepAlive;
            keepAlive.tick = tick;
            talker.m_Socket.SendProtocol(keepAlive);
            PumpRounds(100);
        }
    };
    keepTalking(connectedMs + 10000, [&] { return silent.m_Owner.Count(SOCKNOTIFY_CLOSED) > 0; });
    ASSERT_EQ(silent.m_Owner.Count(SOCKNOTIFY_CLOSED), 1);
    EXPECT_GE(CEventLoop::NowMs() - connectedMs, options.idleTimeoutMs) << "closed before its idle time";
    keepTalking(CEventLoop::NowMs() + 2 * options.idleTimeoutMs, [] { return false; });
    EXPECT_EQ(talker.m_Owner.Count(SOCKNOTIFY_CLOSED), 0) << "a player that talks outlives several idle times";
    // The one that talks was told of the departure.
    ASSERT_TRUE(talker.WaitForPackage(qnp::PID_GAME_USERLEAVE));
    qnp::CGameUserLeave leave;
    ASSERT_TRUE(talker.ReadPackage(qnp::PID_GAME_USERLEAVE, leave));
    EXPECT_EQ(leave.uid, silentUid);

    // Silent from now on, it is closed in its turn.
    EXPECT_TRUE(PumpUntil([&] { return talker.m_Owner.Count(SOCKNOTIFY_CLOSED) > 0; }));
}

TEST(ServerSessions, SessionsNotLoggedInAreCappedInAllAndPerAddress)
{
    CRunningServer server(CappedOptions(2, 3));
    const uint16_t port = server.LobbyPort();

    // Connections are accepted in order, so a closed later one shows that
    // the earlier ones were taken.
    auto a1 = std::make_unique<CRawPeer>(port, "127.0.0.2");
    CRawPeer a2(port, "127.0.0.2"), a3(port, "127.0.0.2");
    ASSERT_TRUE(a1->Connected() && a2.Connected() && a3.Connected());
    EXPECT_TRUE(a3.WaitForClose()) << "a third one from one address";
    // The cap in all is reached: a newcomer from an address holding fewer
    // takes the place of the oldest of the address holding the most.
    CRawPeer b1(port, "127.0.0.3"), b2(port, "127.0.0.3");
    EXPECT_TRUE(a1->WaitForClose()) << "the oldest of the address holding the most";
    EXPECT_TRUE(a2.IsOpen());
    EXPECT_TRUE(b1.IsOpen());
    EXPECT_TRUE(b2.IsOpen());
    a1.reset();

    // A player gets in the same way while the others wait: the two from
    // 127.0.0.3 are now the most, and the older of them gives way.
    std::vector<std::unique_ptr<CLobbyTestClient>> players;
    players.push_back(std::make_unique<CLobbyTestClient>());
    LogInGuest(*players.back(), port);
    EXPECT_TRUE(b1.WaitForClose());
    EXPECT_TRUE(a2.IsOpen());
    EXPECT_TRUE(b2.IsOpen());

    // Logged in, the player no longer counts: one more fits. Then a newcomer
    // from an address holding as many as the others takes the place of the
    // oldest of them.
    CRawPeer c1(port, "127.0.0.4"), c2(port, "127.0.0.4");
    EXPECT_TRUE(a2.WaitForClose());
    EXPECT_TRUE(b2.IsOpen());
    EXPECT_TRUE(c1.IsOpen());
    EXPECT_TRUE(c2.IsOpen());
    ExpectEveryoneAnswered(players, "at the end");
}

// A full table of sessions not logged in: peers from fresh addresses that
// each asked for a captcha picture, and a user's picture connection, which
// the registration program leaves open. The user's next connection comes
// all the same, its handshake slowly (a relay holds what it sends after its
// hello). Newcomers from fresh addresses take the places of the oldest
// peers that asked and of the picture connection, not the client's in its
// first round trips: once the relay lets its bytes go, it gets its answer.
TEST(ServerSessions, AClientWhoseHandshakeComesSlowlyIsNotPushedOutByNewcomers)
{
    constexpr int ASKED = 6;
    constexpr int NEWCOMERS = 3;
    // The peers that asked and the user's picture connection fill it.
    CServerOptions options = CappedOptions(4, ASKED + 1);
    options.cryptChange = false;  // the raw peers frame without CRC
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    auto askPicture = [](CRawPeer& peer) {
        qnp::CRespGVC picture;
        return peer.StartTls() && peer.SendPackage(qnp::CReqGVC{}) &&
               peer.WaitForPackage(qnp::PID_RESP_GVC, picture) && picture.length > 0;
    };
    std::vector<std::unique_ptr<CRawPeer>> asked;
    for (int i = 0; i < ASKED; ++i) {
        asked.push_back(std::make_unique<CRawPeer>(port, "127.0.11." + std::to_string(i + 1)));
        ASSERT_TRUE(askPicture(*asked.back())) << i;
    }
    const std::string user = "127.0.12.1";
    CRawPeer picture(port, user);
    ASSERT_TRUE(askPicture(picture));
    CDelayRelay relay(port, user, 0, true);
    CRawPeer slow(relay.Port());
    ASSERT_TRUE(slow.Connected());
    std::future<bool> answered = std::async(std::launch::async, [&] { return askPicture(slow); });
    // The server has read the client's hello and answered it.
    ASSERT_TRUE(relay.WaitForServerBytes()) << "the client's connection was refused";
    std::vector<std::unique_ptr<CRawPeer>> newcomers;
    for (int i = 0; i < NEWCOMERS; ++i) {
        newcomers.push_back(std::make_unique<CRawPeer>(port, "127.0.13." + std::to_string(i + 1)));
        ASSERT_TRUE(askPicture(*newcomers.back())) << i;
    }
    relay.Release();
    EXPECT_TRUE(answered.get()) << "the client in its first round trips gave way";
    // The client's connection and two newcomers took the places of the
    // three oldest that asked; the last newcomer that of the user's picture
    // connection, its address then holding the most.
    for (int i = 0; i < NEWCOMERS; ++i)
        EXPECT_TRUE(asked[i]->WaitForClose()) << "the oldest that asked give way, " << i;
    EXPECT_TRUE(picture.WaitForClose());
}

// An update session that is being sent a file, the oldest in a full table
// of sessions not logged in, keeps its place when a newcomer comes (the
// whole file comes): one that asked for a picture gives way. It still
// counts: the table is full with it, so the newcomer takes someone's place.
TEST(ServerSessions, ASessionBeingSentAFileIsNotTheFirstToGiveWay)
{
    constexpr int ASKED = 3;
    CServerOptions options = CappedOptions(4, ASKED + 1);
    options.cryptChange = false;  // the raw peers frame without CRC
    // Far more than the sockets of a peer that reads nothing take.
    ASSERT_TRUE(WriteFileReplacing(options.updateFolder + "/loginstart.html", std::string(3 * 1024 * 1024, 'x')));
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    CRawPeer downloading(server.UpdatePort(), "127.0.14.1", CRawPeer::Receive::Narrow);
    qnp::CReqFileData request;
    request.requestId = 1;
    request.path = "_HTML_LOGIN";
    ASSERT_TRUE(downloading.StartTls() && downloading.SendPackage(request));
    qnp::CRespFileDataHeader header;
    ASSERT_TRUE(downloading.WaitForPackage(qnp::PID_RESPFILEDATAHEADER, header));
    auto askPicture = [](CRawPeer& peer) {
        qnp::CRespGVC picture;
        return peer.StartTls() && peer.SendPackage(qnp::CReqGVC{}) &&
               peer.WaitForPackage(qnp::PID_RESP_GVC, picture) && picture.length > 0;
    };
    std::vector<std::unique_ptr<CRawPeer>> asked;
    for (int i = 0; i < ASKED + 1; ++i) {
        asked.push_back(std::make_unique<CRawPeer>(port, "127.0.15." + std::to_string(i + 1)));
        ASSERT_TRUE(askPicture(*asked.back())) << i;
    }
    EXPECT_TRUE(asked[0]->WaitForClose()) << "the oldest that asked did not give way";
    // The whole file comes: the session was not closed.
    size_t received = 0;
    bool last = false;
    ASSERT_TRUE(ReadUntil({{&downloading,
                            [&](uint16_t id, qnp::bistream& body) {
                                if (id != qnp::PID_RESPFILEDATA)
                                    return;
                                auto chunk = std::make_unique<qnp::CRespFileData>();
                                chunk->read(body);
                                received += chunk->length;
                                last = last || chunk->more == 0;
                            }}},
                          [&] { return last || !downloading.IsOpen(); }));
    EXPECT_TRUE(last) << "the download gave way after " << received << " bytes";
}

TEST(ServerSessions, SessionNotLoggedInThatAsksWithoutReadingIsHeldAtASmallBacklog)
{
    CRunningServer server;
    CRawPeer peer(server.LobbyPort(), "127.0.0.1", CRawPeer::Receive::Small);
    ASSERT_TRUE(peer.StartTls());
    qnp::CProtocolJSON question;
    question.subId = 0;
    question.text = "{\"proto\":\"req_quit\",\"uid\":0}\n";
    // The answers to this many would be about 5 MB, never read: the server
    // reads no more questions once its socket holds what it answered.
    const int asked = SendUntilReadingHeld(server, 1, 100000, [&](int) { return peer.SendPackage(question); });
    ASSERT_GT(asked, 0);
    const std::vector<size_t> unsent = UnsentWhileReadingHeld(server);
    ASSERT_EQ(unsent.size(), 1u) << "the server read all " << asked << " questions";
    EXPECT_LT(unsent[0], READ_HOLD_BYTES + SEAL_START_KEEPING_UP + 16 * 1024) << asked << " questions asked";
    EXPECT_TRUE(peer.IsOpen());
}

TEST(ServerSessions, IdleSessionsFromAFewAddressesDoNotKeepANewPlayerOut)
{
    CRunningServer server(CappedOptions(3, 6));
    const uint16_t port = server.LobbyPort();
    std::vector<std::unique_ptr<CLobbyTestClient>> players;
    players.push_back(std::make_unique<CLobbyTestClient>());
    LogInGuest(*players.back(), port);

    // Idle TLS sessions fill the cap, as many from each of two addresses.
    std::vector<std::unique_ptr<CRawPeer>> idle;
    for (const char* from : {"127.0.0.2", "127.0.0.3"})
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<CRawPeer>(port, from));
            ASSERT_TRUE(idle.back()->StartTls());
        }
    ExpectEveryoneAnswered(players, "with the cap reached");

    // A newcomer from a third address gets in; the oldest idle one goes.
    players.push_back(std::make_unique<CLobbyTestClient>());
    LogInGuest(*players.back(), port);
    EXPECT_TRUE(idle[0]->WaitForClose());
    for (size_t i = 1; i < idle.size(); ++i)
        EXPECT_TRUE(idle[i]->IsOpen()) << i;
    ExpectEveryoneAnswered(players, "after the newcomer's login");
}

TEST(ServerSessions, APlayerWhoReadsNothingIsKeptABoundedBacklogWhileOthersComeAndGo)
{
    // No socket of the idle one's takes the news of this many guests (about
    // 700 KiB): a hang guard, not the point of the test.
    constexpr int MOST_GUESTS = 5000;
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    options.unreadNewsLimit = 8 * 1024;
    CRunningServer server(options);
    const uint16_t port = server.LobbyPort();
    // Reads its login reply, then nothing; its socket takes little.
    CRawPeer idle(port, "127.0.0.2", CRawPeer::Receive::Narrow);
    const uint32_t idleUid = LogInGuestAs(idle);
    ASSERT_NE(idleUid, 0u);
    // One that reads everything, to know when the server has sent the news.
    CRawPeer reader(port, "127.0.0.3");
    ASSERT_NE(LogInGuestAs(reader), 0u);
    int guests = 0, departuresTold = 0;
    auto countDepartures = [&](uint16_t id, qnp::bistream&) { departuresTold += id == qnp::PID_GAME_USERLEAVE; };
    auto guestComesAndGoes = [&] {
        CRawPeer guest(port, "127.0.0.4");
        EXPECT_NE(LogInGuestAs(guest), 0u);
        ++guests;
        reader.ReadPackages(1 << 20, countDepartures);
    };

    // Guests come and go until the idle one's socket is full and it is so
    // far behind that the server shows it the lobby instead of the news.
    while (!ShowsTheLobby(server, idleUid)) {
        ASSERT_LT(guests, MOST_GUESTS) << "the idle one was never shown the lobby again";
        guestComesAndGoes();
    }
    // Then 600 more (about 85 KiB of news), each of which the server tells
    // the reader of with the same flush as everyone else: what it keeps for
    // the idle player once the last departure has reached the reader is its
    // own bytes and the news the journal keeps for everyone.
    for (int i = 0; i < 600; ++i)
        guestComesAndGoes();
    ASSERT_TRUE(ReadUntil({{&reader, countDepartures}}, [&] { return departuresTold == guests; }));
    size_t keptBySession = 0, keptByJournal = 0;
    ASSERT_TRUE(server.OnLoop([&](CServer& running) {
        if (const CServerSession* session = running.Presence().FindByUid(idleUid))
            keptBySession = session->UnsentBytes();
        keptByJournal = running.Presence().NewsKeptBytes();
    }));
    EXPECT_LT(keptBySession, 24u * 1024);
    EXPECT_LT(keptByJournal, 24u * 1024);
    EXPECT_TRUE(idle.IsOpen()) << "it is not closed for reading nothing";
}
