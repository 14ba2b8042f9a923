// The match, task, placement and timing commands: the placement table from
// "scoredw", the placement parameters and result box, the turn limits, the
// card counter and the two panel documents.

#include "client/main/CMatchTaskCommands.h"
#include "client/main/PlacementMatch.h"
#include "tests/client/main/GameFixture.h"

namespace {

// Fixture that builds the commands over the fixture's data, player list, table and lobby fakes,
// with two show callbacks that only record a panel name in m_Panels, so a test can check which
// panels were asked for and in what order.
class MatchTaskCommands : public GameFixture {
protected:
    MatchTaskCommands()
        : m_Commands(
              m_Data, m_Players, m_Table, m_Lobby, [this] { m_Panels.push_back("ShowMatchInfo"); },
              [this] { m_Panels.push_back("ShowTodayTask"); })
    {
        // The tests rely on this registration for the documents they send to reach these commands.
        m_Commands.RegisterWith(m_Dispatcher);
    }

    std::vector<std::string> m_Panels;
    // Declared after m_Panels, so the vector the callbacks write to is built before the commands
    // and outlives them.
    CMatchTaskCommands m_Commands;
};

TEST_F(MatchTaskCommands, ThePlacementTableTakesWellFormedPairsOnly)
{
    struct Case {
        const char* name;
        const char* scoredw;
        std::vector<int> scores;
        std::vector<int> levels;
    };
    // Tracing the first case: the pieces are "0:1", "", "300:2", "bad" and "600", and only the two
    // with a single colon give pairs, so the lists are {0, 300} and {1, 2}. In the third case ":4"
    // gives no pair, while "x:y" gives 0 and 0.
    const Case cases[] = {
        {"empty pieces and pieces without a colon are skipped", "0:1,,300:2,bad,600", {0, 300}, {1, 2}},
        {"an empty text empties both lists", "", {}, {}},
        {"two colons are skipped, texts count as 0", "0:1,300:2:5,x:y,:4", {0, 0}, {1, 0}},
        {"leading blanks and signs as atol reads them", " 50:3,-7:+2,9abc:4", {50, -7, 9}, {3, 2, 4}},
    };
    for (const Case& c : cases) {
        // Both lists start as {99}, so each case shows that the lists are replaced, not appended
        // to, and the empty text leaves them empty.
        m_Data.m_Placement.m_PlacementScores = {99};
        m_Data.m_Placement.m_PlacementDws = {99};
        Send(std::string(R"({"proto":"dingduansai_info","scoredw":")") + c.scoredw + R"("})");
        EXPECT_EQ(m_Data.m_Placement.m_ScoreDw, c.scoredw) << c.name;
        EXPECT_EQ(m_Data.m_Placement.m_PlacementScores, c.scores) << c.name;
        EXPECT_EQ(m_Data.m_Placement.m_PlacementDws, c.levels) << c.name;
    }
}

TEST_F(MatchTaskCommands, PlacementParametersStartAMatch)
{
    Send(R"({"proto":"dingduansai_info","scoredw":"0:1,50:2,100:3","aiself":4,"aiadversary":5,)"
         R"("roundcount":3,"initjf":1000,"statusid":17,"energy":20})");
    EXPECT_EQ(m_Data.m_Placement.m_AiSelf, 4);
    EXPECT_EQ(m_Data.m_Placement.m_AiAdversary, 5);
    EXPECT_EQ(m_Data.m_Placement.m_RoundCount, 3);
    EXPECT_EQ(m_Data.m_Placement.m_InitJf, 1000);
    EXPECT_EQ(m_Data.m_Placement.m_StatusId, 17);
    EXPECT_EQ(m_Data.m_Placement.m_PlacementEnergy, 20);
    // 60 lies between the thresholds 50 and 100 of the table just sent, and it gets 2, the level
    // paired with 50.
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, 60), 2);
    // With both challenge items equal to the sent initjf of 1000, the player counts as in a
    // placement match. After the next document changes initjf and other values, the same items no
    // longer do.
    m_Players.m_Self->m_GameData.m_Items[CGameData::ChallengeSelf] = 1000;
    m_Players.m_Self->m_GameData.m_Items[CGameData::ChallengeAdversary] = 1000;
    EXPECT_TRUE(InPlacementMatch(m_Data, m_Players));

    // Keys of the wrong kind keep their values; 64-bit values keep 32 bits;
    // a missing key reads as 0.
    Send(R"({"proto":"dingduansai_info","scoredw":7,"aiself":"4","roundcount":4294967301,"initjf":-1})");
    EXPECT_EQ(m_Data.m_Placement.m_ScoreDw, "0:1,50:2,100:3");
    EXPECT_EQ(m_Data.m_Placement.m_PlacementScores, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(m_Data.m_Placement.m_AiSelf, 4);
    EXPECT_EQ(m_Data.m_Placement.m_AiAdversary, 0);
    EXPECT_EQ(m_Data.m_Placement.m_RoundCount, 5);
    EXPECT_EQ(m_Data.m_Placement.m_InitJf, -1);
    EXPECT_FALSE(InPlacementMatch(m_Data, m_Players));
}

// A watch's match ("lookuid") is kept apart: the own one, an account's or a
// guest's empty one, stays as it was and is shown again once the watch ends.
TEST_F(MatchTaskCommands, AWatchsMatchIsKeptApartFromTheOwnOne)
{
    const std::string own =
        R"({"proto":"dingduansai_info","scoredw":"0:1,50:2","roundcount":3,"initjf":1000,"statusid":17,"energy":20})";
    const std::string watched = R"({"proto":"dingduansai_info","scoredw":"0:3","roundcount":5,"initjf":2000,)"
                                R"("statusid":30,"energy":5,"aiself":6,"lookuid":4242})";
    // One pass sends the own match first; the other runs as a guest with only the default
    // settings.
    for (bool account : {true, false}) {
        SCOPED_TRACE(account ? "an account" : "a guest");
        // Clears what the previous pass stored, including the watched match.
        m_Data.Reset();
        if (account)
            Send(own);
        const CPlacementSettings before = m_Data.m_Placement;
        Send(watched);
        // The watched document leaves the own settings untouched in both passes.
        EXPECT_EQ(m_Data.m_Placement, before);
        EXPECT_EQ(m_Data.m_Placement.m_InitJf, account ? 1000 : 0);
        EXPECT_EQ(m_Data.m_WatchedPlacementUid, 4242u);

        // With the master uid equal to lookuid, the shown settings are the watched ones: initjf
        // 2000, status 30 and the table {3} from "0:3".
        m_Players.m_MasterUid = 4242;
        const CPlacementSettings& shown = ShownPlacement(m_Data, m_Players);
        EXPECT_EQ(shown.m_InitJf, 2000);
        EXPECT_EQ(shown.m_StatusId, 30);
        EXPECT_EQ(shown.m_PlacementDws, std::vector<int>{3});
        m_Players.m_MasterUid = 4343;  // another player, whose watch brought no match
        EXPECT_EQ(ShownPlacement(m_Data, m_Players).m_InitJf, 0);
        // With no master, the own settings come back unchanged.
        m_Players.m_MasterUid = 0;
        EXPECT_EQ(ShownPlacement(m_Data, m_Players), before);
    }
}

TEST_F(MatchTaskCommands, ThePlacementResultShowsTheLevelReached)
{
    struct Case {
        const char* name;
        int maxLevel;
        bool playerBar;
    };
    const Case cases[] = {{"with a level table the player bar shows", 9, true},
                          {"without one it stays hidden", -1, false}};
    for (const Case& c : cases) {
        // Each case checks only the calls it made itself.
        m_Table.ClearCalls();
        m_Lobby.ClearCalls();
        // 9 stands for a loaded level table and -1 for none; only this choice changes the expected
        // calls.
        m_Players.m_MaxLevel = c.maxLevel;
        Send(R"({"proto":"dingduansai_result","dwname":"三段","jf":1234})");
        // The blood bar is hidden in both cases, while the pg2test bar follows the level table.
        const std::string playerBar = std::string("SetVisible(pg2test,") + (c.playerBar ? "1" : "0") + ")";
        EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"SetVisible(blood,0)", playerBar})) << c.name;
        EXPECT_EQ(m_Lobby.m_Calls,
                  (std::vector<std::string>{"ShowMessageBox(64,0,定级赛,定级赛结束，您的等级定为 三段, 积分 1234 分)"}))
            << c.name;
    }
}

TEST_F(MatchTaskCommands, TurnLimitsTakeEveryKeyAndMissingOnesReadAsZero)
{
    Send(R"({"proto":"outpai_time","timefirst":45,"time":20,"max":2,"timemax":5,"energy2jf_max_dw":12})");
    EXPECT_EQ((std::vector<int>{m_Data.m_FirstPlaySeconds, m_Data.m_PlaySeconds, m_Data.m_TimeoutLimit,
                                m_Data.m_TimeoutSeconds, m_Data.m_ExchangeMaxDw}),
              (std::vector<int>{45, 20, 2, 5, 12}));
    // A key left out resets its value to 0 instead of keeping the one from the first document.
    Send(R"({"proto":"outpai_time","time":25})");
    EXPECT_EQ((std::vector<int>{m_Data.m_FirstPlaySeconds, m_Data.m_PlaySeconds, m_Data.m_TimeoutLimit,
                                m_Data.m_TimeoutSeconds, m_Data.m_ExchangeMaxDw}),
              (std::vector<int>{0, 25, 0, 0, 0}));
    // Unlike in the placement document, a value of the wrong kind here (text, null or a fraction)
    // also reads as 0. The negative -2 is taken as it is.
    Send(R"({"proto":"outpai_time","timefirst":"60","time":30,"max":null,"timemax":1.5,"energy2jf_max_dw":-2})");
    EXPECT_EQ((std::vector<int>{m_Data.m_FirstPlaySeconds, m_Data.m_PlaySeconds, m_Data.m_TimeoutLimit,
                                m_Data.m_TimeoutSeconds, m_Data.m_ExchangeMaxDw}),
              (std::vector<int>{0, 30, 0, 0, -2}));
    EXPECT_TRUE(m_Table.m_Calls.empty());  // nothing redrawn
}

TEST_F(MatchTaskCommands, TheCardCounterAlwaysUpdatesTheButtons)
{
    Send(R"({"proto":"jipai","value":1,"round":3,"time":600})");
    // The same values sent twice still give a second UpdateButtons call, so no change check sits
    // in front of the redraw.
    Send(R"({"proto":"jipai","value":1,"round":3,"time":600})");
    EXPECT_EQ((std::vector<int>{m_Data.m_CardCounterValue, m_Data.m_CardCounterRound, m_Data.m_CardCounterTime}),
              (std::vector<int>{1, 3, 600}));
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"UpdateButtons()", "UpdateButtons()"}));
}

TEST_F(MatchTaskCommands, PanelDocumentsAreTheirOwnCommandsAlsoInABatch)
{
    // A "protos" batch whose list holds two documents, each handled as if sent alone.
    Send(R"({"proto":"protos","list":[{"proto":"singlematch","list":[{"id":1}]},)"
         R"({"proto":"todaytask","opt":"update","list":[{"name":"win3","title":"赢三局","value":1,"round":3}]}]})");
    // The stored document comes back with its keys in sorted order, not in the order they were
    // sent.
    EXPECT_EQ(qnp::WriteJson(m_Data.m_MatchList), R"({"list":[{"id":1}],"proto":"singlematch"})");
    EXPECT_EQ(qnp::WriteJson(m_Data.m_TodayTask),
              R"({"list":[{"name":"win3","round":3,"title":"赢三局","value":1}],"opt":"update","proto":"todaytask"})");
    // Each panel callback ran once, in the order of the batch.
    EXPECT_EQ(m_Panels, (std::vector<std::string>{"ShowMatchInfo", "ShowTodayTask"}));

    // A new document replaces the whole old one.
    Send(R"({"proto":"todaytask","opt":"none"})");
    // The "list" of the earlier document is gone.
    EXPECT_EQ(qnp::WriteJson(m_Data.m_TodayTask), R"({"opt":"none","proto":"todaytask"})");
}

}  // namespace
