// The flow of hands on a running server over loopback TLS: each later hand
// led by the seat that ran out first in the hand before; a single game's
// person without a turn limit; a single game held over a drop, and told at
// the next login when it was lost; every deal drawn anew, and from the
// random source itself rather than from a seed; the turn timed anew on a
// rejoin; and the seat kept over a drop between hands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lobby_test_client.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "rules/card_text.h"
#include "rules/engine_clock.h"
#include "rules/kavrel_logic.h"
#include "server_fixture.h"
#include "table_play_support.h"

namespace {

constexpr size_t HAND_CARDS = 27;
const char* const LOST_SINGLE_GAME = "您上次的单机游戏因连接中断未能继续，该局已经结束，成绩没有变化。";
const char* const STOPPED_SINGLE_GAME = "服务器重新启动，您上次的单机游戏未能继续，该局已经结束，成绩没有变化。";

CServerOptions FlowServerOptions(int64_t turnMs)
{
    return QuickTableOptions(turnMs, 31337);
}

qnp::CGameClientStart StartMessage()
{
    return qnp::CGameClientStart{};
}

void PumpFor(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

// One hand as a person's client saw it: its deal view and the plays relayed after it.
struct SeenHand {
    int leader = -1;
    std::vector<uint8_t> deal;  // all 108 positions, unseen ones face down
    std::vector<qnp::CPaiOutPai> plays;
};

// The seat that played its last card first; -1 when none has.
int FirstSeatOut(const SeenHand& hand)
{
    std::array<size_t, 4> played{};
    for (const qnp::CPaiOutPai& play : hand.plays) {
        size_t& count = played[static_cast<size_t>(play.seat & 3)];
        count += play.count;
        if (count == HAND_CARDS)
            return play.seat;
    }
    return -1;
}

std::vector<uint8_t> OwnCards(const SeenHand& hand, int seat)
{
    std::vector<uint8_t> cards;
    for (size_t i = static_cast<size_t>(seat); i < hand.deal.size(); i += 4)
        cards.push_back(hand.deal[i]);
    return cards;
}

class CFlowPerson : public CLobbyTestClient {
public:
    explicit CFlowPerson(const std::string& account = {})
    {
        m_Login.guest = account.empty();
        m_Login.account = account;
        m_Login.password = "pw";
    }
    qnp::CRespLobbyLogin LogIn(uint16_t port) { return ConnectAndLogIn(port); }

    // The deals and relayed plays in the order they arrived.
    std::vector<SeenHand> Hands() const
    {
        std::vector<SeenHand> hands;
        int deals = 0;
        int plays = 0;
        for (uint16_t id : PackageIds()) {
            if (id == qnp::PID_GAME_KAVREL_STARTPAI) {
                qnp::CGameKavrelStartPai deal;
                ReadPackage(id, deal, deals++);
                hands.push_back({deal.firstSeat, std::vector<uint8_t>(deal.cards.begin(), deal.cards.end()), {}});
            } else if (id == qnp::PID_PAI_OUTPAI) {
                qnp::CPaiOutPai play;
                ReadPackage(id, play, plays++);
                if (!hands.empty())
                    hands.back().plays.push_back(play);
            }
        }
        return hands;
    }
    // The seat to play in the last hand dealt: its leader, then each play's next seat.
    int Turn() const
    {
        const std::vector<SeenHand> hands = Hands();
        if (hands.empty())
            return -1;
        return hands.back().plays.empty() ? hands.back().leader : hands.back().plays.back().nextSeat;
    }
    // The boxes of a lost single game, of either cause; the last one in *last.
    int LostGameBoxes(qnp::CPopupMsgBox* last = nullptr) const
    {
        int boxes = 0;
        for (int i = 0; i < CountPackages(qnp::PID_POPUPMSGBOX); ++i) {
            qnp::CPopupMsgBox box;
            ReadPackage(qnp::PID_POPUPMSGBOX, box, i);
            if (box.text != LOST_SINGLE_GAME && box.text != STOPPED_SINGLE_GAME)
                continue;
            ++boxes;
            if (last)
                *last = box;
        }
        return boxes;
    }
    // Answers the last lost-game box as the client does when the player
    // presses OK (1), or when the box closed itself (32000).
    void AnswerLostGameBox(int32_t button = 1)
    {
        qnp::CPopupMsgBox box;
        ASSERT_GT(LostGameBoxes(&box), 0);
        qnp::CReplyMsgBox reply;
        reply.boxId = box.boxId;
        reply.button = button;
        Send(reply);
    }
};

// The own hand item of a snapshot (status 1): its seat, the turn it gives, its cards.
const Json::Value& OwnHandItem(const Json::Value& snapshot)
{
    for (const Json::Value& item : snapshot["pl"])
        if (item["proto"].asString() == "sendpai" && item["status"].asInt() == 1)
            return item;
    static const Json::Value none;
    return none;
}

// The deck a table engine deals from seed with the engine's own shuffle.
std::vector<CardCode> SeededDeck(uint32_t seed)
{
    CKavrelLogic engine(std::make_unique<CSystemEngineClock>(), std::make_unique<CRuntimeRandom>(seed));
    engine.SetSeatRoles({SeatRole{true, 0}, SeatRole{true, 0}, SeatRole{true, 0}, SeatRole{true, 0}});
    engine.OnClientStart(qnp::CGameClientStart{});
    return engine.GetDeck();
}

// Whether deck shows every card a person was dealt where the person saw it.
bool ShowsTheDealOf(const std::vector<CardCode>& deck, const std::vector<uint8_t>& seen)
{
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != kHiddenCard && (i >= deck.size() || deck[i] != seen[i]))
            return false;
    return true;
}

// A recorded stand-in for the system's random source: every byte it hands
// the server is kept, so a test knows each seed the server could have taken.
class CRecordedBytes {
public:
    bool Fill(void* out, size_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_ServeUpTo && m_Served.size() + size > *m_ServeUpTo)
            return false;
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size; ++i) {
            // splitmix64, one byte of each word.
            uint64_t x = (m_State += 0x9E3779B97F4A7C15ull);
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
            bytes[i] = static_cast<uint8_t>(x ^ (x >> 31));
            m_Served.push_back(bytes[i]);
        }
        return true;
    }
    // Every 32-bit word of four bytes served in a row, in either byte order.
    std::set<uint32_t> Words() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::set<uint32_t> words;
        for (size_t i = 0; i + 4 <= m_Served.size(); ++i) {
            uint32_t little = 0;
            std::memcpy(&little, &m_Served[i], 4);
            words.insert(little);
            words.insert(__builtin_bswap32(little));
        }
        return words;
    }

    // From now on the source fails once it has served count more bytes
    // (nullopt: it never fails again).
    void FailAfter(std::optional<size_t> count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ServeUpTo = count ? std::optional<size_t>(m_Served.size() + *count) : std::nullopt;
    }

private:
    mutable std::mutex m_Mutex;
    std::optional<size_t> m_ServeUpTo;
    uint64_t m_State = 47;
    std::vector<uint8_t> m_Served;
};

// A server whose deals are drawn from source.
CServerOptions DrawnDealOptions(const std::shared_ptr<CRecordedBytes>& source)
{
    CServerOptions options = FlowServerOptions(60000);
    options.dealSeed = 0;
    options.dealRandomBytes = [source](void* out, size_t size) { return source->Fill(out, size); };
    return options;
}

std::vector<uint8_t> Decode(const std::string& text)
{
    std::vector<uint8_t> cards(text.size());
    DecodeCards(text, cards);
    std::sort(cards.begin(), cards.end());
    return cards;
}

}  // namespace

TEST(ServerHandFlow, EveryLaterHandIsLedByTheSeatThatRanOutFirstInTheHandBefore)
{
    CRunningServer server(FlowServerOptions(5));
    // At a room table the turn limits play a silent person's hands.
    CFlowPerson seated;
    seated.LogIn(server.LobbyPort());
    seated.Send(SitCommand(1, 2));
    ASSERT_TRUE(seated.Json("join_table").isObject());
    constexpr int HANDS = 4;
    for (int hand = 1; hand <= HANDS; ++hand) {
        seated.Send(StartMessage());
        ASSERT_TRUE(seated.WaitForPackage(qnp::PID_GAME_KAVREL_RESULT, hand)) << hand;
    }
    const std::vector<SeenHand> atTable = seated.Hands();
    ASSERT_EQ(atTable.size(), static_cast<size_t>(HANDS));
    for (size_t hand = 1; hand < atTable.size(); ++hand)
        EXPECT_EQ(atTable[hand].leader, FirstSeatOut(atTable[hand - 1])) << hand;

    // In a single game the person plays its own turns.
    CFlowPerson alone;
    alone.LogIn(server.LobbyPort());
    alone.Send(StartMessage());
    const auto deal = alone.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    PlayTurnsUntilTheResult(alone, 0, deal.firstSeat);
    ASSERT_EQ(alone.CountPackages(qnp::PID_GAME_KAVREL_RESULT), 1);
    alone.Send(StartMessage());
    ASSERT_TRUE(alone.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI, 2));
    const std::vector<SeenHand> single = alone.Hands();
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[1].leader, FirstSeatOut(single[0]));
}

TEST(ServerHandFlow, ASingleGamesPersonHasNoTurnLimitWhileTheComputersKeepTheirPace)
{
    CRunningServer server(FlowServerOptions(20));
    CFlowPerson alone;
    alone.LogIn(server.LobbyPort());
    alone.Send(StartMessage());
    const auto deal = alone.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    ASSERT_TRUE(PumpUntil([&] { return alone.Turn() == 0; }));
    // Thirty limits' time: the turn still waits for the person.
    PumpFor(std::chrono::milliseconds(600));
    EXPECT_EQ(alone.Turn(), 0);
    const std::vector<qnp::CPaiOutPai> plays = alone.Hands().back().plays;
    EXPECT_EQ(std::count_if(plays.begin(), plays.end(), [](const qnp::CPaiOutPai& play) { return play.seat == 0; }),
              0);
    // Its own plays then carry the hand to its end.
    PlayTurnsUntilTheResult(alone, 0, deal.firstSeat);
    EXPECT_EQ(alone.CountPackages(qnp::PID_GAME_KAVREL_RESULT), 1);
}

TEST(ServerHandFlow, AloneWithComputersAtARoomTableTheTimedFirstTurnGetsNoProps)
{
    // The props take the own clock's place on the client: they are a single
    // game's, whose own turn has no limit. At a room table the clock shows
    // and the limit plays the person's first turn.
    CRunningServer server(FlowServerOptions(20));
    CFlowPerson alone;
    alone.LogIn(server.LobbyPort());
    alone.Send(SitCommand(1, 0));
    ASSERT_TRUE(alone.Json("join_table").isObject());
    alone.Send(StartMessage());
    ASSERT_TRUE(alone.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    const Json::Value buttons = alone.Json("btn_show");
    EXPECT_FALSE(buttons["redeal"].asBool());
    EXPECT_FALSE(buttons["swappai"].asBool());
    EXPECT_TRUE(PumpUntil([&] {
        const std::vector<SeenHand> hands = alone.Hands();
        return !hands.empty() && std::any_of(hands.back().plays.begin(), hands.back().plays.end(),
                                             [](const qnp::CPaiOutPai& play) { return play.seat == 0; });
    }));
}

TEST(ServerHandFlow, ASingleGameOutlivesADropAndALostOneIsToldAtTheNextLogin)
{
    AddTestAccount("flow-solo", "pw");
    CServerOptions options = FlowServerOptions(60000);
    {
        CRunningServer server(options);
        std::vector<uint8_t> dealt;
        {
            CFlowPerson first("flow-solo");
            first.LogIn(server.LobbyPort());
            first.Send(StartMessage());
            ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
            ASSERT_TRUE(PumpUntil([&] { return first.Turn() == 0; }));
            dealt = OwnCards(first.Hands().back(), 0);
            std::sort(dealt.begin(), dealt.end());
            // Gone without a word, as a killed client goes.
        }
        CFlowPerson again("flow-solo");
        ASSERT_EQ(again.LogIn(server.LobbyPort()).flag, 1u);
        const Json::Value snapshot = again.Json("kavrel_continue");
        EXPECT_EQ(snapshot["tableidx"].asInt(), -1);
        EXPECT_TRUE(snapshot["play"].asBool());
        const Json::Value& own = OwnHandItem(snapshot);
        EXPECT_EQ(own["sit"].asInt(), 0);
        EXPECT_EQ(own["nextsit"].asInt(), 0);
        EXPECT_EQ(Decode(own["pai"].asString()), dealt);
        EXPECT_EQ(again.CountJson("tbai"), 3);
        EXPECT_EQ(again.CountJson("join_table"), 0);
        // Before its first play the seat may still use its props.
        const Json::Value buttons = again.Json("btn_show");
        EXPECT_TRUE(buttons["redeal"].asBool());
        EXPECT_TRUE(buttons["swappai"].asBool());
        // The hand goes on to its end.
        PlayTurnsUntilTheResult(again, 0, 0);
        EXPECT_EQ(again.CountPackages(qnp::PID_GAME_KAVREL_RESULT), 1);
        EXPECT_EQ(again.LostGameBoxes(), 0);

        // The next hand is under way when the server stops.
        again.Send(StartMessage());
        ASSERT_TRUE(again.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    }
    {
        // The restart is told as such, not as a broken connection.
        CRunningServer restarted(options);
        CFlowPerson back("flow-solo");
        EXPECT_EQ(back.LogIn(restarted.LobbyPort()).flag, 0u);
        qnp::CPopupMsgBox box;
        ASSERT_TRUE(PumpUntil([&] { return back.LostGameBoxes(&box) == 1; }));
        EXPECT_EQ(box.text, STOPPED_SINGLE_GAME);
        // It waits for the player: no time-out closes it.
        EXPECT_EQ(box.timeout, 0u);
        EXPECT_EQ(back.CountJson("kavrel_continue"), 0);
        // A second login of the account at once replaces that session
        // before its player answered: the one that stays is told.
        CFlowPerson stays("flow-solo");
        stays.LogIn(restarted.LobbyPort());
        ASSERT_TRUE(PumpUntil([&] { return stays.LostGameBoxes(&box) == 1; }));
        EXPECT_EQ(box.text, STOPPED_SINGLE_GAME);
        // A box that closed itself was not seen: the next login is told again.
        stays.AnswerLostGameBox(32000);
        PumpRounds(20);
        CFlowPerson unseen("flow-solo");
        unseen.LogIn(restarted.LobbyPort());
        ASSERT_TRUE(PumpUntil([&] { return unseen.LostGameBoxes(&box) == 1; }));
        // Answered with a button, it is told no more.
        unseen.AnswerLostGameBox();
        PumpRounds(20);
        CFlowPerson later("flow-solo");
        later.LogIn(restarted.LobbyPort());
        PumpRounds(100);
        EXPECT_EQ(later.LostGameBoxes(), 0);
    }
    // A hold that runs out is told as a broken connection.
    options.seatHoldMs = 100;
    CRunningServer server(options);
    {
        CFlowPerson first("flow-solo");
        first.LogIn(server.LobbyPort());
        first.Send(StartMessage());
        ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    }
    PumpFor(std::chrono::milliseconds(400));
    CFlowPerson late("flow-solo");
    EXPECT_EQ(late.LogIn(server.LobbyPort()).flag, 0u);
    qnp::CPopupMsgBox box;
    ASSERT_TRUE(PumpUntil([&] { return late.LostGameBoxes(&box) == 1; }));
    EXPECT_EQ(box.text, LOST_SINGLE_GAME);
    EXPECT_EQ(late.CountJson("kavrel_continue"), 0);
}

TEST(ServerHandFlow, NoTwoDealsAlikeAcrossSingleGamesAndReSatTables)
{
    CServerOptions options = FlowServerOptions(60000);
    options.dealSeed = 0;
    CRunningServer server(options);
    std::set<std::vector<uint8_t>> deals;
    size_t dealt = 0;
    const auto keep = [&](const SeenHand& hand) {
        deals.insert(hand.deal);
        ++dealt;
    };
    // Single games of four players, then one of them left and started again.
    std::array<CFlowPerson, 4> players;
    for (CFlowPerson& player : players) {
        player.LogIn(server.LobbyPort());
        player.Send(StartMessage());
        ASSERT_TRUE(player.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
        keep(player.Hands().back());
    }
    for (int again = 2; again <= 4; ++again) {
        players[0].Send(Command("leave_table"));
        players[0].Send(StartMessage());
        ASSERT_TRUE(players[0].WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI, again));
        keep(players[0].Hands().back());
    }
    // A room table whose hand was dropped when its only person left, sat at again.
    CFlowPerson sitter;
    sitter.LogIn(server.LobbyPort());
    for (int sitting = 1; sitting <= 3; ++sitting) {
        sitter.Send(SitCommand(2, 1));
        sitter.Send(StartMessage());
        ASSERT_TRUE(sitter.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI, sitting));
        keep(sitter.Hands().back());
        sitter.Send(Command("leave_table"));
        ASSERT_TRUE(sitter.Json("join_table", 2 * sitting - 1).isObject());
    }
    EXPECT_EQ(dealt, 10u);
    EXPECT_EQ(deals.size(), dealt);
}

// A person's own cards must not give away a seed and with it the other
// hands: no deal is the engine's seeded deal of any word the server drew
// from its random source.
TEST(ServerHandFlow, DealsAreDrawnFromTheRandomSourceAndFollowFromNoSeedItGave)
{
    auto source = std::make_shared<CRecordedBytes>();
    CRunningServer server(DrawnDealOptions(source));
    CFlowPerson alone;
    alone.LogIn(server.LobbyPort());
    constexpr int DEALS = 3;
    for (int deal = 1; deal <= DEALS; ++deal) {
        if (deal > 1)
            alone.Send(Command("leave_table"));
        alone.Send(StartMessage());
        ASSERT_TRUE(alone.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI, deal));
    }
    const std::vector<SeenHand> hands = alone.Hands();
    ASSERT_EQ(hands.size(), static_cast<size_t>(DEALS));
    const std::set<uint32_t> words = source->Words();
    ASSERT_FALSE(words.empty()) << "the deals took nothing from the random source";
    for (const SeenHand& hand : hands) {
        ASSERT_EQ(hand.deal.size(), 108u);
        EXPECT_EQ(std::count_if(hand.deal.begin(), hand.deal.end(), [](uint8_t card) { return card != kHiddenCard; }),
                  static_cast<long>(HAND_CARDS));
        for (uint32_t word : words)
            ASSERT_FALSE(ShowsTheDealOf(SeededDeck(word), hand.deal)) << "the deal of seed " << word;
    }
}

// A random source that fails partway through a deal deals nothing: the
// start is refused with a box at a room table and in a single game alike,
// the person is not ready any more, and once the source serves again the
// next start deals.
TEST(ServerHandFlow, ARandomSourceThatFailsDealsNoHandAndTheStartIsRefused)
{
    const char* const DEAL_FAILED = "服务器发牌失败，本局没有开始，请稍后再点开始。";
    auto source = std::make_shared<CRecordedBytes>();
    CRunningServer server(DrawnDealOptions(source));
    CFlowPerson person;
    const uint32_t uid = person.LogIn(server.LobbyPort()).uid;
    const auto refusals = [&person, DEAL_FAILED] {
        int count = 0;
        for (int i = 0; i < person.CountPackages(qnp::PID_POPUPMSGBOX); ++i) {
            qnp::CPopupMsgBox box;
            person.ReadPackage(qnp::PID_POPUPMSGBOX, box, i);
            count += box.text == DEAL_FAILED;
        }
        return count;
    };
    struct Case {
        const char* where;
        bool roomTable;
    };
    int refused = 0, dealt = 0;
    for (const Case& c : {Case{"a room table", true}, Case{"a single game", false}}) {
        SCOPED_TRACE(c.where);
        if (c.roomTable) {
            person.Send(SitCommand(2, 1));
            ASSERT_TRUE(person.Json("join_table").isObject());
        }
        // The seed and a few indices of the shuffle, then nothing.
        source->FailAfter(4 + 10 * 4);
        person.Send(StartMessage());
        ASSERT_TRUE(PumpUntil([&] { return refusals() == refused + 1; }));
        ++refused;
        EXPECT_EQ(person.CountPackages(qnp::PID_GAME_KAVREL_STARTPAI), dealt);
        if (c.roomTable) {
            // Ready, then told not ready again.
            Json::Value status;
            for (int i = 0; i < person.CountJson("user_table_status"); ++i)
                status = person.Json("user_table_status", i);
            EXPECT_EQ(status["uid"].asUInt(), uid);
            EXPECT_EQ(status["v"].asInt(), 0);
        }
        source->FailAfter(std::nullopt);
        person.Send(StartMessage());
        ASSERT_TRUE(person.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI, ++dealt));
        if (c.roomTable) {
            person.Send(Command("leave_table"));
            ASSERT_TRUE(person.Json("join_table", 1).isObject());
        }
    }
}

TEST(ServerHandFlow, ARejoinedTurnIsTimedAnewAndADropAtAHandsEndKeepsTheSeat)
{
    AddTestAccount("flow-back", "pw");
    {
        CRunningServer server(FlowServerOptions(2000));
        {
            CFlowPerson first("flow-back");
            first.LogIn(server.LobbyPort());
            first.Send(SitCommand(3, 1));
            ASSERT_TRUE(first.Json("join_table").isObject());
            first.Send(StartMessage());
            ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
            ASSERT_TRUE(PumpUntil([&] { return first.Turn() == 1; }));
            // Gone as its turn begins.
        }
        PumpFor(std::chrono::milliseconds(1300));
        CFlowPerson again("flow-back");
        EXPECT_EQ(again.LogIn(server.LobbyPort()).flag, 1u);
        EXPECT_EQ(OwnHandItem(again.Json("kavrel_continue"))["nextsit"].asInt(), 1);
        // The limit that ran when it dropped would end within 700 ms; its
        // client counts a whole one down from the snapshot, and so does the server.
        PumpFor(std::chrono::milliseconds(1200));
        EXPECT_EQ(again.CountPackages(qnp::PID_PAI_OUTPAI), 0);
    }
    CRunningServer server(FlowServerOptions(5));
    {
        CFlowPerson first("flow-back");
        first.LogIn(server.LobbyPort());
        first.Send(SitCommand(2, 2));
        ASSERT_TRUE(first.Json("join_table").isObject());
        first.Send(StartMessage());
        ASSERT_TRUE(first.WaitForPackage(qnp::PID_GAME_KAVREL_RESULT));
        // Gone the moment its hand ended.
    }
    CFlowPerson again("flow-back");
    EXPECT_EQ(again.LogIn(server.LobbyPort()).flag, 0u);
    PumpRounds(200);
    ASSERT_EQ(again.CountJson("join_table"), 1);
    const Json::Value joined = again.Json("join_table");
    EXPECT_EQ(joined["idx"].asInt(), 3) << "table 2, shown from 1";
    EXPECT_EQ(joined["sitidx"].asInt(), 2);
    EXPECT_FALSE(joined["play"].asBool());
}
