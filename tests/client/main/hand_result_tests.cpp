// The hand result: the result box's texts, colours and order against a
// recording table, the big result font, the own player's new values, the
// lobby chat summary and the auto-start timer.

#include "client/main/CHandResult.h"
#include "client/main/MainWindowTimers.h"
#include "qnp/messages_game.h"
#include "tests/client/main/GameFixture.h"
#include "util/runtime_rand.h"

#include <utility>

namespace {

// Colours are written as the recording table prints them. Spacer is how Segments renders the
// spacer: a line break, a one-space segment, then another line break.
constexpr const char* Black = "FF000000";
constexpr const char* Blue = "FF0000FF";
constexpr const char* Red = "FFFF0000";
constexpr const char* Spacer = "/| |FFFFFFFF|/";

// Records each SetTimer id and interval; the other calls do nothing, and IsClosing always returns
// false.
class CRecordingTimers : public IMainWindowTimerHost {
public:
    bool IsClosing() const override { return false; }
    void KillTimer(UINT_PTR) override {}
    void SetTimer(UINT_PTR id, UINT interval) override { m_Set.emplace_back(id, interval); }
    void StartLogin() override {}

    std::vector<std::pair<UINT_PTR, UINT>> m_Set;
};

// Every result starts at points 1280 and level 3 before the hand and ends at 1290 and level 3
// after. So the chat's points line reads 1290, and the level stays unless a case changes it. In
// the cases below, kind 2 shows twice the base and kind 1 shows the base once: base 5 gives (+10)
// and (+5).
qnp::CGameKavrelResult Result(uint8_t kind, uint8_t won, int64_t base, uint32_t challenge = 0)
{
    qnp::CGameKavrelResult result;
    result.resultKind = kind;
    result.won = won;
    result.scoreChange = base;
    result.challenge = challenge;
    result.info = {1280, 3, 0, 0};
    result.seatValue = {1290, 3, 0, 0};
    return result;
}

qnp::CGameKavrelSingleLevel Level(uint8_t number, const char* title, int32_t scoreUp)
{
    qnp::CGameKavrelSingleLevel level;
    level.level = number;
    level.title = title;
    level.score_up = scoreUp;
    return level;
}

class HandResult : public GameFixture {
protected:
    // Only levels 2, 3 and 6 are given titles and score_up values, with 6 as the top level.
    HandResult() : m_Result(m_Data, m_Players, m_Table, m_Lobby, m_Timers)
    {
        m_Result.RegisterWith(m_Switch);
        m_Players.m_Levels[2] = Level(2, "二段", 100);
        m_Players.m_Levels[3] = Level(3, "三段", 2000);
        m_Players.m_Levels[6] = Level(6, "大师", 5000);
        m_Players.m_MaxLevel = 6;
    }

    // The segments of one font in order: "text|colour" per segment, "/" per
    // line break; the spacer reads "/| |FFFFFFFF|/".
    std::string Segments(const char* font) const
    {
        // Walks the recorded calls for one font in order. An AddBoxText call's inner text is the
        // text and colour followed by five fields, so erasing from the last comma five times
        // leaves text and colour. The colour is then split at the last comma left, which keeps
        // commas inside the text. For example, AddBoxText(Body,za胜,FF000000,14,0,0,0,宋体) leaves
        // za胜,FF000000 and adds za胜|FF000000.
        const std::string add = std::string("AddBoxText(") + font + ",";
        const std::string line = std::string("NewBoxLine(") + font + ")";
        std::string out;
        for (const std::string& call : m_Table.m_Calls) {
            if (call == line) {
                // A line break is / on its own when it comes first, and is joined with |
                // otherwise.
                out += out.empty() ? "/" : "|/";
            } else if (call.rfind(add, 0) == 0) {
                // text,colour,size,bold,italic,smooth,face): the text may hold commas.
                std::string rest = call.substr(add.size(), call.size() - add.size() - 1);
                for (int field = 0; field < 5; ++field)
                    rest.erase(rest.rfind(','));
                const size_t colour = rest.rfind(',');
                out += (out.empty() ? "" : "|") + rest.substr(0, colour) + "|" + rest.substr(colour + 1);
            }
        }
        return out;
    }
    std::vector<std::string> Chat() const { return m_Lobby.CallsOf("AppendRichText"); }

    CRecordingTimers m_Timers;
    // Declared after m_Timers, so the timer host is already built when m_Result's constructor
    // receives it. The base class's members are built before both.
    CHandResult m_Result;
};

TEST_F(HandResult, AWonZaHandComposesTheBoxInOrder)
{
    Deliver(Result(2, 1, 5), &m_Game);
    // The full call order is title, then body with result and score, result font colour, spacer,
    // font scale and closing line, then the cup. The box and buttons fade in before EndGame.
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{
                                   "SetTitleGap(14)",
                                   "ClearBoxText(Title)",
                                   "AddBoxText(Title,对局结果,FF000000,14,1,0,0,宋体)",
                                   "ClearBoxText(Body)",
                                   "SetBoxTextAlign(Body,1)",
                                   "AddBoxText(Body,za胜,FF000000,14,0,0,0,宋体)",
                                   "AddBoxText(Body,(+10),FF0000FF,14,0,0,0,宋体)",
                                   "SetResultFontColor(FF7F7FFF)",
                                   "NewBoxLine(Body)",
                                   "AddBoxText(Body, ,FFFFFFFF,12,0,0,0,宋体)",
                                   "NewBoxLine(Body)",
                                   "SetResultFontScale(1)",
                                   "AddBoxText(Body,恭喜您获得了胜利,FF000000,14,0,0,0,宋体)",
                                   "ShowCup(0)",
                                   "SetVisible(virtual box,1)",
                                   "FadeIn(virtual box,1)",
                                   "FadeIn(button start,1)",
                                   "FadeIn(button challenge,1)",
                                   "EndGame()",
                               }));
    EXPECT_EQ(Chat(), (std::vector<std::string>{"AppendRichText(reChatLobby,32512,\n结果: za胜\n底分: 5\n得分: +10\n积分: "
                                                "1290\n恭喜您获得了胜利！\n,0,0,0,0)"}));
    const CGameData& own = m_Players.m_Self->m_GameData;
    EXPECT_EQ(own.m_Items[CGameData::Jf], 1290);
    EXPECT_EQ(own.m_Items[CGameData::Dw], 3);
    // m_AutoStart is off, so no timer is armed.
    EXPECT_TRUE(m_Timers.m_Set.empty());
}

TEST_F(HandResult, SituationsGiveTheirTextsColoursCupAndChat)
{
    struct Case {
        const char* name;
        qnp::CGameKavrelResult result;
        int initJf;
        int roundCount;
        std::string title;
        std::string body;
        bool cup;
        std::string chat;  // empty: none
    };
    // Each lambda takes the result by value and changes one field, so the cases stay independent.
    auto levelChange = [](qnp::CGameKavrelResult result, int64_t after) {
        result.seatValue[1] = after;
        return result;
    };
    auto withExtra = [](qnp::CGameKavrelResult result, int64_t extra) {
        result.extra = extra;
        return result;
    };
    // Placement: initjf 1000, challenge counters 998/999 before the hand.
    auto placementHand = [](qnp::CGameKavrelResult result, int64_t adversaryAfter) {
        result.info[2] = 998;
        result.info[3] = 999;
        result.seatValue[3] = adversaryAfter;
        return result;
    };
    const std::string s = Spacer;
    // A challenge result (0x0100 or 0x0101) changes the title, shows the score as 本方 when lost and
    // 对手 when won, and leaves the points line out of the chat. A challenge that changes the level
    // shows the cup, plus the level's title when one is set; 9 has none. Won 2 reads as a loss. A
    // level after the hand above 3 reads as a rise, below 3 as a fall. Extra 517 is 0x205: the
    // case's energy 2 and training 5.
    const std::vector<Case> cases = {
        {"a draw", Result(0, 0, 5), 0, 0, "对局结果", "平扣和|FF000000|" + s + "|双方打平了|FF000000", false,
         "\n本局双方打平。\n"},
        {"a lost challenge that ends it", Result(1, 0, 4, 0x0100), 0, 0, "挑战对局结果",
         "单扣负|FF000000|(本方-4)|FFFF0000|" + s + "|您输了，挑战失败|FF000000", false,
         "\n结果: 单扣负\n底分: 4\n得分: -4\n您输了，请继续努力！\n"},
        {"a won challenge moves up with the cup", levelChange(Result(2, 1, 3, 0x0100), 6), 0, 0, "挑战对局结果",
         "za胜|FF000000|(对手-6)|FF0000FF|" + s + "|挑战成功, 您已晋级 |FF000000|大师|FF0000FF", true,
         "\n结果: za胜\n底分: 3\n得分: 对手-6\n恭喜您获得了胜利！\n"},
        {"a won challenge to an unknown level has no title", levelChange(Result(1, 1, 3, 0x0100), 9), 0, 0,
         "挑战对局结果", "单扣胜|FF000000|(对手-3)|FF0000FF|" + s + "|挑战成功, 您已晋级 |FF000000", true,
         "\n结果: 单扣胜\n底分: 3\n得分: 对手-3\n恭喜您获得了胜利！\n"},
        {"a challenge going on", Result(1, 0, 2, 0x0101), 0, 0, "挑战对局结果",
         "单扣负|FF000000|(本方-2)|FFFF0000|" + s + "|您输了，请继续努力|FF000000", false,
         "\n结果: 单扣负\n底分: 2\n得分: -2\n您输了，请继续努力！\n"},
        {"won 2 counts as lost", Result(1, 2, 5), 0, 0, "对局结果",
         "单扣负|FF000000|(-5)|FFFF0000|" + s + "|您输了，请继续努力|FF000000", false,
         "\n结果: 单扣负\n底分: 5\n得分: -5\n积分: 1290\n您输了，请继续努力！\n"},
        {"a level up", levelChange(Result(1, 1, 5), 4), 0, 0, "对局结果",
         "单扣胜|FF000000|(+5)|FF0000FF|" + s + "|恭喜您升级了|FF000000", false,
         "\n结果: 单扣胜\n底分: 5\n得分: +5\n积分: 1290\n恭喜您获得了胜利！\n"},
        {"a level down", levelChange(Result(1, 0, 5), 2), 0, 0, "对局结果",
         "单扣负|FF000000|(-5)|FFFF0000|" + s + "|您被降级了，请继续努力|FF000000", false,
         "\n结果: 单扣负\n底分: 5\n得分: -5\n积分: 1290\n您输了，请继续努力！\n"},
        {"energy 2 and training 5", withExtra(Result(1, 1, 1), 517), 0, 0, "对局结果",
         "单扣胜|FF000000|(+1)|FF0000FF|" + s + "|内力|FF000000|+2|FF0000FF|　　修炼|FF000000|+5|FF0000FF|" + s +
             "|恭喜您获得了胜利|FF000000",
         false, "\n结果: 单扣胜\n底分: 1\n得分: +1\n积分: 1290\n恭喜您获得了胜利！\n"},
        {"training 5 alone", withExtra(Result(1, 1, 1), 5), 0, 0, "对局结果",
         "单扣胜|FF000000|(+1)|FF0000FF|" + s + "|修炼|FF000000|+5|FF0000FF|" + s + "|恭喜您获得了胜利|FF000000",
         false, "\n结果: 单扣胜\n底分: 1\n得分: +1\n积分: 1290\n恭喜您获得了胜利！\n"},
        {"placement game 3 of 3 with its score", placementHand(Result(1, 1, 5), 960), 1000, 3, "定级赛第3局结果",
         "单扣胜|FF000000|(+5)|FF0000FF|" + s + "|已得分: 40分[二段]|FF000000|" + s + "|恭喜您获得了胜利|FF000000",
         false, ""},
        {"placement with fewer rounds than games", placementHand(Result(0, 0, 5), 1000), 1000, 2, "定级赛对局结果",
         "平扣和(得分+0)|FF000000|" + s + "|双方打平了|FF000000", false, ""},
        {"placement challenge decided", levelChange(placementHand(Result(1, 0, 5, 0x0100), 1000), 3), 1000, 3,
         "定级赛第3局结果",
         "单扣负|FF000000|(得分+0)|FFFF0000|" + s + "|定级赛结束, 您已定级 |FF000000|三段|FF0000FF", true, ""},
    };
    // These thresholds are shared by all cases, and with initJf 0 a case reads as an ordinary
    // hand. In placement, the game number is initJf minus the counter before the hand plus one:
    // 1000 - 998 + 1 = 3. The score is initJf minus the adversary value after the hand: 1000 - 960
    // = 40. That lies between thresholds 30 and 100, so it takes level 2's title. With 2 rounds,
    // game 3 is past the end and the title drops the number. Placement hands send no chat.
    m_Data.m_Placement.m_PlacementScores = {0, 30, 100};
    m_Data.m_Placement.m_PlacementDws = {1, 2, 3};
    for (const Case& c : cases) {
        m_Table.ClearCalls();
        m_Lobby.ClearCalls();
        m_Data.m_Placement.m_InitJf = c.initJf;
        m_Data.m_Placement.m_RoundCount = c.roundCount;
        Deliver(c.result, &m_Game);
        // Every title is a single black segment.
        EXPECT_EQ(Segments("Title"), c.title + "|FF000000") << c.name;
        EXPECT_EQ(Segments("Body"), c.body) << c.name;
        EXPECT_EQ(m_Table.CallsOf("ShowCup"), std::vector<std::string>{c.cup ? "ShowCup(1)" : "ShowCup(0)"}) << c.name;
        const std::vector<std::string> chat =
            c.chat.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"AppendRichText(reChatLobby,32512," + c.chat + ",0,0,0,0)"};
        EXPECT_EQ(Chat(), chat) << c.name;
        // A draw sets no result font colour or scale, while a win or a loss sets each of them
        // once.
        const bool draw = c.result.resultKind == 0;
        const bool won = c.result.won == 1;
        EXPECT_EQ(m_Table.CallsOf("SetResultFontColor"),
                  draw ? std::vector<std::string>{}
                       : std::vector<std::string>{won ? "SetResultFontColor(FF7F7FFF)" : "SetResultFontColor(FFFF7F7F)"})
            << c.name;
        EXPECT_EQ(m_Table.CallsOf("SetResultFontScale").size(), draw ? 0u : 1u) << c.name;
        // Every case ends the game exactly once, whatever it showed.
        EXPECT_EQ(m_Table.CallsOf("EndGame").size(), 1u) << c.name;
    }
}

TEST_F(HandResult, LargeBoxTextIsSmoothedAndTheTitleBold)
{
    // At box text size 17, the title gap follows the size and the smooth field turns to 1, against
    // 0 at the default 14 seen above.
    m_Table.m_BoxTextSize = 17;
    Deliver(Result(1, 1, 5), &m_Game);
    EXPECT_EQ(m_Table.CallsOf("SetTitleGap"), std::vector<std::string>{"SetTitleGap(17)"});
    const std::vector<std::string> texts = m_Table.CallsOf("AddBoxText");
    EXPECT_EQ(texts[0], "AddBoxText(Title,对局结果,FF000000,17,1,0,1,宋体)");
    EXPECT_EQ(texts[1], "AddBoxText(Body,单扣胜,FF000000,17,0,0,1,宋体)");
    EXPECT_EQ(texts[3], "AddBoxText(Body, ,FFFFFFFF,12,0,0,0,宋体)");  // the spacer never is
}

TEST_F(HandResult, AWinAtTheLevelsTopPointsQualifiesForAChallenge)
{
    // A win at 2000 qualifies and a win at 1999 does not. A loss above the threshold does not
    // qualify, and level 7 has no level entry, so no win there qualifies.
    struct Case {
        const char* name;
        uint8_t won;
        int64_t pointsAfter;
        int64_t levelAfter;
        bool qualified;
    };
    // Level 3 moves up at 2000 points.
    const std::vector<Case> cases = {
        {"won, at the threshold", 1, 2000, 3, true},
        {"won, below it", 1, 1999, 3, false},
        {"lost, above it", 0, 2500, 3, false},
        {"won, level unknown", 1, 9000, 7, false},
    };
    for (const Case& c : cases) {
        m_Data.m_ChallengeQualified = false;
        qnp::CGameKavrelResult result = Result(1, c.won, 5);
        // info[1] equals the level after the hand, so no level change is shown and only the
        // qualification is tested.
        result.info[1] = static_cast<uint32_t>(c.levelAfter);
        // The four values after the hand become the own points, level and both challenge counters.
        result.seatValue = {c.pointsAfter, c.levelAfter, 4, 5};
        Deliver(result, &m_Game);
        EXPECT_EQ(m_Data.m_ChallengeQualified, c.qualified) << c.name;
        const CGameData& own = m_Players.m_Self->m_GameData;
        EXPECT_EQ(own.m_Items[CGameData::Jf], c.pointsAfter) << c.name;
        EXPECT_EQ(own.m_Items[CGameData::Dw], c.levelAfter) << c.name;
        EXPECT_EQ(own.m_Items[CGameData::ChallengeSelf], 4) << c.name;
        EXPECT_EQ(own.m_Items[CGameData::ChallengeAdversary], 5) << c.name;
    }
}

TEST_F(HandResult, NegativeOwnPointsLeaveThePointsLineOut)
{
    qnp::CGameKavrelResult result = Result(1, 0, 5);
    // With own points of -3, the chat drops its points line, unlike the 1290 line in ordinary
    // results.
    result.seatValue[0] = -3;
    Deliver(result, &m_Game);
    EXPECT_EQ(Chat(), (std::vector<std::string>{
                          "AppendRichText(reChatLobby,32512,\n结果: 单扣负\n底分: 5\n得分: -5\n您输了，请继续努力！\n,0,0,0,0)"}));
}

TEST_F(HandResult, AutoStartArmsItsTimerFor2To4Seconds)
{
    // Without m_AutoStart no timer is armed; with it, each of the 50 hands arms TIMER_AUTOSTART
    // once.
    Deliver(Result(1, 1, 5), &m_Game);
    EXPECT_TRUE(m_Timers.m_Set.empty());
    m_Data.m_AutoStart = true;
    // A fixed seed keeps the 50 intervals the same on every run.
    WinSrand(7);
    for (int hand = 0; hand < 50; ++hand)
        Deliver(Result(1, 1, 5), &m_Game);
    ASSERT_EQ(m_Timers.m_Set.size(), 50u);
    for (const auto& [id, interval] : m_Timers.m_Set) {
        EXPECT_EQ(id, TIMER_AUTOSTART);
        EXPECT_GE(interval, 2000u);
        EXPECT_LE(interval, 3999u);
    }
}

TEST_F(HandResult, AShortResultShowsNothing)
{
    // One byte short of the full result body: nothing may be shown, sent to the lobby or stored.
    std::vector<uint8_t> bytes = GamePackage(Result(1, 1, 5));
    bytes.pop_back();
    DeliverBytes(bytes);
    EXPECT_TRUE(m_Table.m_Calls.empty());
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    EXPECT_EQ(m_Players.m_Self->m_GameData.m_Items[CGameData::Jf], 0);
}

// A watcher gets the watched player's result of a placement hand: the box
// reads that player's match and the new figures are that player's; the
// watcher's own figures, match, chat and automatic start stay as they were.
TEST_F(HandResult, AWatchersPlacementResultIsTheWatchedPlayersAndLeavesTheOwnAlone)
{
    // The watched player is also the master uid and gets a player entry. The own items are saved
    // first so the test can show they are untouched.
    constexpr uint32_t Watched = 4242;
    m_Data.m_WatchedPlacement.m_InitJf = 1000;
    m_Data.m_WatchedPlacement.m_RoundCount = 3;
    m_Data.m_WatchedPlacement.m_PlacementScores = {0, 30};
    m_Data.m_WatchedPlacement.m_PlacementDws = {2, 3};
    m_Data.m_WatchedPlacementUid = Watched;
    m_Data.m_AutoStart = true;
    m_Players.m_MasterUid = Watched;
    CPlayer& watched = *m_Players.GetOrCreatePlayer(Watched);
    const auto ownBefore = m_Players.m_Self->m_GameData.m_Items;

    qnp::CGameKavrelResult result = Result(1, 1, 5, 0x0101);
    // The game number is 1000 - 1000 + 1 = 1, and the score is 1000 - 995 = 5. That is under
    // threshold 30, so the box takes level 2's title, and the watched player's counters become 999
    // and 995.
    result.info = {0, 0, 1000, 1000};
    result.seatValue = {0, 0, 999, 995};
    Deliver(result, &m_Game);
    EXPECT_EQ(Segments("Title"), "定级赛第1局结果|FF000000");
    EXPECT_EQ(Segments("Body"), "单扣胜|FF000000|(得分+5)|FF0000FF|" + std::string(Spacer) +
                                    "|已得分: 5分[二段]|FF000000|" + Spacer + "|恭喜您获得了胜利|FF000000");
    EXPECT_EQ(m_Table.CallsOf("EndGame").size(), 1u);
    EXPECT_EQ(watched.m_GameData.m_Items[CGameData::ChallengeSelf], 999);
    EXPECT_EQ(watched.m_GameData.m_Items[CGameData::ChallengeAdversary], 995);
    EXPECT_EQ(m_Players.m_Self->m_GameData.m_Items, ownBefore);
    // The watcher's own placement keeps its initial 0.
    EXPECT_EQ(m_Data.m_Placement.m_InitJf, 0);
    EXPECT_TRUE(Chat().empty());
    EXPECT_TRUE(m_Timers.m_Set.empty());
}

}  // namespace
