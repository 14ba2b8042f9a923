// Starting and ending games on the table: the start's echo by option, the
// new hand, the usage report at the end, and the offline route to the rules
// engine.

#include "table_play_fixture.h"

#include "client/table/UsageReport.h"

#include <gtest/gtest.h>

namespace {

// Builds a level row whose numbers follow from the level or are fixed. For Level(3), score_up is
// 100 × 4 = 400. The challenge fields feed the cases below: paying with points takes 1000 − 50 =
// 950 jf, and paying with energy takes 2000 − 500 = 1500 energy. The counters 20 and 30 become the
// new self and adversary challenge counts.
qnp::CGameKavrelSingleLevel Level(int level)
{
    qnp::CGameKavrelSingleLevel row;
    row.level = static_cast<uint8_t>(level);
    row.title = "L" + std::to_string(level);
    row.score_up = 100 * (level + 1);
    row.ai_adversary = 3;
    row.ai_self = 4;
    row.challenge_jf_self = 20;
    row.challenge_jf_adversary = 30;
    row.challenge_ai_adversary = 7;
    row.challenge_ai_self = 8;
    row.challenge_expense = 50;
    row.challenge_expense_energy = 500;
    return row;
}

}  // namespace

TEST(TableGameFlow, TheStartsEchoIsAppliedByItsOption)
{
    struct Case {
        const char* name;
        int option;
        int statusId;
        // self, adversary, jf and energy are the item values expected after the start, read
        // against the starting values listed below. newHand says whether a hand begins, with game
        // state 1 and an emptied history.
        int64_t self, adversary, jf, energy;
        bool newHand;
    };
    // Before: jf 1000, energy 2000, challenge counters 5 and 6, initjf 40,
    // placement energy 300.
    const Case cases[] = {
        {"plain start", 0, 0, 5, 6, 1000, 2000, true},
        {"resign ends the challenge and starts nothing", 9, 0, 0, 0, 1000, 2000, false},
        {"challenge paid with points", 1, 0, 20, 30, 950, 2000, true},
        {"challenge paid with energy", 2, 0, 20, 30, 1000, 1500, true},
        {"placement", 17, 17, 40, 40, 1000, 2000, true},
        {"placement, energy charged (status id + 1)", 18, 17, 40, 40, 1000, 1700, true},
        {"placement ids compare as low bytes", 0x12, 0x111, 40, 40, 1000, 1700, true},
        {"another option is a plain start", 44, 17, 5, 6, 1000, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        ASSERT_TRUE(f.Build());
        // The row sits at index 3 to match the Dw item set to 3 on the next line, so the challenge
        // cases take their costs and counters from Level(3).
        f.players.m_Levels[3] = Level(3);
        f.Item(CGameData::Dw) = 3;
        f.Item(CGameData::Jf) = 1000;
        f.Item(CGameData::Energy) = 2000;
        f.Item(CGameData::ChallengeSelf) = 5;
        f.Item(CGameData::ChallengeAdversary) = 6;
        // Only the low byte of the status id decides placement. So option 0x12 (18) against id
        // 0x111, whose low byte is 0x11 (17), counts as the charged case: 2000 − 300 = 1700
        // energy.
        f.clientData.m_Placement.m_StatusId = c.statusId;
        f.clientData.m_Placement.m_InitJf = 40;
        f.clientData.m_Placement.m_PlacementEnergy = 300;
        f.clientData.m_GameState = 0;
        // The redeal button and a two-entry history are set beforehand. The test can then show
        // that the button is always hidden, while the history is cleared only when a hand begins.
        f.hgeData.m_ShowRedealButton = true;
        f.clientData.m_PlayHistory = {1, 2};
        qnp::CGameClientStart start;
        start.option = static_cast<uint8_t>(c.option);
        f.table.BeginGame(start);
        EXPECT_EQ(f.Item(CGameData::ChallengeSelf), c.self);
        EXPECT_EQ(f.Item(CGameData::ChallengeAdversary), c.adversary);
        EXPECT_EQ(f.Item(CGameData::Jf), c.jf);
        EXPECT_EQ(f.Item(CGameData::Energy), c.energy);
        EXPECT_EQ(f.clientData.m_GameState, c.newHand ? 1 : 0);
        EXPECT_EQ(f.clientData.m_PlayHistory.empty(), c.newHand);
        EXPECT_FALSE(f.hgeData.m_ShowRedealButton);
    }
}

TEST(TableGameFlow, ANewHandClearsTheTableAndOfflineShowsOneOfItsLines)
{
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    SetMidHand(f.clientData);
    // 55 is an arbitrary nonzero seat, there only to show that the pending play is reset to 0.
    f.clientData.m_PendingPlay.nextSeat = 55;
    f.clientData.m_TimeoutCount = 2;
    f.clientData.m_PrevTrickShown = true;
    f.clientData.m_CardCounterValue = 3;
    f.clientData.m_PaiAnalysis = "x";
    f.hgeData.m_ResultBox->SetVisible(true);
    f.table.NewRound();
    const CClientData& data = f.clientData;
    EXPECT_EQ(data.m_Hands, CClientData::SeatRows{});
    EXPECT_EQ(data.m_Played, CClientData::SeatRows{});
    EXPECT_EQ(data.m_PrevPlayed, CClientData::SeatRows{});
    EXPECT_EQ(data.m_Selected, CClientData::SeatRows{});
    EXPECT_EQ(data.m_PendingPlay.nextSeat, 0);
    EXPECT_EQ(data.m_GameState, 1);
    EXPECT_EQ(data.m_TimeoutCount, 0);
    EXPECT_FALSE(data.m_PrevTrickShown);
    EXPECT_EQ(data.m_CardCounterValue, 0);
    EXPECT_TRUE(data.m_PaiAnalysis.empty());
    EXPECT_FALSE(f.hgeData.m_ResultBox->IsVisible());
    // The line is picked from three offline lines, with no fixed choice, so any of the three
    // passes.
    const std::wstring line = f.hgeData.m_TableMessage.m_Text;
    EXPECT_TRUE(line == CTableGameFlow::OfflineLines[0] || line == CTableGameFlow::OfflineLines[1] ||
                line == CTableGameFlow::OfflineLines[2]);
}

TEST(TableGameFlow, TheUsageReportListsTheCountersInUse)
{
    // An empty record yields only the proto field. Zero counters are left out of the list, and the
    // counters at indices 0 and 6 appear by their names, in index order.
    CUsageRecord record;
    EXPECT_EQ(BuildUsageReport(record), "{\"proto\":\"analyze\"}\n");
    record.m_Counters[0] = 12;
    record.m_Counters[6] = 3;
    EXPECT_EQ(BuildUsageReport(record),
              "{\"list\":[{\"n\":\"pai_click\",\"v\":12},{\"n\":\"btn_out\",\"v\":3}],\"proto\":\"analyze\"}\n");
}

TEST(TableGameFlow, OneReportGoesOutPerEnablingAndTheGameEnds)
{
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    f.clientData.m_GameState = 3;
    f.clientData.m_PlayLatency = 80;
    // The pending flag allows one report. EndGame sends it, then clears the flag and the counters,
    // so a later EndGame with a counter set sends nothing.
    f.clientData.m_Usage.m_ReportPending = 1;
    f.clientData.m_Usage.m_Counters[9] = 2;
    f.table.EndGame();
    EXPECT_EQ(f.clientData.m_GameState, 0);
    EXPECT_EQ(f.clientData.m_PlayLatency, 0);
    ASSERT_EQ(f.socket.m_SentJson.size(), 1u);
    EXPECT_EQ(f.socket.m_SentJson[0], "{\"list\":[{\"n\":\"btn_lookprev\",\"v\":2}],\"proto\":\"analyze\"}\n");
    EXPECT_EQ(f.clientData.m_Usage.m_ReportPending, 0);
    EXPECT_EQ(f.clientData.m_Usage.m_Counters[9], 0);
    f.clientData.m_Usage.m_Counters[9] = 1;
    f.table.EndGame();
    EXPECT_EQ(f.socket.m_SentJson.size(), 1u);
}

TEST(TableGameFlow, OfflineTheStartAndTheOwnPlayGoToTheRulesEngine)
{
    PlayFixture f;
    ASSERT_TRUE(f.Build());
    // With the engine connected and the client offline, packages go to the rules engine, whose ids
    // and echoes the fixture records, instead of to the socket.
    f.ConnectEngine();
    f.clientData.m_Online = false;
    qnp::CGameClientStart start;
    start.uid = 7001;
    EXPECT_TRUE(f.table.SendGameMsg(&start));
    // The echo began a game and the deal was shown at once.
    ASSERT_GE(f.engineIds.size(), 2u);
    EXPECT_EQ(f.engineIds[0], qnp::PID_GAME_CLIENT_START);
    EXPECT_EQ(f.engineIds[1], qnp::PID_GAME_KAVREL_STARTPAI);
    EXPECT_EQ(f.clientData.m_GameState, 2);
    EXPECT_EQ(Row(f.clientData.m_Hands[0]).size(), 27u);
    EXPECT_EQ(Row(f.clientData.m_Hands[1]), std::vector<uint8_t>(27, kHiddenCard));
    EXPECT_TRUE(f.socket.m_SentPackages.empty());

    qnp::CGameClientCaption other;
    // A caption message is not taken by the local game, so the call reports false.
    EXPECT_FALSE(f.table.SendToLocalGame(&other));

    // The first turn comes from the engine's deal, so the lead is checked only when the own seat
    // starts.
    if (f.clientData.m_TurnSeat == 0) {
        // The own lead: the lowest card, confirmed by the engine's echo.
        const uint8_t lowest = Row(f.clientData.m_Hands[0]).back();
        // The own hand is kept sorted from high to low, so the last filled slot holds the lowest
        // card and selecting it plays that single card.
        f.clientData.m_Selected[0][Row(f.clientData.m_Hands[0]).size() - 1] = 1;
        f.table.UpdateButtons();
        f.table.PlayCards();
        ASSERT_FALSE(f.echoes.empty());
        EXPECT_EQ(f.echoes.back().cards[0], lowest);
        EXPECT_EQ(f.clientData.m_PendingPlay.nextSeat, 0);
        EXPECT_EQ(Row(f.clientData.m_Played[0]), (std::vector<uint8_t>{lowest}));
        EXPECT_EQ(f.clientData.m_TurnSeat, 1);
    }
}
