// Lobby presence between CClientSocket clients over loopback TLS: the
// second sees the first in its online list, the first sees the second
// arrive (record, game data, status, rank, then the arrival) and leave; a
// burst of logins gives every player one order of arrivals; news waiting
// for the presence flush still comes before what is sent after it; a
// newcomer after a departure is not shown the one who left; logins one after
// another, with a departure among them, reach an online player whole and in
// order however many of them one flush of news carries; departures from the
// front, the middle and the end of the list reach everyone still there once
// and leave the others in their order; a player who reads slowly while
// others come and go ends with the list as it is, and one who reads is told
// every arrival and departure; one who stops reading costs the kernel no
// more than the server's unsent limit and is shown the lobby once it reads;
// a reader sent a line of its own while much news waits for it (between two
// flushes, or behind its first view) is not closed and is told the news first.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "kernel_queues.h"
#include "lobby_life_support.h"
#include "lobby_test_client.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server/lobby_chat.h"
#include "server/server_session.h"
#include "server_fixture.h"
#include "told_list.h"

namespace {

// The soft limit of open files up to the hard one.
void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

uint32_t LoggedInUid(CLobbyTestClient& client)
{
    qnp::CRespLobbyLogin reply;
    EXPECT_TRUE(client.WaitForPackage(qnp::PID_GAME_USERONLINE));
    EXPECT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    return reply.uid;
}

std::vector<uint32_t> OnlineList(const CLobbyTestClient& client)
{
    auto online = std::make_unique<qnp::CGameUserOnline>();
    EXPECT_TRUE(client.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
    EXPECT_NE(online->option & qnp::CGameUserOnline::OPTION_REFRESH, 0);
    return std::vector<uint32_t>(online->uids.begin(), online->uids.begin() + online->count);
}

// The user ids of the packages with that id client received from index first on.
template <typename Message>
std::vector<uint32_t> UidsOf(const CLobbyTestClient& client, uint16_t id, int first = 0)
{
    std::vector<uint32_t> uids;
    for (int i = first; i < client.CountPackages(id); ++i) {
        auto message = std::make_unique<Message>();
        EXPECT_TRUE(client.ReadPackage(id, *message, i));
        uids.push_back(message->uid);
    }
    return uids;
}

// The first user id of the index-th single status (13050) or rank (13047) client received.
template <typename Message>
uint32_t FirstUidOf(const CLobbyTestClient& client, uint16_t id, int index)
{
    auto message = std::make_unique<Message>();
    EXPECT_TRUE(client.ReadPackage(id, *message, index));
    EXPECT_EQ(message->count, 1);
    return message->uids[0];
}

// A lobby whose players may leave 8 KiB of news unread, for raw peers
// (framed without CRC): a lagging player whose socket receives as the test
// says, and a reader that reads everything; guests come and go from
// 127.0.0.4, the reader reading what came after each.
struct LaggingLobby {
    CRunningServer server{Options()};
    CRawPeer lagging;
    CRawPeer reader;
    ToldList laggingList, readerList;
    // The lagging player and the reader, then the guests that stayed.
    std::vector<uint32_t> online;
    std::vector<std::unique_ptr<CRawPeer>> staying;
    int guests = 0;

    explicit LaggingLobby(CRawPeer::Receive receive)
        : lagging(server.LobbyPort(), "127.0.0.2", receive), reader(server.LobbyPort(), "127.0.0.3")
    {
    }
    static CServerOptions Options()
    {
        CServerOptions options = TestServerOptions();
        options.cryptChange = false;
        options.unreadNewsLimit = 8 * 1024;
        return options;
    }
    // Logs in the lagging player, which reads its first list, then the reader.
    bool LogIn()
    {
        online.push_back(LogInGuestAs(lagging, laggingList.Handler()));
        auto firstList = [&] { return laggingList.replacements == 1; };
        if (online.back() == 0 || !ReadUntil({{&lagging, laggingList.Handler()}}, firstList))
            return false;
        online.push_back(LogInGuestAs(reader, readerList.Handler()));
        return online.back() != 0;
    }
    // A guest logs in, the reader reads, and the guest leaves unless it stays.
    bool GuestComesAndGoes(bool stays = false)
    {
        auto guest = std::make_unique<CRawPeer>(server.LobbyPort(), "127.0.0.4");
        const uint32_t uid = LogInGuestAs(*guest);
        if (uid == 0)
            return false;
        ++guests;
        if (stays) {
            online.push_back(uid);
            staying.push_back(std::move(guest));
        }
        reader.ReadPackages(1 << 20, readerList.Handler());
        return true;
    }
    bool ShowsTheLaggingOneTheLobby() { return ShowsTheLobby(server, online[0]); }
    // Each asks the quit question and reads up to its answer, which the
    // server sends behind all it sent before.
    bool BothAskAndReadTheAnswer()
    {
        return AskAndReadTheAnswer(lagging, laggingList.Handler()) && AskAndReadTheAnswer(reader, readerList.Handler());
    }
};

}  // namespace

TEST(ServerPresence, SecondPlayerSeesTheFirstAndTheFirstSeesTheSecondArriveAndLeave)
{
    uint32_t firstUid = AddTestAccount("first-player", "one");
    CRunningServer server;
    CLobbyTestClient first;
    first.m_Login.account = "first-player";
    first.m_Login.password = "one";
    first.Connect(server.LobbyPort());
    ASSERT_EQ(LoggedInUid(first), firstUid);
    const size_t seenBefore = first.PackageIds().size();

    uint32_t secondUid;
    {
        CLobbyTestClient second;
        second.m_Login.guest = true;
        second.Connect(server.LobbyPort());
        secondUid = LoggedInUid(second);
        auto online = std::make_unique<qnp::CGameUserOnline>();
        ASSERT_TRUE(second.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
        ASSERT_EQ(online->count, 2);
        EXPECT_EQ(online->uids[0], firstUid);
        EXPECT_EQ(online->uids[1], secondUid);
        EXPECT_EQ(second.CountPackages(qnp::PID_GAME_GLOBALDATA), 2);

        ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_USERENTER));
        std::vector<uint16_t> ids = first.PackageIds();
        std::vector<uint16_t> arrival(ids.begin() + static_cast<long>(seenBefore), ids.end());
        EXPECT_EQ(arrival, (std::vector<uint16_t>{qnp::PID_GAME_GLOBALDATA, qnp::PID_GAME_USERDATA_V2,
                                                  qnp::PID_GAME_SINGLE_USERSTATUS, qnp::PID_GAME_SINGLE_RANKING,
                                                  qnp::PID_GAME_USERENTER}));
        qnp::CGameUserEnter enter;
        ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_USERENTER, enter));
        EXPECT_EQ(enter.option, 0);
        EXPECT_EQ(enter.uid, secondUid);
        qnp::CGameGlobalData global;
        ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_GLOBALDATA, global, 1));
        EXPECT_EQ(global.uid, secondUid);
        second.m_Socket.Close(false);
    }

    ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_USERLEAVE));
    qnp::CGameUserLeave leave;
    ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_USERLEAVE, leave));
    EXPECT_EQ(leave.option, 0);
    EXPECT_EQ(leave.uid, secondUid);
}

TEST(ServerPresence, SecondLoginOfOneAccountReplacesTheFirstSession)
{
    AddTestAccount("twice-player", "pw");
    CRunningServer server;
    CLobbyTestClient first;
    first.m_Login.account = "twice-player";
    first.m_Login.password = "pw";
    first.Connect(server.LobbyPort());
    uint32_t uid = LoggedInUid(first);

    CLobbyTestClient second;
    second.m_Login.account = "twice-player";
    second.m_Login.password = "pw";
    second.Connect(server.LobbyPort());
    EXPECT_EQ(LoggedInUid(second), uid);
    std::string kick;
    ASSERT_TRUE(PumpUntil([&] { return first.ReadJson("kick_socket", kick); }));
    EXPECT_TRUE(first.WaitForClose());
    auto online = std::make_unique<qnp::CGameUserOnline>();
    ASSERT_TRUE(second.ReadPackage(qnp::PID_GAME_USERONLINE, *online));
    EXPECT_EQ(online->count, 1);
}

TEST(ServerPresence, ABurstOfLoginsGivesEveryPlayerTheWholeListAndEachArrivalOnceInOneOrder)
{
    constexpr int NEWCOMERS = 50;
    CServerOptions options = TestServerOptions();
    options.maxUnloggedSessions = 2 * NEWCOMERS;
    options.maxUnloggedPerAddress = 2 * NEWCOMERS;
    CRunningServer server(options);
    CLobbyTestClient first;
    first.m_Login.guest = true;
    first.Connect(server.LobbyPort());
    const uint32_t firstUid = LoggedInUid(first);

    std::vector<std::unique_ptr<CLobbyTestClient>> newcomers;
    for (int i = 0; i < NEWCOMERS; ++i) {
        newcomers.push_back(std::make_unique<CLobbyTestClient>());
        newcomers.back()->m_Login.guest = true;
        newcomers.back()->Connect(server.LobbyPort());
    }
    ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_USERENTER, NEWCOMERS));
    // The order of arrival, as the first player was told it.
    std::vector<uint32_t> order = UidsOf<qnp::CGameUserEnter>(first, qnp::PID_GAME_USERENTER);
    order.insert(order.begin(), firstUid);
    ASSERT_EQ(order.size(), NEWCOMERS + 1u);
    EXPECT_EQ(UidsOf<qnp::CGameGlobalData>(first, qnp::PID_GAME_GLOBALDATA), order) << "its own record, then each newcomer's";

    for (const auto& newcomer : newcomers) {
        const uint32_t uid = LoggedInUid(*newcomer);
        const auto found = std::find(order.begin(), order.end(), uid);
        ASSERT_NE(found, order.end());
        const std::vector<uint32_t> before(order.begin(), found + 1);
        const std::vector<uint32_t> after(found + 1, order.end());
        EXPECT_EQ(OnlineList(*newcomer), before) << "everyone there before it, and itself last";
        ASSERT_TRUE(newcomer->WaitForPackage(qnp::PID_GAME_USERENTER, static_cast<int>(after.size())));
        EXPECT_EQ(UidsOf<qnp::CGameUserEnter>(*newcomer, qnp::PID_GAME_USERENTER), after);
        std::vector<uint32_t> records = before;
        records.insert(records.end(), after.begin(), after.end());
        EXPECT_EQ(UidsOf<qnp::CGameGlobalData>(*newcomer, qnp::PID_GAME_GLOBALDATA), records);
    }
    // Every login has been answered: the answer to a question asked now
    // comes behind all the news of them the server has.
    ASSERT_TRUE(Fence(first));
    EXPECT_EQ(first.CountPackages(qnp::PID_GAME_USERENTER), NEWCOMERS) << "no arrival told twice";
}

TEST(ServerPresence, NewsWaitingForTheFlushComesBeforeWhatIsSentAfterIt)
{
    CRunningServer server;
    CLobbyTestClient first;
    first.m_Login.guest = true;
    first.Connect(server.LobbyPort());
    LoggedInUid(first);
    CLobbyTestClient second;
    second.m_Login.guest = true;
    second.Connect(server.LobbyPort());
    const uint32_t secondUid = LoggedInUid(second);

    // Sent at once after the login, the line reaches the server while the
    // news of the arrival waits for the presence flush.
    qnp::CChatMsg line;
    line.scope = CHAT_SCOPE_LOBBY;
    line.text = "hello";
    second.Send(line);
    ASSERT_TRUE(first.WaitForPackage(qnp::PID_CHATMSG));
    const std::vector<uint16_t> ids = first.PackageIds();
    const auto arrival = std::find(ids.begin(), ids.end(), qnp::PID_GAME_USERENTER);
    const auto chat = std::find(ids.begin(), ids.end(), qnp::PID_CHATMSG);
    EXPECT_LT(arrival, chat) << "the speaker arrives before its line";
    qnp::CGameUserEnter enter;
    ASSERT_TRUE(first.ReadPackage(qnp::PID_GAME_USERENTER, enter));
    EXPECT_EQ(enter.uid, secondUid);
}

TEST(ServerPresence, AReaderSentAMessageWhileMuchNewsWaitsStaysAndIsToldTheNewsFirst)
{
    // About 300 KB of news told at once (the game data of 300 players, as
    // much as two thousand arrivals make), waiting for its flush, when the
    // reader is sent a line of its own; the reader reads all it is sent.
    // Either it has read all before, or it has just logged in and its view
    // of the lobby is being written: its socket takes a few KiB at a time,
    // and the kernel holds for it at most about 90 KiB of the view of these
    // many guests (about 185 KiB).
    constexpr int NEWS = 300;
    constexpr int LOBBY = 800;
    // Both ends of every guest's connection are this program's.
    RaiseOpenFileLimit();
    const std::string data(qnp::CGameUserDataV2::MAX_TEXT, 'd');
    for (const bool duringView : {false, true}) {
        SCOPED_TRACE(duringView ? "while its view is written" : "between two flushes");
        CServerOptions options = TestServerOptions();
        options.cryptChange = false;  // the raw peers frame without CRC
        CRunningServer server(options);
        std::vector<std::unique_ptr<CRawPeer>> lobby;
        std::vector<uint32_t> online;
        for (int i = 0; duringView && i < LOBBY; ++i) {
            lobby.push_back(std::make_unique<CRawPeer>(server.LobbyPort(), "127.0.1." + std::to_string(i / 50 + 1)));
            online.push_back(LogInGuestAs(*lobby.back()));
            ASSERT_NE(online.back(), 0u);
        }
        CRawPeer reader(server.LobbyPort(), "127.0.0.2", duringView ? CRawPeer::Receive::Narrow : CRawPeer::Receive::Usual);
        ToldList list;
        int news = 0, newsBeforeTheLine = -1;
        const PackageHandler handler = [&](uint16_t id, qnp::bistream& body) {
            list.Apply(id, body);
            if (id == qnp::PID_GAME_USERDATA_V2) {
                qnp::CGameUserDataV2 told;
                told.read(body);
                news += told.jsonText == data;
            } else if (id == qnp::PID_CHATMSG && newsBeforeTheLine < 0) {
                newsBeforeTheLine = news;
            }
        };
        // Little is read past the login reply: the view waits in the server.
        const uint32_t uid = LogInGuestAs(reader, handler, 256);
        ASSERT_NE(uid, 0u);
        online.push_back(uid);
        std::sort(online.begin(), online.end());
        if (duringView)
            ASSERT_TRUE(ShowsTheLobby(server, uid)) << "its socket took the whole view at once";
        else
            ASSERT_TRUE(ReadUntil({{&reader, handler}}, [&] { return list.Sorted() == online; }));

        ASSERT_TRUE(server.OnLoop([&](CServer& running) {
            qnp::CGameUserDataV2 changed;
            changed.uid = uid;
            changed.jsonText = data;
            for (int i = 0; i < NEWS; ++i)
                running.Presence().Tell(changed);
            qnp::CChatMsg line;
            line.channel = CHAT_CHANNEL_NOTICE;
            line.text = "after the news";
            running.Presence().FindByUid(uid)->Send(line);
        }));
        ASSERT_TRUE(ReadUntil({{&reader, handler}}, [&] { return newsBeforeTheLine >= 0 || !reader.IsOpen(); }));
        EXPECT_TRUE(reader.IsOpen()) << "closed after " << news << " news";
        EXPECT_EQ(newsBeforeTheLine, NEWS) << "the news told before the line comes before it";
        EXPECT_EQ(list.Sorted(), online) << "its list is the lobby's";
    }
}

TEST(ServerPresence, ANewcomerAfterADepartureIsShownOnlyThoseStillThere)
{
    CRunningServer server;
    std::vector<std::unique_ptr<CLobbyTestClient>> clients;
    std::vector<uint32_t> uids;
    // The third's arrival makes the server keep a view of the first two.
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<CLobbyTestClient>());
        clients.back()->m_Login.guest = true;
        clients.back()->Connect(server.LobbyPort());
        uids.push_back(LoggedInUid(*clients.back()));
    }
    clients[1]->m_Socket.Close(false);
    ASSERT_TRUE(clients[0]->WaitForPackage(qnp::PID_GAME_USERLEAVE));

    CLobbyTestClient fourth;
    fourth.m_Login.guest = true;
    fourth.Connect(server.LobbyPort());
    const std::vector<uint32_t> stillThere{uids[0], uids[2], LoggedInUid(fourth)};
    EXPECT_EQ(OnlineList(fourth), stillThere);
    EXPECT_EQ(UidsOf<qnp::CGameGlobalData>(fourth, qnp::PID_GAME_GLOBALDATA), stillThere);
    EXPECT_EQ(UidsOf<qnp::CGameUserDataV2>(fourth, qnp::PID_GAME_USERDATA_V2), stillThere);
}

TEST(ServerPresence, LoginsOneAfterAnotherReachAnOnlinePlayerWholeAndInOrder)
{
    constexpr int NEWCOMERS = 4;
    CRunningServer server;
    CLobbyTestClient watcher;
    watcher.m_Login.guest = true;
    watcher.Connect(server.LobbyPort());
    LoggedInUid(watcher);
    const size_t seenBefore = watcher.PackageIds().size();
    const int recordsBefore = watcher.CountPackages(qnp::PID_GAME_GLOBALDATA);

    // Each newcomer connects once the one before it has its online list, as
    // logins trickle in; the first leaves after the second has come.
    std::vector<std::unique_ptr<CLobbyTestClient>> newcomers;
    std::vector<uint32_t> uids;
    for (int i = 0; i < NEWCOMERS; ++i) {
        if (i == 2)
            newcomers[0]->m_Socket.Close(false);
        newcomers.push_back(std::make_unique<CLobbyTestClient>());
        newcomers.back()->m_Login.guest = true;
        newcomers.back()->Connect(server.LobbyPort());
        uids.push_back(LoggedInUid(*newcomers.back()));
    }
    const std::vector<uint32_t> third = OnlineList(*newcomers[2]);
    ASSERT_EQ(std::count(third.begin(), third.end(), uids[0]), 0) << "the first had left when the third came";

    ASSERT_TRUE(watcher.WaitForPackage(qnp::PID_GAME_USERENTER, NEWCOMERS));
    ASSERT_TRUE(watcher.WaitForPackage(qnp::PID_GAME_USERLEAVE));
    ASSERT_TRUE(Fence(watcher));
    // Every arrival as its five packages, the departure in its place, nothing
    // else until the question's answer.
    const std::vector<uint16_t> arrival{qnp::PID_GAME_GLOBALDATA, qnp::PID_GAME_USERDATA_V2,
                                        qnp::PID_GAME_SINGLE_USERSTATUS, qnp::PID_GAME_SINGLE_RANKING,
                                        qnp::PID_GAME_USERENTER};
    std::vector<uint16_t> expected;
    for (int i = 0; i < NEWCOMERS; ++i) {
        if (i == 2)
            expected.push_back(qnp::PID_GAME_USERLEAVE);
        expected.insert(expected.end(), arrival.begin(), arrival.end());
    }
    std::vector<uint16_t> ids = watcher.PackageIds();
    ASSERT_EQ(ids.back(), qnp::PID_PROTOCOL_JSON) << "the answer comes last";
    ids.pop_back();
    EXPECT_EQ(std::vector<uint16_t>(ids.begin() + static_cast<long>(seenBefore), ids.end()), expected);
    // Each of them about the newcomer it tells of.
    EXPECT_EQ(UidsOf<qnp::CGameGlobalData>(watcher, qnp::PID_GAME_GLOBALDATA, recordsBefore), uids);
    EXPECT_EQ(UidsOf<qnp::CGameUserDataV2>(watcher, qnp::PID_GAME_USERDATA_V2, recordsBefore), uids);
    EXPECT_EQ(UidsOf<qnp::CGameUserEnter>(watcher, qnp::PID_GAME_USERENTER), uids);
    EXPECT_EQ(UidsOf<qnp::CGameUserLeave>(watcher, qnp::PID_GAME_USERLEAVE), std::vector<uint32_t>{uids[0]});
    for (int i = 0; i < NEWCOMERS; ++i) {
        EXPECT_EQ(FirstUidOf<qnp::CGameSingleUserStatus>(watcher, qnp::PID_GAME_SINGLE_USERSTATUS, i), uids[i]);
        EXPECT_EQ(FirstUidOf<qnp::CGameSingleRanking>(watcher, qnp::PID_GAME_SINGLE_RANKING, i), uids[i]);
    }
}

TEST(ServerPresence, DeparturesFromAnyPlaceReachEveryoneStillThereAndLeaveTheListInOrder)
{
    AddTestAccount("coming-back", "pw");
    CRunningServer server;
    // Six players one after another; the account is the third.
    std::vector<std::unique_ptr<CLobbyTestClient>> clients;
    std::vector<uint32_t> uids;
    for (int i = 0; i < 6; ++i) {
        clients.push_back(std::make_unique<CLobbyTestClient>());
        if (i == 2) {
            clients.back()->m_Login.account = "coming-back";
            clients.back()->m_Login.password = "pw";
        } else {
            clients.back()->m_Login.guest = true;
        }
        clients.back()->Connect(server.LobbyPort());
        uids.push_back(LoggedInUid(*clients.back()));
    }
    // The first, one from the middle and the last leave.
    const std::vector<size_t> leaving{0, 2, 5};
    const std::vector<size_t> staying{1, 3, 4};
    for (size_t i : leaving)
        clients[i]->m_Socket.Close(false);
    std::vector<uint32_t> departed;
    for (size_t i : leaving)
        departed.push_back(uids[i]);
    std::sort(departed.begin(), departed.end());
    for (size_t i : staying)
        ASSERT_TRUE(clients[i]->WaitForPackage(qnp::PID_GAME_USERLEAVE, static_cast<int>(leaving.size())));
    for (size_t i : staying)
        ASSERT_TRUE(Fence(*clients[i]));
    for (size_t i : staying) {
        std::vector<uint32_t> told = UidsOf<qnp::CGameUserLeave>(*clients[i], qnp::PID_GAME_USERLEAVE);
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, departed) << "player " << i << " is told each departure once";
    }

    // The account comes back, then one more: each is shown those still
    // there in their order of arrival, and then itself.
    std::vector<int> arrivalsBefore;
    for (size_t i : staying)
        arrivalsBefore.push_back(clients[i]->CountPackages(qnp::PID_GAME_USERENTER));
    CLobbyTestClient back;
    back.m_Login.account = "coming-back";
    back.m_Login.password = "pw";
    back.Connect(server.LobbyPort());
    ASSERT_EQ(LoggedInUid(back), uids[2]);
    CLobbyTestClient last;
    last.m_Login.guest = true;
    last.Connect(server.LobbyPort());
    const uint32_t lastUid = LoggedInUid(last);
    std::vector<uint32_t> expected;
    for (size_t i : staying)
        expected.push_back(uids[i]);
    expected.push_back(uids[2]);
    EXPECT_EQ(OnlineList(back), expected);
    expected.push_back(lastUid);
    EXPECT_EQ(OnlineList(last), expected);
    EXPECT_EQ(UidsOf<qnp::CGameGlobalData>(last, qnp::PID_GAME_GLOBALDATA), expected);
    for (size_t k = 0; k < staying.size(); ++k) {
        CLobbyTestClient& client = *clients[staying[k]];
        ASSERT_TRUE(client.WaitForPackage(qnp::PID_GAME_USERENTER, arrivalsBefore[k] + 2));
        EXPECT_EQ(UidsOf<qnp::CGameUserEnter>(client, qnp::PID_GAME_USERENTER, arrivalsBefore[k]),
                  (std::vector<uint32_t>{uids[2], lastUid}));
    }
}

TEST(ServerPresence, APlayerWhoReadsSlowlyWhileOthersComeAndGoEndsWithTheListAsItIs)
{
    // No socket of the slow one's takes the news of this many guests (about
    // 700 KiB): a hang guard, not the point of the test.
    constexpr int MOST_GUESTS = 5000;
    constexpr int GUESTS_WHILE_READING = 200;
    // The slow one's socket takes little of what it leaves unread.
    LaggingLobby lobby(CRawPeer::Receive::Narrow);
    ASSERT_TRUE(lobby.LogIn());
    CRawPeer& slow = lobby.lagging;
    ToldList &slowList = lobby.laggingList, &readerList = lobby.readerList;

    // Guests come and go, every hundredth stays. The slow one reads nothing
    // until its socket is full and the server, more news behind than the
    // limit, shows it the lobby instead (which waits in the server while
    // the socket takes nothing)...
    while (!lobby.ShowsTheLaggingOneTheLobby()) {
        ASSERT_LT(lobby.guests, MOST_GUESTS) << "the slow one was never shown the lobby again";
        ASSERT_TRUE(lobby.GuestComesAndGoes((lobby.guests + 1) % 100 == 0));
    }
    // ...then it reads a little now and then while more come and go.
    for (int i = 1; i <= GUESTS_WHILE_READING; ++i) {
        ASSERT_TRUE(lobby.GuestComesAndGoes((lobby.guests + 1) % 100 == 0));
        if (i % 5 == 0)
            slow.ReadPackages(512, slowList.Handler());
    }
    // Both read all there is until the reader has been told everyone and
    // the slow one's list holds everyone there; then each asks a question,
    // whose answer leaves behind all that was sent before it.
    std::vector<uint32_t> online = lobby.online;
    std::sort(online.begin(), online.end());
    const int guests = lobby.guests;
    const int departures = guests - static_cast<int>(lobby.staying.size());
    auto toldAll = [&] {
        return readerList.arrivals == guests && readerList.departures == departures && slowList.Sorted() == online;
    };
    ASSERT_TRUE(ReadUntil({{&slow, slowList.Handler()}, {&lobby.reader, readerList.Handler()}}, toldAll))
        << "the reader was told " << readerList.arrivals << " arrivals and " << readerList.departures
        << " departures; the slow one lists " << slowList.order.size() << " players";
    ASSERT_TRUE(lobby.BothAskAndReadTheAnswer());
    EXPECT_EQ(slowList.Sorted(), online) << "the slow one's list, each player once";
    EXPECT_GE(slowList.replacements, 2) << "it fell behind and was shown the list again";
    EXPECT_EQ(readerList.Sorted(), online) << "the reader's list, each player once";
    EXPECT_EQ(readerList.replacements, 1);
    EXPECT_EQ(readerList.arrivals, guests) << "the reader is told every arrival";
    EXPECT_EQ(readerList.departures, departures) << "and every departure";
    EXPECT_TRUE(slow.IsOpen());
    EXPECT_TRUE(lobby.reader.IsOpen());
}

TEST(ServerPresence, AGuestThatStopsReadingCostsTheKernelABoundedQueueAndIsShownTheLobbyOnceItReads)
{
    // What the server's socket of the connection may hold: the kernel's
    // unsent limit and one segment past it (what is in flight to a peer
    // whose window is shut is next to nothing), with half the limit to
    // spare. Without the limit the queue grows with all the news the idle
    // one leaves unread, past any bound.
    constexpr size_t KERNEL_BOUND = KERNEL_UNSENT_LIMIT + KERNEL_UNSENT_LIMIT / 2;
    // The news of this many guests (about 700 KiB) is far past any bound:
    // a hang guard.
    constexpr int MOST_GUESTS = 5000;
    constexpr int GUESTS_AFTER_THE_LOBBY = 200;
    constexpr int MEASURED_GUESTS = 1200;
    // In TCP memory pressure the kernel shrinks every socket's send buffer,
    // so the queue stays small without the unsent limit too and shows
    // nothing of it: pressure at the start or at any measurement (or a
    // state that cannot be read) leaves the bound unjudged. The rest of the
    // test does not depend on the kernel's queue and runs either way.
    bool squeezed = false;
    auto noteSqueeze = [&] { squeezed = squeezed || TcpMemoryPressure().value_or(true); };
    noteSqueeze();
    // The idle one reads its first view of the lobby, then nothing; its
    // socket has the usual segments, so the kernel sizes the server's for
    // it as for any client.
    LaggingLobby lobby(CRawPeer::Receive::Small);
    ASSERT_TRUE(lobby.LogIn());
    CRawPeer& idle = lobby.lagging;
    ToldList &idleList = lobby.laggingList, &readerList = lobby.readerList;
    auto kernelQueue = [&] {
        noteSqueeze();
        return TcpSendQueue(lobby.server.LobbyPort(), idle.LocalPort());
    };

    // Guests come and go until the server, its socket refusing more, shows
    // the idle one the lobby instead of the news (after about 560 with the
    // unsent limit), and at least MEASURED_GUESTS have: without the limit
    // the queue grows by about 130 bytes a guest, so by then it is far past
    // the bound, and the largest it was is judged.
    size_t largest = 0;
    while (!lobby.ShowsTheLaggingOneTheLobby() || lobby.guests < MEASURED_GUESTS) {
        ASSERT_LT(lobby.guests, MOST_GUESTS) << "the idle one was never shown the lobby again";
        ASSERT_TRUE(lobby.GuestComesAndGoes());
        if (lobby.guests % 50 == 0) {
            largest = std::max(largest, kernelQueue().value_or(0));
            if (lobby.guests >= MEASURED_GUESTS && largest > KERNEL_BOUND)
                break;
        }
    }
    if (!squeezed) {
        ASSERT_LE(largest, KERNEL_BOUND) << "after " << lobby.guests << " guests";
    }
    for (int i = 0; i < GUESTS_AFTER_THE_LOBBY; ++i)
        ASSERT_TRUE(lobby.GuestComesAndGoes());
    const int guests = lobby.guests;
    ASSERT_TRUE(ReadUntil({{&lobby.reader, readerList.Handler()}}, [&] { return readerList.departures == guests; }));
    const std::optional<size_t> queued = kernelQueue();
    ASSERT_TRUE(queued) << "the connection is still there";
    if (!squeezed) {
        EXPECT_LE(*queued, KERNEL_BOUND) << "after " << guests << " guests";
    }

    // Once it reads, it is shown the lobby as it is, and then its news.
    std::vector<uint32_t> online = lobby.online;
    std::sort(online.begin(), online.end());
    ASSERT_TRUE(ReadUntil({{&idle, idleList.Handler()}}, [&] { return idleList.Sorted() == online; }))
        << "the idle one lists " << idleList.order.size() << " players";
    ASSERT_TRUE(lobby.BothAskAndReadTheAnswer());
    EXPECT_EQ(idleList.Sorted(), online) << "the idle one's list, each player once";
    EXPECT_GE(idleList.replacements, 2) << "it was shown the lobby again";
    EXPECT_EQ(readerList.Sorted(), online);
    EXPECT_EQ(readerList.arrivals, guests);
    EXPECT_TRUE(idle.IsOpen()) << "it is not closed for reading nothing";
    if (squeezed)
        GTEST_SKIP() << "the kernel's TCP memory was in pressure (or its state unreadable): it shrinks every send "
                        "buffer, so the queue (largest "
                     << largest << " bytes, " << *queued << " at the end) shows nothing of the unsent limit and "
                     << "was not judged";
}
