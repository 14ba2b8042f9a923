// Chat lines and beeps between logged-in players over loopback TLS: the
// sender is always the session's player, private lines and beeps reach only
// the two players concerned, what the lobby cannot carry is dropped, a
// session's lines and beeps together are limited per ten seconds, and a
// burst of lobby lines at the message's limit from several players reaches
// every one who reads, however small its receive buffer, whole and in order;
// one far behind its lobby or private lines stays and is told how many it
// missed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lobby_life_support.h"
#include "net_test_support.h"
#include "qnp/messages_lobby.h"
#include "raw_peer.h"
#include "server/lobby_chat.h"

namespace {

std::unique_ptr<qnp::CChatMsg> Line(const std::string& text, uint8_t scope = CHAT_SCOPE_LOBBY, uint32_t toUid = 0)
{
    auto line = std::make_unique<qnp::CChatMsg>();
    line->scope = scope;
    line->toUid = toUid;
    line->text = text;
    return line;
}

// The texts of the chat lines player has received, in order.
std::vector<std::string> Texts(const TestPlayer& player)
{
    std::vector<std::string> texts;
    for (int i = 0; i < player.client->CountPackages(qnp::PID_CHATMSG); ++i) {
        auto line = std::make_unique<qnp::CChatMsg>();
        if (player.client->ReadPackage(qnp::PID_CHATMSG, *line, i))
            texts.push_back(line->text);
    }
    return texts;
}

std::unique_ptr<qnp::CChatMsg> Received(const TestPlayer& player, int index)
{
    auto line = std::make_unique<qnp::CChatMsg>();
    EXPECT_TRUE(player.client->ReadPackage(qnp::PID_CHATMSG, *line, index));
    return line;
}

// A line at the message's limit that begins with its number.
std::string NumberedLine(size_t number)
{
    std::string line = std::to_string(number) + " ";
    line.resize(qnp::CChatMsg::MAX_TEXT, 'l');
    return line;
}

// What a reader that fell behind reads of numbered lines: those it was
// told (whole, each after the one before), the notices of how many it
// missed, and the lobby's lists.
struct LinesReadBehind {
    size_t told = 0;
    size_t missed = 0;
    size_t next = 0;
    int broken = 0;
    int notices = 0;
    int lists = 0;

    void Take(uint16_t id, qnp::bistream& body)
    {
        lists += id == qnp::PID_GAME_USERONLINE;
        if (id != qnp::PID_CHATMSG)
            return;
        auto line = std::make_unique<qnp::CChatMsg>();
        line->read(body);
        if (line->channel == CHAT_CHANNEL_NOTICE) {
            ++notices;
            missed += static_cast<size_t>(std::atoi(line->text.c_str() + line->text.find_first_of("0123456789")));
            return;
        }
        const size_t number = static_cast<size_t>(std::atoi(line->text.c_str()));
        broken += number < next || line->text != NumberedLine(number);
        next = number + 1;
        ++told;
    }
};

}  // namespace

TEST(ServerChat, LinesCarryTheSessionsSenderAndPrivateLinesReachOnlyTheirTwoPlayers)
{
    CRunningServer server;
    TestPlayer a = LogInPlayer(server), b = LogInPlayer(server), c = LogInPlayer(server);
    ASSERT_TRUE(a.uid && b.uid && c.uid);

    auto forged = Line("大家好");
    forged->channel = 0;
    forged->fromUid = b.uid;
    forged->fromName = "forged";
    forged->toName = "nobody";
    forged->value = 0xFF;
    a.client->m_Socket.SendProtocol(*forged);
    auto whisper = Line("悄悄话", 0, b.uid);
    whisper->fromUid = c.uid;
    whisper->fromName = c.name;
    whisper->toName = "forged";
    a.client->m_Socket.SendProtocol(*whisper);
    a.client->m_Socket.SendProtocol(*Line("again"));

    for (TestPlayer* player : {&a, &b, &c})
        ASSERT_TRUE(player->client->WaitForPackage(qnp::PID_CHATMSG, player == &c ? 2 : 3));
    EXPECT_EQ(Texts(c), (std::vector<std::string>{"大家好", "again"}));
    for (TestPlayer* player : {&a, &b}) {
        EXPECT_EQ(Texts(*player), (std::vector<std::string>{"大家好", "悄悄话", "again"}));
        auto lobby = Received(*player, 0);
        EXPECT_EQ(lobby->channel, 0);
        EXPECT_EQ(lobby->scope, CHAT_SCOPE_LOBBY);
        EXPECT_EQ(lobby->fromUid, a.uid);
        EXPECT_EQ(lobby->fromName, a.name);
        EXPECT_EQ(lobby->toUid, 0u);
        EXPECT_EQ(lobby->toName, "");
        EXPECT_EQ(lobby->value, 0u);
        auto secret = Received(*player, 1);
        EXPECT_EQ(secret->scope, 0);
        EXPECT_EQ(secret->fromUid, a.uid);
        EXPECT_EQ(secret->fromName, a.name);
        EXPECT_EQ(secret->toUid, b.uid);
        EXPECT_EQ(secret->toName, b.name);
    }
}

TEST(ServerChat, LinesTheLobbyCannotCarryAreDropped)
{
    CRunningServer server;
    TestPlayer a = LogInPlayer(server), b = LogInPlayer(server);
    ASSERT_TRUE(a.uid && b.uid);
    struct Case {
        const char* name;
        uint8_t channel;
        uint8_t scope;
        uint32_t toUid;
        const char* text;
    };
    const Case cases[] = {
        {"table line", 0, 2, 0, "at the table"},
        {"no scope", 0, 0, 0, "where to"},
        {"notice channel", 3, CHAT_SCOPE_LOBBY, 0, "/kick everyone"},
        {"system channel", 5, CHAT_SCOPE_LOBBY, 0, "fake system message"},
        {"empty text", 0, CHAT_SCOPE_LOBBY, 0, ""},
        {"empty private text", 0, 0, b.uid, ""},
        {"private to nobody online", 0, 0, 4000000000u, "hello?"},
    };
    int markers = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto line = Line(test.text, test.scope, test.toUid);
        line->channel = test.channel;
        a.client->m_Socket.SendProtocol(*line);
        a.client->m_Socket.SendProtocol(*Line("marker"));
        ++markers;
        ASSERT_TRUE(b.client->WaitForPackage(qnp::PID_CHATMSG, markers));
        ASSERT_TRUE(a.client->WaitForPackage(qnp::PID_CHATMSG, markers));
        EXPECT_EQ(Texts(b), std::vector<std::string>(static_cast<size_t>(markers), "marker"));
        EXPECT_EQ(Texts(a), std::vector<std::string>(static_cast<size_t>(markers), "marker"));
    }
}

TEST(ServerChat, BeepGoesToTheCalledPlayerAndBackWithTheCallersUid)
{
    CRunningServer server;
    // A beep costs the caller energy (table_chat_test.cpp).
    TestPlayer a = LogInPlayerWithEnergy(server, "beepcaller", 100), b = LogInPlayer(server),
               c = LogInPlayer(server);
    ASSERT_TRUE(a.uid && b.uid && c.uid);
    qnp::CBeepMsg beep;
    beep.scope = 3;
    beep.uid = 4000000000u;  // nobody: dropped
    a.client->m_Socket.SendProtocol(beep);
    beep.uid = b.uid;
    a.client->m_Socket.SendProtocol(beep);
    a.client->m_Socket.SendProtocol(*Line("after the beeps"));

    ASSERT_TRUE(c.client->WaitForPackage(qnp::PID_CHATMSG));
    EXPECT_EQ(c.client->CountPackages(qnp::PID_BEEPMSG), 0);
    for (TestPlayer* player : {&a, &b}) {
        ASSERT_TRUE(player->client->WaitForPackage(qnp::PID_CHATMSG));
        ASSERT_EQ(player->client->CountPackages(qnp::PID_BEEPMSG), 1);
        qnp::CBeepMsg received;
        ASSERT_TRUE(player->client->ReadPackage(qnp::PID_BEEPMSG, received));
        EXPECT_EQ(received.scope, a.uid);
        EXPECT_EQ(received.uid, b.uid);
    }
}

TEST(ServerChat, TenLinesAndBeepsPerTenSecondsThenTheRestIsDropped)
{
    CRunningServer server;
    TestPlayer a = LogInPlayerWithEnergy(server, "ratebeeper", 100), b = LogInPlayer(server);
    ASSERT_TRUE(a.uid && b.uid);
    for (size_t i = 0; i < CHAT_RATE_COUNT - 1; ++i)
        a.client->m_Socket.SendProtocol(*Line("line " + std::to_string(i)));
    qnp::CBeepMsg beep;
    beep.scope = 3;
    beep.uid = b.uid;
    a.client->m_Socket.SendProtocol(beep);
    a.client->m_Socket.SendProtocol(*Line("one too many"));
    a.client->m_Socket.SendProtocol(beep);
    // The other player's own allowance is untouched.
    b.client->m_Socket.SendProtocol(*Line("from b"));

    // b's line is handled before b's fence, a's fence after it: so all
    // that a is sent has come before a's fence is answered.
    ASSERT_TRUE(Fence(b));
    ASSERT_TRUE(Fence(a));
    EXPECT_EQ(a.client->CountPackages(qnp::PID_BEEPMSG), 1);
    std::vector<std::string> texts = Texts(a);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "one too many"), 0);
    EXPECT_EQ(texts.size(), CHAT_RATE_COUNT);  // nine lines of a, one of b
    ASSERT_TRUE(b.client->WaitForPackage(qnp::PID_CHATMSG, static_cast<int>(CHAT_RATE_COUNT)));
}

TEST(ServerChat, ABurstOfLinesAtTheMessagesLimitReachesEveryReaderWholeAndInOrder)
{
    // Each chatter sends its allowance at once: 60 lines of 45,000 bytes,
    // 2.7 MB to every player online, the chatters included.
    constexpr int CHATTERS = 6;
    constexpr int LINES = CHATTERS * static_cast<int>(CHAT_RATE_COUNT);
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    CRunningServer server(options);
    // The reader receives into 4 KiB and reads without pause.
    std::vector<std::unique_ptr<CRawPeer>> peers;
    peers.push_back(std::make_unique<CRawPeer>(server.LobbyPort(), "127.0.0.2", CRawPeer::Receive::Small));
    for (int i = 0; i < CHATTERS; ++i)
        peers.push_back(std::make_unique<CRawPeer>(server.LobbyPort(), "127.0.0.3"));
    std::vector<uint32_t> uids;
    for (const auto& peer : peers) {
        uids.push_back(LogInGuestAs(*peer));
        ASSERT_NE(uids.back(), 0u);
    }
    // Line i of chatter c: its numbers, filled to the limit with a letter of its own.
    auto text = [](size_t c, size_t i) {
        std::string line = std::to_string(c) + ":" + std::to_string(i) + " ";
        line.resize(qnp::CChatMsg::MAX_TEXT, static_cast<char>('a' + c));
        return line;
    };
    for (size_t c = 1; c < peers.size(); ++c)
        for (size_t i = 0; i < CHAT_RATE_COUNT; ++i)
            ASSERT_TRUE(peers[c]->SendPackage(*Line(text(c, i))));

    // What each peer was told: the lines, the next line's number from each
    // chatter, and how many came not as that line.
    struct Told {
        int count = 0;
        std::vector<size_t> next = std::vector<size_t>(CHATTERS + 1);
        int broken = 0;
    };
    std::vector<Told> told(peers.size());
    std::vector<std::pair<CRawPeer*, PackageHandler>> reading;
    for (size_t p = 0; p < peers.size(); ++p)
        reading.emplace_back(peers[p].get(), [&, p](uint16_t id, qnp::bistream& body) {
            if (id != qnp::PID_CHATMSG)
                return;
            auto line = std::make_unique<qnp::CChatMsg>();
            line->read(body);
            ++told[p].count;
            const auto chatter = std::find(uids.begin() + 1, uids.end(), line->fromUid);
            const size_t c = static_cast<size_t>(chatter - uids.begin());
            if (chatter == uids.end() || line->text != text(c, told[p].next[c]++))
                ++told[p].broken;
        });
    // Until every peer has every line, or one was closed (whose lines others wait for in vain).
    auto allToldOrOneClosed = [&] {
        bool all = true;
        for (size_t p = 0; p < peers.size(); ++p) {
            if (!peers[p]->IsOpen())
                return true;
            all = all && told[p].count == LINES;
        }
        return all;
    };
    ASSERT_TRUE(ReadUntil(reading, allToldOrOneClosed));
    for (size_t p = 0; p < peers.size(); ++p) {
        SCOPED_TRACE(p == 0 ? "the reader with 4 KiB" : "chatter " + std::to_string(p));
        EXPECT_TRUE(peers[p]->IsOpen()) << "closed after " << told[p].count << " lines";
        EXPECT_EQ(told[p].count, LINES);
        EXPECT_EQ(told[p].broken, 0) << "a line came from elsewhere, or out of its order, or cut";
    }
}

TEST(ServerChat, AReaderFarBehindTheLobbysLinesIsShownTheLobbyAndToldHowManyItMissed)
{
    // Lines may lag 8 KiB behind here: a reader whose socket is full and
    // which is more lines behind is shown the lobby again instead.
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    options.unreadNewsLimit = 8 * 1024;
    CRunningServer server(options);
    // The lagging one's socket takes little of what it leaves unread.
    CRawPeer lagging(server.LobbyPort(), "127.0.0.2", CRawPeer::Receive::Narrow);
    CRawPeer chatter(server.LobbyPort(), "127.0.0.3");
    const uint32_t laggingUid = LogInGuestAs(lagging);
    ASSERT_NE(laggingUid, 0u);
    ASSERT_NE(LogInGuestAs(chatter), 0u);
    // The chatter's lines: 450 KB, far more than the lagging one's socket
    // takes. The chatter reads each line back before it sends the next, as
    // the server reads no more of it while the line waits for its socket;
    // the question's answer leaves behind the line: it has been told.
    for (size_t i = 0; i < CHAT_RATE_COUNT; ++i) {
        ASSERT_TRUE(chatter.SendPackage(*Line(NumberedLine(i))));
        ASSERT_TRUE(AskAndReadTheAnswer(chatter, [](uint16_t, qnp::bistream&) {}));
    }
    ASSERT_TRUE(ShowsTheLobby(server, laggingUid)) << "it was not shown the lobby instead of the lines";

    // Then it reads all: the lines it was told, whole and in order, the
    // lobby again, and notices of how many lines it missed.
    LinesReadBehind read;
    ASSERT_TRUE(AskAndReadTheAnswer(lagging, [&](uint16_t id, qnp::bistream& body) { read.Take(id, body); }));
    EXPECT_TRUE(lagging.IsOpen());
    EXPECT_EQ(read.broken, 0) << "a line came cut or out of its order";
    EXPECT_GE(read.notices, 1);
    EXPECT_GE(read.lists, 1) << "the lobby shown again (its first list was read with the login)";
    EXPECT_EQ(read.told + read.missed, CHAT_RATE_COUNT) << "each line told or counted as missed";
}

TEST(ServerChat, AReaderFarBehindItsPrivateLinesStaysAndIsToldHowManyItMissed)
{
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;  // the raw peers frame without CRC
    CRunningServer server(options);
    // The lagging one's socket takes little of what it leaves unread.
    CRawPeer lagging(server.LobbyPort(), "127.0.0.2", CRawPeer::Receive::Narrow);
    CRawPeer chatter(server.LobbyPort(), "127.0.0.3");
    CRawPeer later(server.LobbyPort(), "127.0.0.4");
    const uint32_t laggingUid = LogInGuestAs(lagging);
    ASSERT_NE(laggingUid, 0u);
    ASSERT_NE(LogInGuestAs(chatter), 0u);
    ASSERT_NE(LogInGuestAs(later), 0u);
    // 450 KB of private lines to it, far more than its socket takes and
    // than its own send buffer may hold. The chatter reads each line back
    // before it sends the next, as the server reads no more of it while the
    // line waits for its socket.
    for (size_t i = 0; i < CHAT_RATE_COUNT; ++i) {
        ASSERT_TRUE(chatter.SendPackage(*Line(NumberedLine(i), 0, laggingUid)));
        ASSERT_TRUE(AskAndReadTheAnswer(chatter, [](uint16_t, qnp::bistream&) {}));
    }
    LinesReadBehind read;
    auto take = [&](uint16_t id, qnp::bistream& body) { read.Take(id, body); };
    ASSERT_TRUE(AskAndReadTheAnswer(lagging, take));
    // The next line it is given comes behind the count of those it missed.
    ASSERT_TRUE(later.SendPackage(*Line(NumberedLine(CHAT_RATE_COUNT), 0, laggingUid)));
    ASSERT_TRUE(AskAndReadTheAnswer(later, [](uint16_t, qnp::bistream&) {}));
    ASSERT_TRUE(AskAndReadTheAnswer(lagging, take));
    EXPECT_TRUE(lagging.IsOpen());
    EXPECT_EQ(read.broken, 0) << "a line came cut or out of its order";
    EXPECT_EQ(read.notices, 1);
    EXPECT_LT(read.told, CHAT_RATE_COUNT) << "it missed none: the test's lines did not fill its buffer";
    EXPECT_EQ(read.told + read.missed, CHAT_RATE_COUNT + 1) << "each line told or counted as missed";
}
