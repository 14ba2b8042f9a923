// The server's tables over loopback TLS with CClientSocket clients: the room
// listing and its updates, seating (a taken seat refused with a pop-up),
// leaving, the ready signs and the start with each person's own deal view, a
// refused play answered with the sender's true hand, the turn limit playing
// for a silent person through a whole hand, the results kept across a
// restart, and the single game of a session at no table.
#include <gtest/gtest.h>

#include <algorithm>

#include "table_play_support.h"
#include "lobby_test_client.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "rules/card_codes.h"
#include "server/account_store.h"
#include "server/saved_game_store.h"
#include "server/table_messages.h"
#include "server_fixture.h"

namespace {

// The card code that a deal view puts in each position hidden from its receiver; the tests only
// compare positions against it.
constexpr uint8_t FACE_DOWN = 55;

// Tables with computers that move at every tick and long turn limits.
CServerOptions TableServerOptions()
{
    CServerOptions options = TestServerOptions();
    // Three tables per room, so the opened listing below holds exactly three entries.
    options.tablesPerRoom = 3;
    options.computerMoveDelayTenths = 0;
    options.computerDealDelayTenths = 0;
    // No computer delays and a 2 ms tick, so the computers' turns pass almost at once and a whole
    // hand finishes within a test.
    options.tableTickMs = 2;
    options.dealSeed = 4242;
    return options;
}

// A lobby test client that keeps only the uid from ConnectAndLogIn; m_Login's account and
// password, or its guest flag, must be set before LogIn.
class CTablePlayer : public CLobbyTestClient {
public:
    uint32_t LogIn(uint16_t port)
    {
        return ConnectAndLogIn(port).uid;
    }
};

// Builds the sign a person sends to ready or start; the server does not read uid, and the tests
// send option 0 for a plain start and 1, 2 or 9 for the other cases.
qnp::CGameClientStart StartMessage(uint32_t uid, uint8_t option)
{
    qnp::CGameClientStart start;
    start.uid = uid;
    start.option = option;
    return start;
}

// Takes the cards by value and sorts the copy, so two hands can be compared whatever their order.
std::vector<uint8_t> Sorted(std::vector<uint8_t> cards)
{
    std::sort(cards.begin(), cards.end());
    return cards;
}

// The cards a person's deal view shows it: its own positions, face up.
std::vector<uint8_t> OwnCards(const qnp::CGameKavrelStartPai& deal, int seat)
{
    std::vector<uint8_t> cards;
    for (size_t i = static_cast<size_t>(seat); i < deal.cards.size(); i += 4)
        cards.push_back(deal.cards[i]);
    return cards;
}

}  // namespace

TEST(ServerTables, ListingSeatingATakenSeatAndLeaving)
{
    AddTestAccount("table-ann", "pw");
    CRunningServer server(TableServerOptions());
    CTablePlayer ann, guest;
    ann.m_Login.account = "table-ann";
    ann.m_Login.password = "pw";
    const uint32_t annUid = ann.LogIn(server.LobbyPort());
    guest.m_Login.guest = true;
    const uint32_t guestUid = guest.LogIn(server.LobbyPort());

    // Opening the room's listing sends a begin message and an end message; the index given to Json
    // counts the messages of that name from 0, so the end can be read first.
    Json::Value open = Command("roomopt");
    open["opt"] = "open";
    guest.Send(open);
    Json::Value end = guest.Json("roomtables", 1);
    Json::Value begin = guest.Json("roomtables", 0);
    EXPECT_EQ(begin["type"].asString(), "begin");
    ASSERT_EQ(begin["list"].size(), 3u);
    EXPECT_EQ(begin["list"][1]["id"].asInt(), 1);
    EXPECT_EQ(begin["list"][1]["text"].asString(), "2") << "shown from 1, as the rooms";
    EXPECT_EQ(end["type"].asString(), "end");

    // SitCommand(1, 0) is table id 1 at seat 0; the join reply numbers tables from 1, so its idx
    // is 2, matching the listing's text.
    ann.Send(SitCommand(1, 0));
    EXPECT_EQ(ann.Json("join_room")["idx"].asInt(), 1) << "the first room, as the room tab names it";
    Json::Value joined = ann.Json("join_table");
    EXPECT_EQ(joined["idx"].asInt(), 2);
    EXPECT_EQ(joined["name"].asString(), "牌桌 2");
    EXPECT_EQ(joined["sitidx"].asInt(), 0);
    Json::Value self = ann.Json("tbplayer");
    EXPECT_EQ(self["uid"].asUInt(), annUid);
    EXPECT_EQ(self["sit"].asInt(), 0);
    EXPECT_EQ(self["status"].asInt(), 1);
    EXPECT_EQ(self["tbstatus"].asInt(), 0);
    // Level 0's row: the partner's computer at ai_self 4, the adversaries' at ai_adversary 1.
    std::map<int, int> computers;
    // A computer is reported for each of the other three seats; keying them by seat makes the
    // check independent of their order.
    for (int i = 0; i < 3; ++i) {
        Json::Value computer = ann.Json("tbai", i);
        computers[computer["sit"].asInt()] = computer["ai"].asInt();
    }
    // Seat 2 faces seat 0 as its partner and gets ai 4; seats 1 and 3 are the adversaries and get
    // ai 1.
    EXPECT_EQ(computers, (std::map<int, int>{{1, 1}, {2, 4}, {3, 1}}));

    // The open listing hears of the table's change.
    Json::Value update = guest.Json("roomtables", 2);
    EXPECT_EQ(update["type"].asString(), "update");
    EXPECT_EQ(update["list"][0]["id"].asInt(), 1);
    EXPECT_EQ(update["list"][0]["uid"][0].asUInt(), annUid);
    EXPECT_EQ(update["list"][0]["sex"][0].asInt(), 1);
    EXPECT_EQ(update["list"][0]["sex"][1].asInt(), 2);

    // Seat 0 is ann's, so the guest gets a pop-up and no join_table.
    guest.Send(SitCommand(1, 0));
    qnp::CPopupMsgBox refused = guest.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX);
    EXPECT_FALSE(refused.text.empty());
    EXPECT_EQ(guest.CountJson("join_table"), 0);

    // Seat 2 is the partner seat, so the guest's arrival displaces that computer, which is
    // reported again with ai 0.
    guest.Send(SitCommand(1, 2));
    Json::Value arrival = ann.Json("tbplayer", 1);
    EXPECT_EQ(arrival["uid"].asUInt(), guestUid);
    EXPECT_EQ(arrival["sit"].asInt(), 2);
    Json::Value partnerSeat = ann.Json("tbai", 3);
    EXPECT_EQ(partnerSeat["sit"].asInt(), 2);
    EXPECT_EQ(partnerSeat["ai"].asInt(), 0);
    EXPECT_EQ(guest.Json("join_table")["sitidx"].asInt(), 2);
    // The guest's own entry is its second tbplayer message.
    EXPECT_EQ(guest.Json("tbplayer", 1)["uid"].asUInt(), guestUid);

    guest.Send(Command("leave_table"));
    // A second join_table with idx -1 tells the guest it is at no table.
    EXPECT_EQ(guest.Json("join_table", 1)["idx"].asInt(), -1);
    Json::Value departure = ann.Json("tbplayer", 2);
    EXPECT_EQ(departure["uid"].asUInt(), guestUid);
    EXPECT_EQ(departure["status"].asInt(), 0);
    // Once the seat is empty, the partner's computer comes back at seat 2 with ai 4, as before.
    Json::Value computerBack = ann.Json("tbai", 4);
    EXPECT_EQ(computerBack["sit"].asInt(), 2);
    EXPECT_EQ(computerBack["ai"].asInt(), 4);
}

TEST(ServerTables, ReadySignsThenEachPersonsDealAndARefusedPlayGetsTheTrueHand)
{
    AddTestAccount("table-bo", "pw");
    CRunningServer server(TableServerOptions());
    CTablePlayer bo, guest;
    bo.m_Login.account = "table-bo";
    bo.m_Login.password = "pw";
    const uint32_t boUid = bo.LogIn(server.LobbyPort());
    guest.m_Login.guest = true;
    const uint32_t guestUid = guest.LogIn(server.LobbyPort());
    bo.Send(SitCommand(0, 0));
    ASSERT_TRUE(bo.Json("join_table").isObject());
    guest.Send(SitCommand(0, 2));
    ASSERT_TRUE(guest.Json("join_table").isObject());

    // The uid a client writes is not read: the sign carries the sender's.
    bo.Send(StartMessage(999, 0));
    auto sign = guest.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START);
    EXPECT_EQ(sign.uid, boUid);
    EXPECT_EQ(sign.option, 0);
    // bo is marked ready, but the deal waits for the guest, so no deal view has been sent yet.
    EXPECT_EQ(bo.Json("user_table_status")["v"].asInt(), 1);
    EXPECT_EQ(bo.CountPackages(qnp::PID_GAME_KAVREL_STARTPAI), 0);

    guest.Send(StartMessage(guestUid, 0));
    // The relayed option is 2, although the guest sent 0; the guest sits at seat 2, as bo, whose
    // sign showed 0, sits at seat 0.
    auto guestSign = bo.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START, 1);
    EXPECT_EQ(guestSign.uid, guestUid);
    EXPECT_EQ(guestSign.option, 2);
    // The third sign, with uid 0, is the server's start for the table once both persons are ready;
    // the deals follow it.
    auto start = bo.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START, 2);
    EXPECT_EQ(start.uid, 0u);
    EXPECT_EQ(start.option, 0);

    auto boDeal = bo.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    auto guestDeal = guest.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    // Each person sees only its own seat's positions face up: bo at seat 0 sees i % 4 == 0, the
    // guest at seat 2 sees i % 4 == 2.
    for (size_t i = 0; i < qnp::CGameKavrelStartPai::CARD_COUNT; ++i) {
        EXPECT_EQ(boDeal.cards[i] == FACE_DOWN, i % 4 != 0) << i;
        EXPECT_EQ(guestDeal.cards[i] == FACE_DOWN, i % 4 != 2) << i;
    }

    // A card bo does not hold: refused, and bo alone learns its true hand.
    const std::vector<uint8_t> hand = OwnCards(boDeal, 0);
    // Searches for the lowest card code from 1 that is not in bo's hand; if the hand holds 1 and 2
    // but not 3, missing ends at 3.
    uint8_t missing = 1;
    while (std::count(hand.begin(), hand.end(), missing) > 0)
        ++missing;
    qnp::CPaiOutPai play;
    play.seat = 0;
    play.nextSeat = -1;
    play.count = 1;
    play.cards[0] = missing;
    bo.Send(play);
    // The refusal goes back to the sender with kind 1 and the sender's whole hand: 27 cards, equal
    // as a set to the positions its deal showed face up.
    auto refusal = bo.Read<qnp::CPaiSendPai>(qnp::PID_PAI_SENDPAI);
    EXPECT_EQ(refusal.kind, 1);
    EXPECT_EQ(refusal.seat, 0);
    EXPECT_GE(refusal.turnSeat, 0);
    EXPECT_LE(refusal.turnSeat, 3);
    ASSERT_EQ(refusal.count, 27);
    EXPECT_EQ(Sorted(std::vector<uint8_t>(refusal.cards.begin(), refusal.cards.begin() + 27)), Sorted(hand));
    // Gives the server 50 rounds so that a wrongly sent refusal or relay would have time to arrive
    // before the checks below.
    PumpRounds(50);
    EXPECT_EQ(guest.CountPackages(qnp::PID_PAI_SENDPAI), 0);
    // No play relayed to the table may be the refused single card from seat 0.
    for (int i = 0; i < bo.CountPackages(qnp::PID_PAI_OUTPAI); ++i) {
        qnp::CPaiOutPai relayed;
        ASSERT_TRUE(bo.ReadPackage(qnp::PID_PAI_OUTPAI, relayed, i));
        EXPECT_FALSE(relayed.seat == 0 && relayed.count == 1 && relayed.cards[0] == missing);
    }
}

TEST(ServerTables, TurnLimitsPlayASilentPersonsHandToItsEndAndTheResultOutlivesARestart)
{
    const uint32_t uid = AddTestAccount("table-cy", "pw");
    CServerOptions options = TableServerOptions();
    // With every turn limit at 20 ms, each of cy's turns runs out at once, and the server plays
    // them.
    options.turnTimeFirstMs = 20;
    options.turnTimeMs = 20;
    options.turnTimeShortMs = 20;
    qnp::CGameKavrelResult result;
    {
        CRunningServer server(options);
        CTablePlayer cy;
        cy.m_Login.account = "table-cy";
        cy.m_Login.password = "pw";
        ASSERT_EQ(cy.LogIn(server.LobbyPort()), uid);
        Json::Value limits = cy.Json("outpai_time");
        // The turn limits are sent at login, and these are the keys the test requires in them.
        for (const char* key : {"timefirst", "time", "max", "timemax", "energy2jf_max_dw"})
            EXPECT_TRUE(limits.isMember(key)) << key;
        cy.Send(SitCommand(2, 1));
        ASSERT_TRUE(cy.Json("join_table").isObject());
        cy.Send(StartMessage(uid, 0));

        // cy never plays: each of its turns runs out and the server plays for it.
        result = cy.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT);
        int ownPlays = 0;
        for (int i = 0; i < cy.CountPackages(qnp::PID_PAI_OUTPAI); ++i) {
            qnp::CPaiOutPai relayed;
            ASSERT_TRUE(cy.ReadPackage(qnp::PID_PAI_OUTPAI, relayed, i));
            // Counts the relayed plays from cy's seat 1 that held cards; at least one must exist
            // for the server to have played for it.
            ownPlays += relayed.seat == 1 && relayed.count > 0;
        }
        EXPECT_GT(ownPlays, 0);
        EXPECT_LE(result.won, 1);
        Json::Value update = cy.Json("tbplayerupd");
        EXPECT_EQ(update["uid"].asUInt(), uid);
        EXPECT_EQ(update["jf"].asInt64(), result.seatValue[0]);
        // The hand counts once, as exactly one of a win, a loss or a draw.
        EXPECT_EQ(update["win"].asInt() + update["lose"].asInt() + update["draw"].asInt(), 1);
        // The lobby hears of the new game data (the first 13053 was the login's).
        auto lobby = cy.Read<qnp::CGameUserDataV2>(qnp::PID_GAME_USERDATA_V2, 1);
        EXPECT_EQ(lobby.uid, uid);
        EXPECT_EQ(lobby.refresh, 1);
    }

    CRunningServer restarted(options);
    CTablePlayer again;
    again.m_Login.account = "table-cy";
    again.m_Login.password = "pw";
    ASSERT_EQ(again.LogIn(restarted.LobbyPort()), uid);
    again.Send(SitCommand(0, 3));
    Json::Value self = again.Json("tbplayer");
    EXPECT_EQ(self["jf"].asInt64(), result.seatValue[0]);
    EXPECT_EQ(self["dw"].asInt64(), result.seatValue[1]);
    // A win is recorded only when the result says won and its resultKind is not 0.
    EXPECT_EQ(self["win"].asInt(), result.won == 1 && result.resultKind != 0 ? 1 : 0);
    EXPECT_EQ(self["win"].asInt() + self["lose"].asInt() + self["draw"].asInt(), 1);

    CSavedGameStore saved;
    std::string error;
    // Reads the saved games from the same database file the servers used, after both have been
    // started.
    ASSERT_TRUE(saved.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    std::vector<SavedGameEntry> games = saved.ListFor(uid, 10);
    ASSERT_EQ(games.size(), 1u);
    // The single saved game records cy's seat 1 and flags that seat as a computer seat.
    EXPECT_EQ(games[0].seat, 1);
    EXPECT_TRUE(games[0].computerSeat);
}

TEST(ServerTables, SessionAtNoTableStartsASingleGameAndARefusedStartGetsThePopup)
{
    CRunningServer server(TableServerOptions());
    CTablePlayer solo;
    solo.m_Login.guest = true;
    const uint32_t uid = solo.LogIn(server.LobbyPort());

    // Resigning without a running challenge is refused and starts nothing.
    solo.Send(StartMessage(uid, 9));
    qnp::CPopupMsgBox box = solo.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX);
    EXPECT_FALSE(box.text.empty());
    PumpRounds(50);
    EXPECT_EQ(solo.CountPackages(qnp::PID_GAME_KAVREL_STARTPAI), 0);

    // At no table, option 0 starts a single game at once; the server's start sign uses uid 0, as
    // at a table.
    solo.Send(StartMessage(uid, 0));
    auto start = solo.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START);
    EXPECT_EQ(start.uid, 0u);
    EXPECT_EQ(start.option, 0);
    auto deal = solo.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    // 81 positions are face down, which is 108 less the 27 of the person's own seat, and three
    // computers are announced without any join_table.
    EXPECT_EQ(std::count(deal.cards.begin(), deal.cards.end(), FACE_DOWN), 81);
    EXPECT_EQ(solo.CountJson("tbai"), 3);
    EXPECT_EQ(solo.CountJson("join_table"), 0);
}

TEST(ServerTables, APersonsPlayIsRelayedAsSentAndALeaversSeatIsPlayedToTheHandsEnd)
{
    const uint32_t boUid = AddTestAccount("table-di", "pw");
    CRunningServer server(TableServerOptions());
    CTablePlayer bo;
    bo.m_Login.account = "table-di";
    bo.m_Login.password = "pw";
    ASSERT_EQ(bo.LogIn(server.LobbyPort()), boUid);
    uint32_t guestUid = 0;
    {
        CTablePlayer guest;
        guest.m_Login.guest = true;
        guestUid = guest.LogIn(server.LobbyPort());
        // bo and the guest sit at seats 1 and 3 of table 1, which face each other as partners.
        bo.Send(SitCommand(1, 1));
        guest.Send(SitCommand(1, 3));
        ASSERT_TRUE(guest.Json("join_table").isObject());
        bo.Send(StartMessage(boUid, 0));
        guest.Send(StartMessage(guestUid, 0));
        ASSERT_TRUE(guest.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
        // Closing the guest's socket after the deal reached it leaves the hand running with that
        // seat empty.
        guest.m_Socket.Close(false);
    }
    // The guest's connection is gone: the table hears it left.
    Json::Value departure = bo.Json("tbplayer", 2);
    EXPECT_EQ(departure["uid"].asUInt(), guestUid);
    EXPECT_EQ(departure["status"].asInt(), 0);

    auto deal = bo.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    // Plays bo's seat 1 turns from the deal's first seat until the result, and returns bo's own
    // plays for the check below.
    std::vector<qnp::CPaiOutPai> leads = PlayTurnsUntilTheResult(bo, 1, deal.firstSeat);
    ASSERT_EQ(bo.CountPackages(qnp::PID_GAME_KAVREL_RESULT), 1);
    ASSERT_FALSE(leads.empty());

    std::vector<qnp::CPaiOutPai> relayed(static_cast<size_t>(bo.CountPackages(qnp::PID_PAI_OUTPAI)));
    for (size_t i = 0; i < relayed.size(); ++i)
        ASSERT_TRUE(bo.ReadPackage(qnp::PID_PAI_OUTPAI, relayed[i], static_cast<int>(i)));
    for (const qnp::CPaiOutPai& lead : leads) {
        // A relayed play matches a lead if it has the same seat and count and the same cards in
        // the same order, up to count.
        auto same = [&](const qnp::CPaiOutPai& play) {
            return play.seat == lead.seat && play.count == lead.count &&
                   std::equal(lead.cards.begin(), lead.cards.begin() + lead.count, play.cards.begin());
        };
        EXPECT_TRUE(std::any_of(relayed.begin(), relayed.end(), same)) << int{lead.count};
    }
    // The computer at the leaver's seat played after it left, to the end.
    EXPECT_TRUE(std::any_of(relayed.begin(), relayed.end(),
                            [](const qnp::CPaiOutPai& play) { return play.seat == 3 && play.count > 0; }));
    // The last relayed play has nextSeat -1, which ends the hand.
    EXPECT_EQ(relayed.back().nextSeat, -1);
}

TEST(ServerTables, AChallengeIsCheckedAndPaidBeforeItsDeal)
{
    const uint32_t uid = AddTestAccount("table-ed", "pw");
    {
        // Level 0: a challenge needs 5 points and costs 1 point or 100 energy.
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
        ASSERT_TRUE(store.SetGameDataItems({{uid, "jf", 5}, {uid, "en", 50}}));
    }
    CRunningServer server(TableServerOptions());
    CTablePlayer ed;
    ed.m_Login.account = "table-ed";
    ed.m_Login.password = "pw";
    ASSERT_EQ(ed.LogIn(server.LobbyPort()), uid);

    // Option 2 is refused with a pop-up; option 1 is then accepted and echoed in the server's
    // start sign.
    ed.Send(StartMessage(uid, 2));
    EXPECT_FALSE(ed.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text.empty());
    ed.Send(StartMessage(uid, 1));
    auto start = ed.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START);
    EXPECT_EQ(start.uid, 0u);
    EXPECT_EQ(start.option, 1);
    ASSERT_TRUE(ed.WaitForPackage(qnp::PID_GAME_KAVREL_STARTPAI));
    // Only the first refusal's pop-up was sent.
    EXPECT_EQ(ed.CountPackages(qnp::PID_POPUPMSGBOX), 1);

    CAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    CGameDataItems items = CGameDataItems::FromText(store.GameDataText(uid));
    // One point is taken from jf's 5 and en stays at 50; these are the stored values after the
    // deal began.
    EXPECT_EQ(items.Get("jf"), 4);
    EXPECT_EQ(items.Get("cs"), 5);
    EXPECT_EQ(items.Get("ca"), 5);
    EXPECT_EQ(items.Get("en"), 50);
}
