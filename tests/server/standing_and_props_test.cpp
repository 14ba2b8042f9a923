// Standing, props, the placement match and the analysis on a running
// server over loopback TLS: what a player is told after its login, the
// answers to its requests, props refused and used, a purchase, a placement
// match to its end, and the analysis on and off the own turn.
#include <gtest/gtest.h>

#include <algorithm>

#include "table_play_support.h"
#include "lobby_test_client.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "rules/card_text.h"
#include "server/player_values.h"
#include "server/table_messages.h"
#include "server_fixture.h"
#include "util/files.h"

namespace {

constexpr uint8_t PLACEMENT_STATUS = 20;

// Server options shared by these tests. Move and deal delays of zero let computer seats answer at
// once, and the 2 ms tick keeps waits short. Deal seed 777 makes the deals repeat from run to run.
// The settings file from the source tree supplies what the tests expect: four market entries, two
// tasks and a three-round placement match.
CServerOptions StandingServerOptions()
{
    // Starts from the common test options, so only the fields below differ from the other server
    // tests.
    CServerOptions options = TestServerOptions();
    options.tablesPerRoom = 2;
    options.computerMoveDelayTenths = 0;
    options.computerDealDelayTenths = 0;
    options.tableTickMs = 2;
    options.dealSeed = 777;
    options.gameSettingsFile = std::string(TESSORAN_SOURCE_DIR) + "/assets/server-settings/gamesettings.json";
    return options;
}

// The store of the shared data folder, as the server opens it.
CPlayerValues& Values()
{
    // Opened once per test process, on the first call only; later calls reuse the same store, and
    // a failed open makes every later call fail its EXPECT again.
    static CPlayerValues values;
    static bool opened = [] {
        std::string error;
        CAccountStore accounts;  // makes the account tables first
        // The && stops at a failed account open, so the values store is never opened on a file
        // whose tables were not made.
        return accounts.Open(TestDataFolder() + "/accounts.sqlite", error) &&
               values.Open(TestDataFolder() + "/accounts.sqlite", error);
    }();
    EXPECT_TRUE(opened);
    return values;
}

// Opens a fresh account store for each call and writes one game data item. An ASSERT failing here
// returns from this helper only, and the calling test goes on.
void SetItem(uint32_t uid, const std::string& code, int64_t value)
{
    CAccountStore accounts;
    std::string error;
    ASSERT_TRUE(accounts.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    ASSERT_TRUE(accounts.SetGameData(uid, code, value));
}

class CPlayer : public CLobbyTestClient {
public:
    // The next command of proto (one more than now), waited for.
    Json::Value Next(const std::string& proto) { return Json(proto, CountJson(proto)); }
    // Sends a client start for uid 0. Option 0 is the plain start; PLACEMENT_STATUS asks for the
    // placement match, and the paid test uses 31.
    void Start(uint8_t option)
    {
        qnp::CGameClientStart start;
        start.uid = 0;
        start.option = option;
        Send(start);
    }
    Json::Value UseProp(const std::string& func, const std::string& data = {})
    {
        // Counted before sending, so the result read below is the answer to this request and not
        // an earlier one.
        const int before = CountJson("daoju_result");
        Json::Value command = Command("daoju");
        command["func"] = func;
        if (!data.empty())
            command["data"] = data;
        Send(command);
        // Waits for a prop count received after the request; the tests expect one to follow every
        // use, whether it is refused or taken.
        Json(std::string("daoju_count"), CountJson("daoju_count"));
        // Returns the first result received after the count taken above. For example, with 2
        // results already in, this returns the one at index 2.
        return Json("daoju_result", before);
    }
    // Returns the analysis text. The tests read "!" as "not cy's turn or at no table", "-" as a
    // pass, and anything else as one card character per card to play.
    std::string Analyse()
    {
        // Counted before sending, so the text returned belongs to this request.
        const int before = CountJson("resp_pai_analyse");
        Json::Value command = Command("req_pai_analyse");
        command["ai"] = 11;
        Send(command);
        return Json("resp_pai_analyse", before)["data"].asString();
    }
    // Builds a bare object holding only the proto key; callers add the request's own fields.
    static Json::Value Command(const char* proto)
    {
        Json::Value command(Json::objectValue);
        command["proto"] = proto;
        return command;
    }
};

// The honour list asked for and answered: the server serves the player,
// and has handled everything it sent before.
void ExpectServed(CPlayer& player)
{
    // Read before sending, so the wait below is for the answer to this request. Because answers
    // come in order, its arrival shows that earlier messages were handled first.
    const int answered = player.CountJson("userhonor");
    Json::Value ask = CPlayer::Command("reqhonorlist");
    ask["uid"] = 1;
    player.Send(ask);
    EXPECT_TRUE(player.Json("userhonor", answered).isObject());
}

// A usage report of one counter, as the client sends it.
Json::Value UsageReportOf(const char* name, int count)
{
    // The report carries a list with one entry: n is the counter's name and v is its count.
    Json::Value entry(Json::objectValue);
    entry["n"] = name;
    entry["v"] = count;
    Json::Value report = CPlayer::Command("analyze");
    report["list"].append(entry);
    return report;
}

// The stored total of the counter name once it has reached at least
// count, or after the hang guard.
int64_t StoredUsageReaching(uint32_t uid, const std::string& name, int64_t count)
{
    // Yields 0 while the name is not yet stored, so the wait can start before the first write.
    auto total = [&] {
        const auto totals = Values().UsageTotals(uid);
        const auto found = totals.find(name);
        return found == totals.end() ? 0 : found->second;
    };
    // The result of the wait is ignored on purpose: after the guard, the total is still returned,
    // so the caller's EXPECT shows the value actually stored.
    PumpUntil([&] { return total() >= count; });
    return total();
}

// Takes the cards at indices 0, 4, 8 and so on, which the tests treat as seat 0's hand; 12 dealt
// codes would give 3 cards.
std::vector<CardCode> OwnDealt(const qnp::CGameKavrelStartPai& deal)
{
    std::vector<CardCode> cards;
    for (size_t i = 0; i < deal.cards.size(); i += 4)
        cards.push_back(deal.cards[i]);
    return cards;
}

TEST(ServerStanding, AfterTheLoginAPlayerIsToldItsStandingTheMarketItsTasksAndThePlacementOffer)
{
    const uint32_t uid = AddTestAccount("st-ann", "pw");
    ASSERT_TRUE(Values().AddHonour(uid, "2026-03-01 12:00:00", "首届冠军"));
    ASSERT_TRUE(Values().AddHonour(uid, "2026-04-01", "第二名"));
    ASSERT_TRUE(Values().SetSetting("energyunit", "分"));
    ASSERT_TRUE(Values().AddProps(uid, "redeal_gift", 2));
    CServerOptions options = StandingServerOptions();
    options.usageReport = true;
    CRunningServer server(options);
    CPlayer ann;
    ASSERT_EQ(ann.LogInAs(server.LobbyPort(), "st-ann"), uid);

    // A fresh account starts with a ranking and a level of 0.
    EXPECT_EQ(ann.Json("ranking")["value"].asUInt(), 0u);
    EXPECT_EQ(ann.Json("bestrecord")["dw"].asInt(), 0);
    EXPECT_TRUE(ann.Json("referrer").isMember("scoremonth"));
    const Json::Value alts = ann.Json("alts");
    EXPECT_EQ(alts["energyname"].asString(), "内力");
    EXPECT_EQ(alts["energyunit"].asString(), "分") << "a stored setting";
    EXPECT_EQ(alts["playtype"].asInt(), 1);
    // Look-on as the client starts: at the rooms' tables with the cards, at invited tables without.
    EXPECT_EQ(alts["ll"].asInt(), 2);
    EXPECT_EQ(alts["tl"].asInt(), 1);
    EXPECT_EQ(ann.Json("alt")["v"].asInt(), 0);
    const Json::Value market = ann.Json("energymarket");
    // Four entries, as listed in the settings file that StandingServerOptions names.
    ASSERT_EQ(market["list"].size(), 4u);
    EXPECT_EQ(market["list"][0]["link"].asString(), "qnclose:buy_redeal_5");
    EXPECT_FALSE(market["list"][0].isMember("prop")) << "the server's own keys stay with it";
    const Json::Value tasks = ann.Json("todaytask");
    ASSERT_EQ(tasks["list"].size(), 2u);
    EXPECT_EQ(tasks["list"][0]["value"].asInt(), 0);
    EXPECT_TRUE(ann.Json("singlematch").isObject());
    EXPECT_EQ(ann.Json("analyzeset")["set"].asInt(), 1);
    const Json::Value placement = ann.Json("dingduansai_info");
    EXPECT_EQ(placement["statusid"].asInt(), PLACEMENT_STATUS);
    EXPECT_EQ(placement["roundcount"].asInt(), 3);
    EXPECT_EQ(placement["scoredw"].asString(), "0:0,5:1,10:2,20:3,30:4");
    // The two gift props added before the login are counted here.
    EXPECT_EQ(ann.Json("daoju_count")["redeal_gift"].asInt(), 2);

    // Answers: an unknown player's details give nothing, the next request is answered.
    Json::Value details = CPlayer::Command("req_user_details");
    // An unknown uid. The honour request sent after it is answered, which shows that the details
    // request was handled without any reply.
    details["destuid"] = 999999;
    ann.Send(details);
    Json::Value honours = CPlayer::Command("reqhonorlist");
    honours["uid"] = uid;
    ann.Send(honours);
    const Json::Value list = ann.Json("userhonor");
    EXPECT_EQ(ann.CountJson("resp_user_details"), 0);
    EXPECT_EQ(list["uid"].asUInt(), uid);
    ASSERT_EQ(list["list"].size(), 2u);
    EXPECT_EQ(list["list"][0]["memo"].asString(), "首届冠军");
    details["destuid"] = uid;
    ann.Send(details);
    const Json::Value own = ann.Json("resp_user_details");
    EXPECT_EQ(own["username"].asString(), "st-ann");
    // rfind at position 0 tests whether the text starts with the given prefix.
    EXPECT_EQ(own["gamedata"].asString().rfind("dw0jf0", 0), 0u);
    EXPECT_EQ(own["tpc"].asInt(), 0);

    // Settings: values out of range are dropped, good ones stored and echoed.
    const struct {
        const char* name;
        Json::Value v, ll, tl;
        bool stored;
    } cases[] = {
        {"adversary level too high", 4, 0, 0, false},
        {"look-on as text", 1, "1", 0, false},
        {"negative", 1, 0, -1, false},
        {"good", 2, 1, 2, true},
    };
    // For example, a rejected row leaves the alts count at before, and the good row raises it by
    // one.
    for (const auto& c : cases) {
        const int before = ann.CountJson("alts");
        Json::Value settings = CPlayer::Command("alts");
        settings["v"] = c.v;
        settings["ll"] = c.ll;
        settings["tl"] = c.tl;
        ann.Send(settings);
        // The wait on this answer makes sure the settings were handled before the alts count is
        // checked.
        ann.Send(honours);  // answered after the settings, whatever they did
        ann.Json("userhonor", ann.CountJson("userhonor"));
        ASSERT_EQ(ann.CountJson("alts"), before + (c.stored ? 1 : 0)) << c.name;
    }
    // The last echo is the answer to the good row.
    const Json::Value echoed = ann.Json("alts", ann.CountJson("alts") - 1);
    EXPECT_EQ(echoed["v"].asInt(), 2);
    EXPECT_EQ(echoed["tl"].asInt(), 2);
    // The look-on value ll of 1 was stored in the player's settings.
    EXPECT_EQ(Values().Alts(uid).lobbyLook, 1);

    // The usage report asked for is stored.
    Json::Value report = CPlayer::Command("analyze");
    // Made an array first, so that the entries append in order.
    report["list"] = Json::Value(Json::arrayValue);
    Json::Value entry(Json::objectValue);
    entry["n"] = "dlg_help";
    entry["v"] = 3;
    report["list"].append(entry);
    entry["n"] = Json::Value(5);  // not a name: skipped
    report["list"].append(entry);
    ann.Send(report);
    // Reports are written together a moment later.
    ASSERT_TRUE(PumpUntil([&] { return !Values().UsageTotals(uid).empty(); }));
    const auto totals = Values().UsageTotals(uid);
    ASSERT_EQ(totals.size(), 1u);
    // Only the named entry was summed; the entry whose name was the number 5 left nothing behind.
    EXPECT_EQ(totals.at("dlg_help"), 3);
}

TEST(ServerStanding, UsageReportsAreTakenOnlyWhenAskedForAtMostOnePerHand)
{
    const uint32_t uid = AddTestAccount("st-uma", "pw");
    AddTestAccount("st-wes", "pw");
    CServerOptions options = StandingServerOptions();
    options.usageReport = true;
    CRunningServer server(options);
    CPlayer uma, wes;
    ASSERT_EQ(uma.LogInAs(server.LobbyPort(), "st-uma"), uid);
    ASSERT_NE(wes.LogInAs(server.LobbyPort(), "st-wes"), 0u);
    // A set value of 1 at the login means a report is asked for.
    EXPECT_EQ(uma.Json("analyzeset")["set"].asInt(), 1);

    // Asked once at the login: the first report is taken, a flood behind it
    // is dropped, and another player is served meanwhile.
    uma.Send(UsageReportOf("pai_click", 1));
    // Only the first report after an ask is taken, so these 500 reports must leave the stored
    // total unchanged.
    for (int i = 0; i < 500; ++i)
        uma.Send(UsageReportOf("pai_click", 10));
    ExpectServed(wes);
    ExpectServed(uma);
    // The total stays at 1. Had any of the flooded reports been taken, it would have reached 11 or
    // more.
    EXPECT_EQ(StoredUsageReaching(uid, "pai_click", 1), 1);

    // A hand played to its end asks once more.
    uma.Start(0);
    PlayTurnsUntilTheResult(uma, 0, uma.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI).firstSeat);
    EXPECT_EQ(uma.Json("analyzeset", 1)["set"].asInt(), 1);
    uma.Send(UsageReportOf("pai_click", 100));
    uma.Send(UsageReportOf("pai_click", 1000));
    ExpectServed(wes);
    ExpectServed(uma);
    // 1 + 100 = 101. If the report of 1000 had also been taken, the total would be 1101.
    EXPECT_EQ(StoredUsageReaching(uid, "pai_click", 101), 101);
    // Exactly two asks: one at the login and one after the hand.
    EXPECT_EQ(uma.CountJson("analyzeset"), 2);
}

TEST(ServerProps, APurchaseSpendsEnergyOnTheServerAndTellsTheNewBalances)
{
    const uint32_t uid = AddTestAccount("st-bo", "pw");
    // An energy of 700 is set before the login, so the login tells it.
    SetItem(uid, "en", 700);
    CRunningServer server(StandingServerOptions());
    CPlayer bo;
    ASSERT_EQ(bo.LogInAs(server.LobbyPort(), "st-bo"), uid);
    // Waited for so the count check below sees the whole greeting.
    bo.Json("dingduansai_info");  // the greeting's end
    EXPECT_EQ(bo.CountJson("daoju_count"), 0) << "no props, no counts";
    const int dataBefore = bo.CountPackages(qnp::PID_GAME_USERDATA_V2);

    Json::Value buy = CPlayer::Command("energy_buy");
    // An unknown link is sent first. The single prop count that follows (checked at the end of
    // this block) shows that it bought nothing.
    buy["link"] = "qnclose:no_such_item";
    bo.Send(buy);
    buy["link"] = "qnclose:buy_redeal_5";
    bo.Send(buy);
    const Json::Value counts = bo.Json("daoju_count");
    EXPECT_EQ(counts["redeal_buy"].asInt(), 5);
    // The new balance comes in a fresh user data package, the first one after dataBefore.
    ASSERT_TRUE(bo.WaitForPackage(qnp::PID_GAME_USERDATA_V2, dataBefore + 1));
    qnp::CGameUserDataV2 data;
    ASSERT_TRUE(bo.ReadPackage(qnp::PID_GAME_USERDATA_V2, data, dataBefore));
    EXPECT_EQ(data.uid, uid);
    EXPECT_EQ(data.refresh, 1);
    // 700 - 200 = 500 was spent on the five redeal props.
    EXPECT_EQ(CGameDataItems::FromText(data.jsonText).Get("en"), 200);
    EXPECT_EQ(bo.CountJson("daoju_count"), 1) << "the unknown link bought nothing";

    // 200 left: the second one is refused with a box and changes nothing.
    bo.Send(buy);
    const auto box = bo.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX);
    EXPECT_NE(box.text.find("不足"), std::string::npos);
    // Both the energy and the props stay as they were after the refusal.
    EXPECT_EQ(Values().GameDataItem(uid, "en"), 200);
    EXPECT_EQ(Values().PropCounts(uid)["redeal_buy"], 5);
}

TEST(ServerProps, PropsAreRefusedAtATableWithPeopleWithNoCountLeftAndAfterTheFirstPlay)
{
    const uint32_t cyUid = AddTestAccount("st-cy", "pw");
    const uint32_t duUid = AddTestAccount("st-du", "pw");
    ASSERT_TRUE(Values().AddProps(cyUid, "redeal_buy", 1));
    CServerOptions options = StandingServerOptions();
    CRunningServer server(options);
    CPlayer cy, du;
    ASSERT_EQ(cy.LogInAs(server.LobbyPort(), "st-cy"), cyUid);
    ASSERT_EQ(du.LogInAs(server.LobbyPort(), "st-du"), duUid);
    EXPECT_EQ(cy.Analyse(), "!") << "at no table";

    // Two people, partners, at a table of the room: refused although cy has a prop.
    Json::Value sit = CPlayer::Command("sitclk");
    // Table 1 of the room; seats 0 and 2 are the partners here.
    sit["id"] = 1;
    sit["sit"] = 0;
    cy.Send(sit);
    cy.Json("join_table");
    sit["sit"] = 2;
    du.Send(sit);
    du.Json("join_table");
    // Partners are told of each other as they meet, before the hand.
    const Json::Value partner = cy.Json("partner_base_info");
    EXPECT_EQ(partner["username"].asString(), "st-du");
    EXPECT_EQ(partner["win"].asInt(), 0);
    EXPECT_EQ(du.Json("partner_base_info")["username"].asString(), "st-cy");
    cy.Start(0);
    du.Start(0);
    cy.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    const Json::Value buttons = cy.Json("btn_show");
    // The redeal button is hidden at a table with two people.
    EXPECT_FALSE(buttons["redeal"].asBool());
    const Json::Value atTable = cy.UseProp("redeal");
    EXPECT_EQ(atTable["flag"].asString(), "fail");
    EXPECT_EQ(cy.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX).text, atTable["msg"].asString())
        << "a box says why";
    // The refused use left the prop count at 1.
    EXPECT_EQ(Values().PropCounts(cyUid)["redeal_buy"], 1);
    // The deal does not tell them again: the box it fills would cover the hand.
    EXPECT_EQ(cy.CountJson("partner_base_info"), 1);
    EXPECT_EQ(du.CountJson("partner_base_info"), 1);
    cy.Send(CPlayer::Command("leave_table"));
    du.Send(CPlayer::Command("leave_table"));
    // Waits for cy's second join_table message, which comes after it leaves.
    cy.Json("join_table", 1);

    // Alone with three computers: the redeal drops the hand and the next start deals anew.
    cy.Start(0);
    // Index 1: the first deal of this single table, after the one at the shared table.
    cy.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, 1);
    EXPECT_TRUE(cy.Json("btn_show", 1)["redeal"].asBool());
    const Json::Value used = cy.UseProp("redeal");
    EXPECT_EQ(used["flag"].asString(), "ok");
    EXPECT_EQ(used["func"].asString(), "redeal");
    // The redeal used up the only prop cy had bought.
    EXPECT_EQ(Values().PropCounts(cyUid)["redeal_buy"], 0);
    EXPECT_EQ(cy.UseProp("redeal")["flag"].asString(), "fail") << "no count left";
    EXPECT_EQ(cy.UseProp("swappai", "A")["flag"].asString(), "fail") << "never had one";
    cy.Start(0);
    // Index 1 is the hand that was dropped, and index 2 is the hand dealt by the new start.
    const auto dropped = cy.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, 1);
    const auto deal = cy.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, 2);
    EXPECT_NE(OwnDealt(deal), OwnDealt(dropped)) << "a new deal";
    EXPECT_EQ(cy.CountPackages(qnp::PID_GAME_KAVREL_RESULT), 0) << "the dropped hand was not scored";

    // After cy's first play (the analysis chooses it) a prop is refused. The
    // computers play first when they lead.
    ASSERT_TRUE(Values().AddProps(cyUid, "redeal_gift", 1));
    // Plays of earlier hands (the computers at the table with du) are still
    // in the received list: only those after the third deal count.
    auto ownTurn = [&] {
        // Counts deals and plays in the order they arrived, so only plays after the third deal
        // count as plays of this hand.
        int deals = 0;
        int playsSinceDeal = 0;
        for (const uint16_t id : cy.PackageIds()) {
            deals += id == qnp::PID_GAME_KAVREL_STARTPAI ? 1 : 0;
            playsSinceDeal += id == qnp::PID_PAI_OUTPAI && deals >= 3 ? 1 : 0;
        }
        const int plays = cy.CountPackages(qnp::PID_PAI_OUTPAI);
        // No plays yet: it is cy's turn only if cy, at seat 0, leads this hand.
        if (playsSinceDeal == 0)
            return deal.firstSeat == 0;
        qnp::CPaiOutPai last;
        // Otherwise the last relayed play names the next seat. For example, a play ending with
        // nextSeat 0 hands the turn to cy.
        cy.ReadPackage(qnp::PID_PAI_OUTPAI, last, plays - 1);
        return last.nextSeat == 0;
    };
    ASSERT_TRUE(PumpUntil(ownTurn));
    const std::string proposal = cy.Analyse();
    ASSERT_FALSE(proposal.empty());
    ASSERT_NE(proposal, "!") << "cy's turn";
    // "-" is a pass: an empty play with a count of 0.
    const std::string cards = proposal == "-" ? std::string() : proposal;
    qnp::CPaiOutPai play;
    play.seat = 0;
    play.nextSeat = -1;
    play.count = static_cast<uint8_t>(cards.size());
    for (size_t i = 0; i < cards.size(); ++i)
        play.cards[i] = CardFromChar(cards[i]);
    const int relayed = cy.CountPackages(qnp::PID_PAI_OUTPAI);
    cy.Send(play);
    // The server relays cy's own play back, and the relayed copy is the first package after
    // relayed.
    ASSERT_TRUE(cy.WaitForPackage(qnp::PID_PAI_OUTPAI, relayed + 1));
    qnp::CPaiOutPai echo;
    ASSERT_TRUE(cy.ReadPackage(qnp::PID_PAI_OUTPAI, echo, relayed));
    EXPECT_EQ(echo.seat, 0);
    EXPECT_EQ(echo.count, cards.size()) << "the proposal was a legal play";
    EXPECT_EQ(cy.UseProp("redeal")["flag"].asString(), "fail") << "after the first play";
    // The gift was not spent on the refused use.
    EXPECT_EQ(Values().PropCounts(cyUid)["redeal_gift"], 1);
}

TEST(ServerProps, ASwapTradesTheChosenCardWithTheAdversariesHighestInsideTheEngine)
{
    const uint32_t uid = AddTestAccount("st-ed", "pw");
    ASSERT_TRUE(Values().AddProps(uid, "swappai_gift", 1));
    ASSERT_TRUE(Values().AddProps(uid, "swappai_buy", 1));
    CServerOptions options = StandingServerOptions();
    // A long deal delay keeps the computers from playing, so the hand stays in its first state
    // while props are tried.
    options.computerDealDelayTenths = 600;
    CRunningServer server(options);
    CPlayer ed;
    ASSERT_EQ(ed.LogInAs(server.LobbyPort(), "st-ed"), uid);
    ed.Start(0);
    const auto deal = ed.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);
    std::vector<CardCode> own = OwnDealt(deal);
    // The lowest card by CompareCards, the card that will be given up in the swap.
    const CardCode lowest = *std::min_element(own.begin(), own.end(), [](CardCode a, CardCode b) {
        return CompareCards(a, b) < 0;
    });
    const CardCode notHeld = [&] {
        // The first code from 1 through kBigJoker that is not in the hand; kNoCard if every code
        // is held.
        for (CardCode card = 1; card <= kBigJoker; ++card)
            if (std::find(own.begin(), own.end(), card) == own.end())
                return card;
        return kNoCard;
    }();
    // Refused because the card is not held; "!" is refused as well.
    EXPECT_EQ(ed.UseProp("swappai", std::string(1, CardToChar(notHeld)))["flag"].asString(), "fail");
    EXPECT_EQ(ed.UseProp("swappai", "!")["flag"].asString(), "fail");
    // The analysis answers on the own turn only; the computers wait long.
    EXPECT_EQ(ed.Analyse() == "!", deal.firstSeat != 0);

    // The data sent is the lowest card, and newdata is the card received in return.
    const Json::Value swapped = ed.UseProp("swappai", std::string(1, CardToChar(lowest)));
    ASSERT_EQ(swapped["flag"].asString(), "ok");
    EXPECT_EQ(swapped["data"].asString(), std::string(1, CardToChar(lowest)));
    const CardCode received = CardFromChar(swapped["newdata"].asString()[0]);
    EXPECT_GT(CompareCards(received, lowest), 0) << "the adversaries' highest card";
    const auto counts = Values().PropCounts(uid);
    EXPECT_EQ(counts.at("swappai_gift"), 0) << "the gift goes first";
    // The bought prop stays untouched while a gift is left.
    EXPECT_EQ(counts.at("swappai_buy"), 1);

    // The engine's hand changed: a play of a card no longer held is refused
    // with the true hand.
    const int sendPai = ed.CountPackages(qnp::PID_PAI_SENDPAI);
    qnp::CPaiOutPai play;
    play.seat = 0;
    play.nextSeat = -1;
    play.count = 1;
    play.cards[0] = notHeld;
    ed.Send(play);
    ASSERT_TRUE(ed.WaitForPackage(qnp::PID_PAI_SENDPAI, sendPai + 1));
    qnp::CPaiSendPai hand;
    ASSERT_TRUE(ed.ReadPackage(qnp::PID_PAI_SENDPAI, hand, sendPai));
    std::vector<CardCode> held(hand.cards.begin(), hand.cards.begin() + hand.count);
    // Expected hand: the dealt cards minus the lowest card, plus the card received, sorted so the
    // order does not matter.
    own.erase(std::find(own.begin(), own.end(), lowest));
    own.push_back(received);
    std::sort(own.begin(), own.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, own);
}

TEST(ServerPlacement, AMatchPlaysItsHandsThenStoresTheLevelAndTellsTheResult)
{
    const uint32_t uid = AddTestAccount("st-flo", "pw");
    const CServerOptions options = StandingServerOptions();
    CRunningServer server(options);
    CPlayer flo;
    ASSERT_EQ(flo.LogInAs(server.LobbyPort(), "st-flo"), uid);
    flo.Json("dingduansai_info");
    // Counted at the login, so the task messages after each hand can be found by index.
    const int tasksAtLogin = flo.CountJson("todaytask");

    // Marks taken before each start let the turn helper look only at this hand's packages.
    HandMark mark = MarkHandStart(flo);
    flo.Start(PLACEMENT_STATUS);
    // The server echoes the start with the placement option.
    const auto start = flo.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START);
    EXPECT_EQ(start.option, PLACEMENT_STATUS);
    // Three hands, as set by roundcount in the settings.
    for (int hand = 0; hand < 3; ++hand) {
        const auto info = flo.Read<qnp::CGameKavrelSingleAdditionalInfo>(qnp::PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO,
                                                                         hand);
        // The value counts down one per hand: 1000, then 999, then 998.
        EXPECT_EQ(info.values[2], 1000 - hand) << "hands played so far";
        // A single table's person has no turn limit: it plays its turns.
        const auto deal = flo.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, hand);
        PlayTurnsUntilTheResult(flo, 0, deal.firstSeat, mark);
        const auto result = flo.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT, hand);
        // The high byte is 1 for every hand of the match.
        EXPECT_EQ(result.challenge >> 8, 1u) << hand;
        // The low byte is 1 while hands remain (hands 0 and 1) and 0 after the last one (hand 2).
        EXPECT_EQ(result.challenge & 0xFF, hand < 2 ? 1u : 0u) << hand;
        if (hand < 2) {
            mark = MarkHandStart(flo);
            flo.Start(0);  // the client's start button inside the match
        }
    }
    const Json::Value end = flo.Json("dingduansai_result");
    EXPECT_FALSE(end["dwname"].asString().empty());
    // The match's result is stored once the last hand ends.
    const std::optional<PlacementRecord> stored = Values().Placement(uid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(end["jf"].asInt64(), stored->points);
    const auto last = flo.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT, 2);
    // The last result's seat value 1 carries the level that was stored.
    EXPECT_EQ(last.seatValue[1], stored->level);
    const CGameDataItems items = CGameDataItems::FromText(
        [&] { CAccountStore a; std::string e; a.Open(TestDataFolder() + "/accounts.sqlite", e); return a.GameDataText(uid); }());
    EXPECT_EQ(items.Get("dw"), stored->level);
    // The match counters cs and ca are back to 0 once the match has ended.
    EXPECT_EQ(items.Get("cs"), 0);
    EXPECT_EQ(items.Get("ca"), 0);
    // Today's tasks were told after every hand.
    const Json::Value tasks = flo.Json("todaytask", tasksAtLogin + 2);
    EXPECT_EQ(tasks["list"][0]["value"].asInt(), 3);

    // One match only.
    flo.Start(PLACEMENT_STATUS);
    const auto box = flo.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX);
    EXPECT_NE(box.text.find("定级赛"), std::string::npos);
}

TEST(ServerPlacement, EachFinishedHandOfTheMatchIsListedAndReplaysAsEveryOtherHand)
{
    const uint32_t uid = AddTestAccount("st-kit", "pw");
    CRunningServer server(StandingServerOptions());
    CPlayer kit;
    ASSERT_EQ(kit.LogInAs(server.LobbyPort(), "st-kit"), uid);
    const Json::Value match = kit.Json("dingduansai_info");
    kit.Start(PLACEMENT_STATUS);
    PlayTurnsUntilTheResult(kit, 0, kit.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI).firstSeat);
    const auto result = kit.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT);
    // After one hand the match is still running, so that hand is the only one saved.
    ASSERT_EQ(result.challenge & 0xFF, 1u) << "the match goes on";

    Json::Value ask = Command("reqsavelist");
    ask["uid"] = uid;
    kit.Send(ask);
    const Json::Value list = kit.Json("savelist");
    ASSERT_EQ(list["saveid"].size(), 1u) << qnp::WriteJson(list);
    EXPECT_EQ(list["sit"].asString(), "0");
    // A save id is the base bsaveid plus the listed offset.
    const Json::Int64 saveId = list["bsaveid"].asInt64() + list["saveid"][0].asInt64();

    Json::Value replay = Command("reqsave");
    replay["idx"] = saveId;
    kit.Send(replay);
    const Json::Value record = kit.Json("saverecord");
    EXPECT_EQ(record["saveid"].asInt64(), saveId);
    EXPECT_EQ(record["players"][0]["username"].asString(), "st-kit");
    EXPECT_EQ(record["players"][0]["jf"].asInt64(), result.seatValue[0]);
    // The computer seat carries the adversary level named in the match info.
    EXPECT_EQ(record["players"][1]["ai"].asInt(), match["aiadversary"].asInt()) << "a computer seat";
    EXPECT_FALSE(record["outpai"].asString().empty()) << "the plays";
}

TEST(ServerPlacement, AWatcherGetsTheMatchNamedAsThePlayersAndEachHandsResultAsThePlayerDoes)
{
    const uint32_t uid = AddTestAccount("st-lou", "pw");
    AddTestAccount("st-lou-eye", "pw");
    CRunningServer server(StandingServerOptions());
    CPlayer lou;
    CPlayer eye;
    ASSERT_EQ(lou.LogInAs(server.LobbyPort(), "st-lou"), uid);
    // The watcher's login is not checked here; only its messages are.
    eye.LogInAs(server.LobbyPort(), "st-lou-eye");
    lou.Json("dingduansai_info");
    const Json::Value own = eye.Json("dingduansai_info");
    // The info a player gets about its own match has no lookuid member.
    EXPECT_FALSE(own.isMember("lookuid")) << "its own";
    lou.Start(PLACEMENT_STATUS);
    const auto deal = lou.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI);

    // Asks to watch lou's table while the hand is in play.
    Json::Value look = Command("reqlook");
    look["uid"] = uid;
    eye.Send(look);
    // The watcher's second placement info names the watched player, and lookuid marks it.
    const Json::Value watched = eye.Json("dingduansai_info", 1);
    EXPECT_EQ(watched["lookuid"].asUInt(), uid);
    EXPECT_EQ(watched["initjf"], own["initjf"]);
    PlayTurnsUntilTheResult(lou, 0, deal.firstSeat);
    const auto result = lou.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT);
    const auto seen = eye.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT);
    // Every field of the hand's result matches what the player itself got.
    EXPECT_EQ(seen.info, result.info);
    EXPECT_EQ(seen.seatValue, result.seatValue);
    EXPECT_EQ(seen.challenge, result.challenge);
    EXPECT_EQ(seen.won, result.won);
}

// The game data uid was told with its login (13053 about itself).
CGameDataItems OwnToldGameData(CPlayer& player, uint32_t uid)
{
    // Scans every user data package received and returns the one about uid. When none matches, it
    // records a failure and returns empty items.
    EXPECT_TRUE(player.WaitForPackage(qnp::PID_GAME_USERDATA_V2));
    for (int i = 0; i < player.CountPackages(qnp::PID_GAME_USERDATA_V2); ++i) {
        qnp::CGameUserDataV2 data;
        if (player.ReadPackage(qnp::PID_GAME_USERDATA_V2, data, i) && data.uid == uid)
            return CGameDataItems::FromText(data.jsonText);
    }
    ADD_FAILURE() << "no game data about itself";
    return {};
}

TEST(ServerPlacement, AMatchLeftByAServerRestartGoesOnWhereItsLastResultLeftIt)
{
    const uint32_t uid = AddTestAccount("st-ida", "pw");
    const CServerOptions options = StandingServerOptions();
    // Kept outside the block, so its counters can be compared after the restart.
    qnp::CGameKavrelResult first;
    {
        CRunningServer server(options);
        CPlayer ida;
        ASSERT_EQ(ida.LogInAs(server.LobbyPort(), "st-ida"), uid);
        ida.Json("dingduansai_info");
        const int tasksAtLogin = ida.CountJson("todaytask");
        ida.Start(PLACEMENT_STATUS);
        PlayTurnsUntilTheResult(ida, 0, ida.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI).firstSeat);
        first = ida.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT);
        ASSERT_EQ(first.challenge & 0xFF, 1u) << "the match goes on";
        // Waits for the task message that follows the hand, so the hand is stored before the
        // server stops.
        ida.Json("todaytask", tasksAtLogin);  // the hand is counted
    }

    // Started again on the same stores: the login tells the match's counters
    // as the last result left them, and a plain start plays its next hand.
    CRunningServer server(options);
    CPlayer ida;
    ASSERT_EQ(ida.LogInAs(server.LobbyPort(), "st-ida"), uid);
    const CGameDataItems told = OwnToldGameData(ida, uid);
    // Seat values 2 and 3 of the first result are the hands played and the score, and the login
    // tells them as cs and ca.
    EXPECT_EQ(told.Get("cs"), first.seatValue[2]) << "hands played";
    EXPECT_EQ(told.Get("ca"), first.seatValue[3]) << "score";
    EXPECT_EQ(ida.Json("dingduansai_info")["initjf"].asInt(), 1000);
    EXPECT_EQ(ida.Json("todaytask")["list"][0]["value"].asInt(), 1) << "today's task counted the hand";
    // Hands 1 and 2 of the match. The new client's package indices start at zero, so each read
    // uses hand - 1.
    for (int hand = 1; hand < 3; ++hand) {
        const HandMark mark = MarkHandStart(ida);
        ida.Start(0);  // the client's start button inside the match
        const auto info = ida.Read<qnp::CGameKavrelSingleAdditionalInfo>(
            qnp::PID_GAME_KAVREL_SINGLE_ADDITIONAL_INFO, hand - 1);
        EXPECT_EQ(info.values[2], 1000 - hand) << "hands played so far";
        const auto deal = ida.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI, hand - 1);
        PlayTurnsUntilTheResult(ida, 0, deal.firstSeat, mark);
        const auto result = ida.Read<qnp::CGameKavrelResult>(qnp::PID_GAME_KAVREL_RESULT, hand - 1);
        EXPECT_EQ(result.challenge & 0xFF, hand < 2 ? 1u : 0u) << hand;
    }
    EXPECT_FALSE(ida.Json("dingduansai_result")["dwname"].asString().empty());
    EXPECT_TRUE(Values().Placement(uid));
    // The finished match is stored, and it no longer counts as running.
    EXPECT_FALSE(Values().RunningPlacement(uid));
}

}  // namespace

namespace {

TEST(ServerPlacement, APaidMatchIsRefusedWithoutTheEnergyAndOtherwiseTakesItOnTheServer)
{
    const uint32_t uid = AddTestAccount("st-gus", "pw");
    // 99 is one short of the match's energy of 100.
    SetItem(uid, "en", 99);
    const std::string settings = MakeTempFolder("paid") + "/settings.json";
    // A paid placement match: statusid 30, an energy of 100 and a single round.
    ASSERT_TRUE(WriteFileReplacing(settings, R"({"placement":{"statusid":30,"energy":100,"roundcount":1}})"));
    CServerOptions options = StandingServerOptions();
    options.gameSettingsFile = settings;
    CRunningServer server(options);
    CPlayer gus;
    ASSERT_EQ(gus.LogInAs(server.LobbyPort(), "st-gus"), uid);
    EXPECT_EQ(gus.Json("dingduansai_info")["energy"].asInt(), 100);

    // Start option 31 is the paid form. With 99 energy it is refused, no start is echoed and the
    // energy is left unchanged.
    gus.Start(31);
    const auto box = gus.Read<qnp::CPopupMsgBox>(qnp::PID_POPUPMSGBOX);
    EXPECT_NE(box.text.find("定级赛"), std::string::npos);
    EXPECT_EQ(gus.CountPackages(qnp::PID_GAME_CLIENT_START), 0);
    EXPECT_EQ(Values().GameDataItem(uid, "en"), 99);

    // With 150 energy the start succeeds and leaves 150 - 100 = 50.
    SetItem(uid, "en", 150);
    const int dataBefore = gus.CountPackages(qnp::PID_GAME_USERDATA_V2);
    gus.Start(31);
    EXPECT_EQ(gus.Read<qnp::CGameClientStart>(qnp::PID_GAME_CLIENT_START).option, 31) << "the paid form";
    ASSERT_TRUE(gus.WaitForPackage(qnp::PID_GAME_USERDATA_V2, dataBefore + 1));
    qnp::CGameUserDataV2 data;
    ASSERT_TRUE(gus.ReadPackage(qnp::PID_GAME_USERDATA_V2, data, dataBefore));
    EXPECT_EQ(CGameDataItems::FromText(data.jsonText).Get("en"), 50);
    PlayTurnsUntilTheResult(gus, 0, gus.Read<qnp::CGameKavrelStartPai>(qnp::PID_GAME_KAVREL_STARTPAI).firstSeat);
    // With a roundcount of 1, the match ends after its first hand.
    EXPECT_TRUE(gus.Json("dingduansai_result").isObject()) << "one hand, then the end";
}

}  // namespace
