// The table's text layer drawn with a recording small font over the real
// scene: the name lines, the information block with its widgets, the
// card-counter lines, the administrator's frame rate and the server's
// coloured seat texts.

#include "client/main/CPlayerList.h"
#include "qnp/json_helpers.h"
#include "recording_font.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "table_fixture.h"
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// Parses a JSON text for the tests' messages. A parse failure is recorded as a failed expectation
// that names the text, but the test goes on with whatever value the parser left.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

// Builds one level record. Score_up is the top of the level's score range, shown as "积分:
// jf/score_up". The two bases are shown as "底分: self:adversary". Both bases default to 1. The
// level is narrowed to uint8_t, so 255, the table level, still fits.
qnp::CGameKavrelSingleLevel Level(int level, const char* title, int scoreUp, int baseSelf = 1, int baseAdversary = 1)
{
    qnp::CGameKavrelSingleLevel record;
    record.level = static_cast<uint8_t>(level);
    record.title = title;
    record.score_up = scoreUp;
    record.basejf_self = baseSelf;
    record.basejf_adversary = baseAdversary;
    return record;
}

// The built scene with the recording font as its small font, an own player
// of level 5 with 123 points and the level table 1..6 known.
struct TextLayer {
    // The fixture must be built before the own player is made. The level table gets score_up
    // level*100 and bases level:level+1, so level 3 shows "底分: 3:4" and level 5 shows "积分:
    // jf/500". Both sets of seat lines are cleared so that a test draws only the names and counter
    // lines it sets itself.
    TextLayer()
    {
        EXPECT_TRUE(f.Build());
        CPlayerList& players = f.players;
        players.m_Self = players.GetOrCreatePlayer(7);
        Own(CGameData::Dw) = 5;
        Own(CGameData::Jf) = 123;
        // Index 0 is only a placeholder so that titles[level] lines up with the level. The loop
        // starts at 1, so there is no level 0 record.
        const char* titles[] = {"", "一段", "二段", "三段", "四段", "五段", "六段"};
        for (int level = 1; level <= 6; ++level)
            players.m_Levels[level] = Level(level, titles[level], level * 100, level, level + 1);
        players.m_MaxLevel = 6;
        for (std::wstring& line : f.clientData.m_SeatLines)
            line.clear();
        for (std::wstring& line : f.clientData.m_SeatLines2)
            line.clear();
        // The raw pointer is taken before ownership moves into the drawing data. After the move,
        // the recording is reached only through font.
        auto recording = std::make_unique<CRecordingFont>(f.hgeData.m_BaseFontSize);
        font = recording.get();
        f.hgeData.m_InfoFont = std::move(recording);
    }
    int64_t& Own(CGameData::StorageIndex item) { return f.players.m_Self->m_GameData.m_Items[item]; }
    // These rights values are what the tests use to turn on administrator-only lines such as the
    // frame rate and latency. Without this call those lines stay hidden.
    void MakeAdmin()
    {
        f.players.m_Self->m_Info.right = 1;
        f.players.m_Self->m_Info.adminright = 255u << 24;
    }
    int W() const { return static_cast<int>(f.hgeData.m_Root->GetWidth()); }
    int H() const { return static_cast<int>(f.hgeData.m_Root->GetHeight()); }
    int M() const { return f.hgeData.m_BaseFontSize; }
    // The top of information line n (0 the first) when every line before it
    // is a plain one.
    int LineTop(int n) const { return 8 + n * (M() + M() / 4 + 2); }
    // Clears the recording first, so the returned texts come from this one panel draw only and not
    // from earlier frames.
    Texts Draw()
    {
        font->m_Texts.clear();
        f.table.DrawMatchPanel();
        return font->Drawn();
    }
    // Draws a frame as the main window runs one: the engine's delta for the
    // frame function, the frame at tick count tick, then the throttle's time
    // of the last frame.
    Texts DrawFrameAt(uint32_t tick, float delta)
    {
        f.clock.SetTickCount(tick);
        f.hgeData.m_FrameTime = delta;
        Texts texts = Draw();
        // Set after the draw so that the next frame sees this tick as its previous one, the way
        // the throttle records a finished frame.
        f.hgeData.m_LastFrameTime = tick;
        return texts;
    }

    TableFixture f;
    CRecordingFont* font = nullptr;  // owned by the drawing data
};

}  // namespace

TEST(TableTextLayer, OwnNameOnlineAlternatesColoursAndPlacesItsWidgets)
{
    TextLayer t;
    t.f.clientData.m_Online = true;
    // The caret and spaces decide where the coloured pieces split. The whole six-character line
    // still takes six half-width cells when it is centred.
    t.f.clientData.m_SeatLines[0] = L"A^B  C";
    t.f.players.m_MaxLevel = -1;  // no information block
    ASSERT_EQ(t.Draw(), (Texts{L"A B ", L"C"}));
    const int half = t.M() / 2;
    // The line is centred on the window. With a base size of 16, half is 8, the line is 48 wide
    // and x is (W - 48) / 2.
    const int x = (t.W() - 6 * half) / 2;
    // The name sits 5 pixels above the bottom edge, with its full height M above that.
    const int y = t.H() - t.M() - 5;
    const CRecordingFont::Text& first = t.font->m_Texts[0];
    const CRecordingFont::Text& second = t.font->m_Texts[1];
    EXPECT_EQ(first.colour, 0xFFFFFF00u);
    EXPECT_EQ(second.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(first.x, static_cast<float>(x));
    EXPECT_FLOAT_EQ(first.y, static_cast<float>(y));
    // The white piece starts four half cells after the yellow piece "A B ", which is four
    // characters long.
    EXPECT_FLOAT_EQ(second.x, static_cast<float>(x + 4 * half));

    // The name's bar frames the text with 8 pixels on each side and 2 above. With M 16 it is 64
    // wide and 23 high.
    CHgeWindow* bar = t.f.hgeData.m_Bars[0];
    EXPECT_FLOAT_EQ(bar->GetX(), static_cast<float>(x - 8));
    EXPECT_FLOAT_EQ(bar->GetY(), static_cast<float>(y - 2));
    EXPECT_FLOAT_EQ(bar->GetWidth(), static_cast<float>(6 * half + 16));
    EXPECT_FLOAT_EQ(bar->GetHeight(), static_cast<float>(t.M() + 7));
    // The corner radius follows the desktop scale truncated to an integer, but it never drops
    // below 1.
    EXPECT_EQ(CHWAProgressHorizontal::FromWindow(bar)->GetCornerRadius(),
              std::max(1, static_cast<int>(t.f.hgeData.m_Desktop->GetScale())));

    // The player-info button starts 18 pixels past five half cells of the name. The save-list
    // button follows it at one and a half info-button widths, truncated. The bottoms of both
    // buttons line up with the text's bottom at y + M.
    const CHgeWindow* info = t.f.hgeData.m_Buttons[CHgeData::ButtonPlayerInfo];
    const CHgeWindow* saves = t.f.hgeData.m_Buttons[CHgeData::ButtonSaveList];
    const float infoX = static_cast<float>(x + 5 * half + 18);
    EXPECT_FLOAT_EQ(info->GetX(), infoX);
    EXPECT_FLOAT_EQ(info->GetY(), static_cast<float>(y + t.M()) - info->GetScreenHeight());
    EXPECT_FLOAT_EQ(saves->GetX(), infoX + std::trunc(1.5f * info->GetScreenWidth()));
    EXPECT_FLOAT_EQ(saves->GetScreenBottom(), static_cast<float>(y + t.M()));
}

TEST(TableTextLayer, NameLinesRunAlongTheEdgesInTheirColours)
{
    struct Case {
        const char* name;
        int playType;
        bool challenge;
        std::vector<DWORD> colours;  // by view seat
    };
    // Play type 1 shows white, or yellow when either challenge item is set. Play type 2 takes
    // colours from m_LevelColors for the own level 5, keyed by view seat. A seat with no entry,
    // here seat 3, is white.
    const Case cases[] = {
        {"level play", 1, false, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"in a challenge", 1, true, {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00}},
        {"room colours, an absent one white", 2, true, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        TextLayer t;
        t.f.players.m_MaxLevel = -1;
        t.f.clientData.m_PlayType = c.playType;
        t.Own(CGameData::ChallengeSelf) = c.challenge ? 3 : 0;
        t.Own(CGameData::ChallengeAdversary) = c.challenge ? 4 : 0;
        t.f.players.m_LevelColors[5] = {{0, 0xFF102030}, {1, 0xFF405060}, {2, 0xFF708090}};
        t.f.clientData.m_SeatLines = {L"自己x", L"右家", L"对家yy", L"左家z"};
        ASSERT_EQ(t.Draw(), (Texts{L"自己x", L"右家", L"对家yy", L"左家z"})) << c.name;
        const int m = t.M();
        const int half = m / 2;
        const std::vector<CRecordingFont::Text>& drawn = t.font->m_Texts;
        for (size_t seat = 0; seat < 4; ++seat)
            EXPECT_EQ(drawn[seat].colour, c.colours[seat]) << c.name << " seat " << seat;
        // "自己x" is two full-width characters and one half-width character, so it is 2m + half
        // wide. "左家z" has the same width, which is why seat 3 is also centred with own.
        const int own = 2 * m + half;
        EXPECT_EQ(drawn[0].direction, 'R');
        EXPECT_FLOAT_EQ(drawn[0].x, static_cast<float>((t.W() - own) / 2));
        EXPECT_FLOAT_EQ(drawn[0].y, static_cast<float>(t.H() - m - 5));
        EXPECT_EQ(drawn[1].direction, 'U');
        EXPECT_FLOAT_EQ(drawn[1].x, static_cast<float>(t.W() - 5 - m));
        // Seat 1 runs upward, so its y is the bottom end of the text. Centring the 2m-wide "右家"
        // gives (H - 2m) / 2 + 2m.
        EXPECT_FLOAT_EQ(drawn[1].y, static_cast<float>((t.H() - 2 * m) / 2 + 2 * m));
        EXPECT_EQ(drawn[2].direction, 'R');
        EXPECT_FLOAT_EQ(drawn[2].x, static_cast<float>((t.W() - (2 * m + 2 * half)) / 2));
        EXPECT_FLOAT_EQ(drawn[2].y, 5);
        EXPECT_EQ(drawn[3].direction, 'D');
        EXPECT_FLOAT_EQ(drawn[3].x, static_cast<float>(5 + m));
        // Seat 3 runs downward, so its y is the top end of the text and its x sits m in from the
        // left margin.
        EXPECT_FLOAT_EQ(drawn[3].y, static_cast<float>((t.H() - own) / 2));
    }
}

TEST(TableTextLayer, UnknownLevelEndsTheBlockAfterTheReplayLines)
{
    TextLayer t;
    // Being an administrator would normally add the latency and frame-rate lines. The card counter
    // and game state would add the counter line. None of them appears, which shows the block stops
    // right after the replay lines.
    t.MakeAdmin();
    t.f.clientData.m_ReplayFile = L"game.sjs";
    t.f.clientData.m_Replay.m_ReplayPosition = 3;
    t.f.clientData.m_Replay.m_Plays.resize(10);
    t.f.clientData.m_Replay.m_StartTime = 1700000000;
    t.f.clientData.m_Replay.m_Time = 1700000600;
    t.f.clientData.m_GameState = 2;
    t.f.clientData.m_CardCounterTime = 500;
    t.f.clientData.m_PlayLatency = 40;
    t.f.clock.Advance(600);  // the next frame measures a frame rate: none is shown
    t.Own(CGameData::Dw) = 7;  // above the highest level
    // The replay line shows the position and the number of plays, 3/10. The start and end lines
    // format the replay's start and current times.
    const Texts replay = {L"复盘: 3/10", L"开始: " + Utf8ToWide(FormatTime(1700000000)),
                          L"结束: " + Utf8ToWide(FormatTime(1700000600))};
    EXPECT_EQ(t.Draw(), replay);
    for (int line = 0; line < 3; ++line) {
        EXPECT_FLOAT_EQ(t.font->m_Texts[line].x, 8);
        EXPECT_FLOAT_EQ(t.font->m_Texts[line].y, static_cast<float>(t.LineTop(line)));
        EXPECT_EQ(t.font->m_Texts[line].colour, 0xFFFFFFFFu);
    }
    // Level 5 is removed so that a level at or below m_MaxLevel with no record ends the block in
    // the same way as a level above the maximum.
    t.f.players.m_Levels.erase(5);
    t.Own(CGameData::Dw) = 5;  // within the highest level but without a record
    EXPECT_EQ(t.Draw(), replay);
}

TEST(TableTextLayer, AtATableTheScoresOrTheLowestReadyBase)
{
    struct Case {
        const char* name;
        std::vector<int64_t> scores;
        std::string users;
        bool level255;
        Texts expected;
    };
    // In the second case, only players with status 1 count and the lowest dw among them is 3.
    // Level 3's self base, 3, is shown. The first case checks that a 64-bit score below the int32
    // range prints in full. Note that the colons here are full-width.
    const Case cases[] = {
        {"match scores", {5, -3000000000LL}, "[]", true, {L"比分：5 vs -3000000000"}},
        {"one score: the base of the lowest ready level", {5}, R"([{"status":1,"dw":3},{"status":1,"dw":4}])",
         true, {L"底分：3"}},
        {"onlookers only: level 255", {}, R"([{"status":2,"dw":3}])", true, {L"底分：9"}},
        {"no level 255: nothing", {}, "[]", false, {}},
    };
    for (const Case& c : cases) {
        TextLayer t;
        // Any table index makes the panel show the table lines in place of the level lines.
        t.f.players.m_TableIndex = 4;
        t.f.players.m_VirtualJf = c.scores;
        for (const Json::Value& user : Parse(c.users))
            t.f.players.m_TableUsers.push_back(user);
        if (c.level255)
            t.f.players.m_Levels[255] = Level(255, "桌", 0, 9, 9);
        EXPECT_EQ(t.Draw(), c.expected) << c.name;
    }
}

TEST(TableTextLayer, PlacementMatchLines)
{
    struct Case {
        int state;
        std::vector<int> dws;
        Texts expected;
    };
    // The expectations match a level taken as the dws entry in the same place as the highest
    // placement score not above the shown 40. Here that is 30, the second entry. That entry is
    // then kept within 0 and the top level: 30 becomes 六段 and -4 becomes level 0, whose title is
    // empty. State 2 counts the game in progress, so "已 3 局" becomes "第 4 局".
    const Case cases[] = {
        {0, {1, 2, 3}, {L"定级赛: 已 3 局", L"已得分: 40分[二段]"}},
        {2, {1, 2, 3}, {L"定级赛: 第 4 局", L"已得分: 40分[二段]"}},
        {0, {1, 30, 3}, {L"定级赛: 已 3 局", L"已得分: 40分[六段]"}},   // raised no higher than the top
        {0, {-4, -4, 3}, {L"定级赛: 已 3 局", L"已得分: 40分[]"}},       // lowered no lower than 0
    };
    for (const Case& c : cases) {
        TextLayer t;
        t.f.clientData.m_Placement.m_InitJf = 1000;
        t.Own(CGameData::ChallengeSelf) = 997;
        t.Own(CGameData::ChallengeAdversary) = 960;
        t.f.clientData.m_Placement.m_PlacementScores = {0, 30, 60};
        t.f.clientData.m_Placement.m_PlacementDws = c.dws;
        t.f.clientData.m_GameState = c.state;
        EXPECT_EQ(t.Draw(), c.expected);
    }
}

TEST(TableTextLayer, LevelLinesAndTheirBarsAndTips)
{
    struct Case {
        const char* name;
        int level;
        int reduction;
        Texts expected;
    };
    // The reduction note appears only for levels 4 to 9. When it applies, the bases come from the
    // reduced level: level 5 minus 2 shows level 3's 3:4, and level 9 minus 2 shows level 7's 7:8.
    // Score_up always comes from the actual level.
    const Case cases[] = {
        {"reduced level", 5, 2, {L"积分赛: 五段(智能降2级)", L"积分: 123/500", L"底分: 3:4"}},
        {"no reduction below level 4", 3, 2, {L"积分赛: 三段", L"积分: 123/300", L"底分: 3:4"}},
        {"reduction at level 9", 9, 2, {L"积分赛: 九段(智能降2级)", L"积分: 123/900", L"底分: 7:8"}},
        {"no reduction above level 9", 10, 2, {L"积分赛: 十段", L"积分: 123/1000", L"底分: 10:11"}},
    };
    for (const Case& c : cases) {
        TextLayer t;
        t.f.players.m_Levels[7] = Level(7, "七段", 700, 7, 8);
        t.f.players.m_Levels[9] = Level(9, "九段", 900, 9, 10);
        t.f.players.m_Levels[10] = Level(10, "十段", 1000, 10, 11);
        t.f.players.m_MaxLevel = 10;
        t.Own(CGameData::Dw) = c.level;
        t.f.clientData.m_LevelOffset = c.reduction;
        EXPECT_EQ(t.Draw(), c.expected) << c.name;
    }

    TextLayer t;
    // With an offset of 1, level 5 shows level 4's bases. Making them equal collapses "4:4" to a
    // single "4".
    t.f.players.m_Levels[4].basejf_adversary = 4;  // equal bases show once
    t.f.clientData.m_LevelOffset = 1;
    ASSERT_EQ(t.Draw(), (Texts{L"积分赛: 五段(智能降1级)", L"积分: 123/500", L"底分: 4"}));
    const int m = t.M();
    const int lineHeight = m + m / 4;
    // The score line sits 2 pixels below its plain top. The extra room after it, lineHeight + 4,
    // holds the seat bar. With M 16, LineTop(1) is 30, so the score text is at 32 and barTop is
    // 54.
    EXPECT_FLOAT_EQ(t.font->m_Texts[1].y, static_cast<float>(t.LineTop(1) + 2));
    const int barTop = t.LineTop(1) + lineHeight + 4;
    EXPECT_FLOAT_EQ(t.font->m_Texts[2].y, static_cast<float>(barTop));

    CHgeData& hge = t.f.hgeData;
    const int image = CHWAProgress::FromWindow(hge.m_SeatBars[0])->GetImageHeight();
    EXPECT_FLOAT_EQ(hge.m_SeatBars[0]->GetX(), static_cast<float>(8 + 3 * m));
    EXPECT_FLOAT_EQ(hge.m_SeatBars[0]->GetY(), static_cast<float>(barTop + m - image));
    EXPECT_FLOAT_EQ(hge.m_TipPictures[2]->GetX(), hge.m_SeatBars[0]->GetScreenRight());
    EXPECT_FLOAT_EQ(hge.m_TipPictures[2]->GetY(), hge.m_SeatBars[0]->GetScreenY() + static_cast<float>(image));
    // The bottom-left bars use a height of 1.3 M truncated, which is 20 for M 16. Bar 2 sits 8
    // above the bottom and bar 3 is stacked above it with another 8-pixel gap, so with M 16 they
    // are at H - 28 and H - 56.
    const int barHeight = static_cast<int>(1.3f * static_cast<float>(m));
    for (int index : {2, 3}) {
        const CHgeWindow* bar = hge.m_Bars[index];
        EXPECT_FLOAT_EQ(bar->GetX(), 8);
        EXPECT_FLOAT_EQ(bar->GetY(), static_cast<float>(index == 2 ? t.H() - barHeight - 8
                                                                   : t.H() - 2 * barHeight - 16));
        EXPECT_FLOAT_EQ(bar->GetWidth(), static_cast<float>(8 * m));
        EXPECT_FLOAT_EQ(bar->GetHeight(), static_cast<float>(barHeight));
        EXPECT_EQ(CHWAProgressHorizontal::FromWindow(hge.m_Bars[index])->GetFontSize(), m);
    }
}

TEST(TableTextLayer, ChallengeLineAndItsBars)
{
    TextLayer t;
    t.Own(CGameData::ChallengeSelf) = 30;
    t.Own(CGameData::ChallengeAdversary) = 20;
    t.f.clientData.m_LevelOffset = 2;
    // The challenge replaces all three level lines with one line. Both seat bars then share the
    // next line's position.
    ASSERT_EQ(t.Draw(), (Texts{L"挑战赛: 六段"}));
    CHgeData& hge = t.f.hgeData;
    const int m = t.M();
    const int image = CHWAProgress::FromWindow(hge.m_SeatBars[0])->GetImageHeight();
    const float barY = static_cast<float>(t.LineTop(1) + m - image);
    EXPECT_FLOAT_EQ(hge.m_SeatBars[0]->GetY(), barY);
    EXPECT_FLOAT_EQ(hge.m_SeatBars[1]->GetX(), hge.m_SeatBars[0]->GetX());
    EXPECT_FLOAT_EQ(hge.m_SeatBars[1]->GetY(), barY);
    EXPECT_FLOAT_EQ(hge.m_TipPictures[1]->GetX(), hge.m_SeatBars[0]->GetScreenRight());
    // This tip sits 4 pixels lower under the bar than tip 2 does under the level bar.
    EXPECT_FLOAT_EQ(hge.m_TipPictures[1]->GetY(), hge.m_SeatBars[0]->GetScreenY() + static_cast<float>(image + 4));
}

TEST(TableTextLayer, PropLinesForVisibleButtonsInPlayType2)
{
    TextLayer t;
    t.f.clientData.m_PlayType = 2;
    // The redeal count adds the gift and buy counts, 1 + 2 = 3. A prop line appears only while its
    // button is visible.
    t.f.players.m_PropCounts = {{"redeal_gift", 1}, {"redeal_buy", 2}, {"swappai_gift", 4}};
    t.f.hgeData.m_Buttons[CHgeData::ButtonRedeal]->SetVisible(true);
    t.f.hgeData.m_Buttons[CHgeData::ButtonSwapCards]->SetVisible(false);
    EXPECT_EQ(t.Draw(), (Texts{L"重发道具: 3"}));
    t.f.hgeData.m_Buttons[CHgeData::ButtonSwapCards]->SetVisible(true);
    EXPECT_EQ(t.Draw(), (Texts{L"重发道具: 3", L"换牌道具: 4"}));
    t.f.players.m_PropCounts.clear();
    EXPECT_EQ(t.Draw(), Texts{});
}

TEST(TableTextLayer, CardCounterLinesWhilePlaying)
{
    TextLayer t;
    t.f.clientData.m_PlayType = 2;  // no level lines
    t.f.clientData.m_GameState = 2;
    t.f.clientData.m_CardCounterTime = 180;
    t.f.clientData.m_SeatLines2 = {L"AA", L"K", L"QQQ", L"2"};
    CHgeData& hge = t.f.hgeData;
    // 180 seconds of counter time are shown as three minutes. The seat lines come first in
    // view-seat order, and the status line comes last.
    const Texts all = {L"AA", L"K", L"QQQ", L"2", L"记牌: 最后3分钟 "};
    EXPECT_EQ(t.Draw(), all);
    const int m = t.M();
    const float gap = 4 * hge.m_Desktop->GetScale();
    const std::vector<CRecordingFont::Text>& drawn = t.font->m_Texts;
    for (size_t seat = 0; seat < 4; ++seat)
        EXPECT_EQ(drawn[seat].colour, 0xFF00FFFFu);
    // Each counter line keeps a gap of 4 times the desktop scale from the inner edge of its seat's
    // hand. Lines above or to the right of an edge also move back by the line height m.
    EXPECT_FLOAT_EQ(drawn[0].y, hge.m_InnerHandEdges[0] - m - gap);
    EXPECT_EQ(drawn[1].direction, 'U');
    EXPECT_FLOAT_EQ(drawn[1].x, hge.m_InnerHandEdges[1] - m - gap);
    EXPECT_FLOAT_EQ(drawn[2].y, hge.m_InnerHandEdges[2] + gap);
    EXPECT_EQ(drawn[3].direction, 'D');
    EXPECT_FLOAT_EQ(drawn[3].x, hge.m_InnerHandEdges[3] + m + gap);
    EXPECT_FLOAT_EQ(drawn[4].y, static_cast<float>(t.LineTop(0)));
    EXPECT_EQ(drawn[4].colour, 0xFFFFFFFFu);

    // A visible redeal button drops the own counter line. Watching another player's seat drops all
    // four seat lines.
    hge.m_Buttons[CHgeData::ButtonRedeal]->SetVisible(true);  // the own line gives way
    EXPECT_EQ(t.Draw(), (Texts{L"K", L"QQQ", L"2", L"记牌: 最后3分钟 "}));
    t.f.players.m_MasterUid = 9;  // watching another player
    EXPECT_EQ(t.Draw(), (Texts{L"记牌: 最后3分钟 "}));
    // With neither time nor rounds left, both the status line and the seat lines disappear.
    t.f.clientData.m_CardCounterTime = 0;
    t.f.clientData.m_CardCounterRound = 0;
    EXPECT_EQ(t.Draw(), Texts{});
}

// A whole own line (every card not in the own hand) wider than the room
// between the side seats' hands: drawn with the large font made smaller to
// fill that room, its bottom where the line's would be.
TEST(TableTextLayer, OwnCardCounterLineWiderThanTheRoomBetweenTheSideHandsShrinksIntoIt)
{
    TextLayer t;
    t.f.clientData.m_PlayType = 2;
    t.f.clientData.m_GameState = 2;
    CHgeData& hge = t.f.hgeData;
    const float gap = 4 * hge.m_Desktop->GetScale();
    const float left = hge.m_InnerHandEdges[3] + gap;
    const float room = hge.m_InnerHandEdges[1] - gap - left;
    // The large font is 1.5 times the base size. The overlong line must go through this font
    // rather than the small one.
    auto recording = std::make_unique<CRecordingFont>(t.M() * 3 / 2);
    CRecordingFont* large = recording.get();
    hge.m_LargeFont = std::move(recording);
    // Ten more half-width eights than fit between the side hands guarantee that the line is too
    // wide.
    const std::wstring line(static_cast<size_t>(room / static_cast<float>(t.M() / 2)) + 10, L'8');
    t.f.clientData.m_SeatLines2[0] = line;
    t.Draw();
    EXPECT_EQ(t.font->Find(line), nullptr);
    const CRecordingFont::Text* drawn = large->Find(line);
    ASSERT_NE(drawn, nullptr);
    // The scale shrinks the large font's full width to exactly the room. The top is then raised by
    // the scaled height, so the bottom stays gap pixels above the own hand's edge.
    const float scale = room / static_cast<float>(large->Width(line));
    EXPECT_FLOAT_EQ(drawn->scale, scale);
    EXPECT_FLOAT_EQ(drawn->x, left);
    EXPECT_FLOAT_EQ(drawn->y, hge.m_InnerHandEdges[0] - gap - static_cast<float>(t.M() * 3 / 2) * scale);
    EXPECT_EQ(drawn->colour, 0xFF00FFFFu);
    // The large font's scale is restored after the draw, so later texts drawn with it are not
    // shrunk.
    EXPECT_FLOAT_EQ(large->GetScale(), 1.0f);
    const CTableTexts::TextRect rect = t.f.table.CardCounterLineRects()[0];
    EXPECT_FLOAT_EQ(rect.x + rect.width, left + room);

    // One that fits stays the small font's, centred.
    const std::wstring fitting(static_cast<size_t>(room / static_cast<float>(t.M() / 2)) - 2, L'8');
    t.f.clientData.m_SeatLines2[0] = fitting;
    t.Draw();
    ASSERT_NE(t.font->Find(fitting), nullptr);
    EXPECT_FLOAT_EQ(t.font->Find(fitting)->x, static_cast<float>((t.W() - t.font->Width(fitting)) / 2));
    EXPECT_FLOAT_EQ(t.font->Find(fitting)->scale, 1.0f);
}

TEST(TableTextLayer, FrameRateAndLatencyForAdministrators)
{
    TextLayer t;
    t.f.clientData.m_PlayType = 2;
    t.f.clientData.m_PlayLatency = 35;
    const uint32_t start = t.f.clock.GetTickCount();
    // The first frame only starts the measuring period. Even for an administrator, no rate appears
    // until 500 ms have passed.
    EXPECT_EQ(t.DrawFrameAt(start, 1.0f / 57), Texts{}) << "not an administrator";
    t.MakeAdmin();
    EXPECT_EQ(t.DrawFrameAt(start + 17, 1.0f / 57), (Texts{L"延迟: 35ms"})) << "no average before 500 ms";
    // About 56 frames a second: 28 frames in the 500 ms after the first.
    for (uint32_t frame = 2; frame < 28; ++frame)
        t.DrawFrameAt(start + frame * 500 / 28, 1.0f / 57);
    EXPECT_EQ(t.DrawFrameAt(start + 500, 1.0f / 57), (Texts{L"帧率: 60fps", L"延迟: 35ms"}));
    // 66 frames a second: 33 frames in the next 500 ms.
    for (uint32_t frame = 1; frame < 33; ++frame)
        EXPECT_EQ(t.DrawFrameAt(start + 500 + frame * 500 / 33, 1.0f / 66), (Texts{L"帧率: 60fps", L"延迟: 35ms"}))
            << "the average is kept for 500 ms";
    // The new rate appears only at the end of the next 500 ms period. The 66 frames a second here
    // matches the 33 frames drawn in that half second.
    EXPECT_EQ(t.DrawFrameAt(start + 1000, 1.0f / 66), (Texts{L"帧率: 66fps", L"延迟: 35ms"}));
}

TEST(TableTextLayer, FrameRateCountsTheFramesDrawnPerSecond)
{
    // The engine's timer restarts when a change wakes the frames from rest,
    // so the delta of a frame drawn just after a change is only the moment
    // since it; the line counts the frames drawn in each period instead.
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t apart;  // milliseconds from frame to frame
        float delta;     // the engine's delta of every frame
        const wchar_t* shown;
    };
    // In the second case the start is 256 ms before the 32-bit tick count wraps. The 1100 ms run
    // therefore crosses the wrap, and the shown rate must still be right.
    const Case cases[] = {
        {"busy, the timer restarted before each frame", 100000, 16, 0.00013f, L"帧率: 60fps"},
        {"idle, a frame every 250 ms after a change", 0xFFFFFF00u, 250, 0.00013f, L"帧率: 4fps"},
        {"busy, the engine's delta true", 100000, 20, 0.02f, L"帧率: 50fps"},
    };
    for (const Case& c : cases) {
        TextLayer t;
        t.MakeAdmin();
        t.f.clientData.m_PlayType = 2;
        Texts shown;
        for (uint32_t since = 0; since <= 1100; since += c.apart)
            shown = t.DrawFrameAt(c.start + since, c.delta);
        EXPECT_EQ(shown, Texts{c.shown}) << c.name;
    }
    // A frame after a rest ends a period that holds the rest.
    TextLayer t;
    t.MakeAdmin();
    t.f.clientData.m_PlayType = 2;
    const uint32_t start = t.f.clock.GetTickCount();
    for (uint32_t since = 0; since <= 512; since += 16)
        t.DrawFrameAt(start + since, 0.016f);
    EXPECT_EQ(t.DrawFrameAt(start + 512 + 1500, 0.00013f), Texts{L"帧率: 1fps"}) << "one frame in 1.5 s";
}

TEST(TableTextLayer, ServerSeatTextsReplaceNamesAndBlock)
{
    TextLayer t;
    t.f.clientData.m_SeatLines = {L"自己", L"右", L"对", L"左"};
    t.f.clientData.m_SeatColorTexts = Parse(
        R"({"proto":"ps_text","pt":[{"ts":[{"t":"a"}]},{"ts":[{"t":"b"}]},{"ts":[{"t":"c"}]}],)"
        R"("ltt":{"ts":[{"t":"x"}]}})");
    // A ps_text message with fewer than four seat entries suppresses the names, the seat texts and
    // the information block alike.
    EXPECT_EQ(t.Draw(), Texts{}) << "three seats: nothing at all";

    t.f.clientData.m_SeatColorTexts["proto"] = "other";
    // The three block lines are the level line, the score line and the base line of the own level
    // 5.
    EXPECT_EQ(t.Draw().size(), 4u + 3u) << "another proto: the names and the block";

    t.f.players.m_Seat = 1;  // view seat v shows table seat v + 1
    t.f.clientData.m_GameState = 2;
    std::fill_n(t.f.clientData.m_Hands[1].begin(), 13, static_cast<uint8_t>(9));  // table seat 2
    t.f.clientData.m_SeatColorTexts = Parse(
        R"({"proto":"ps_text","defcolor":4278190335,"pt":[)"
        R"({"ts":[{"t":"seat0"}]},)"
        R"({"defcolor":4278255360,"ts":[{"t":"AB"},{"t":"CD{PC2}","c":4294901760}]},)"
        R"({"ts":[{"t":"up"},{"t":"x","c":16}]},)"
        R"({"ts":[]}],)"
        R"("ltt":{"defcolor":4278190080,"ts":[{"t":"L1"},{"t":"over","c":1},{"t":""},{"t":"\\n"},{"t":"L2"}]}})");
    const Texts drawn = t.Draw();
    // View 2 maps to table seat 3, whose segment list is empty, so nothing is drawn for it. The
    // {PC2} placeholder becomes " (13)" for the thirteen entries filled in above. The empty
    // top-left segment draws nothing. The literal backslash-n segment starts a new line.
    ASSERT_EQ(drawn, (Texts{L"AB", L"CD (13)", L"up", L"x", L"seat0", L"L1", L"over", L"L2"}));
    const std::vector<CRecordingFont::Text>& texts = t.font->m_Texts;
    const int m = t.M();
    const int half = m / 2;
    // View 0: table seat 1, the seat's own default and the segment's colour.
    const int ownWidth = 2 * half + 7 * half;
    EXPECT_EQ(texts[0].colour, 0xFF00FF00u);
    EXPECT_EQ(texts[1].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(texts[0].x, std::trunc((t.W() - ownWidth) / 2.0f));
    EXPECT_FLOAT_EQ(texts[0].y, static_cast<float>(t.H() - m - 5));
    EXPECT_FLOAT_EQ(texts[1].x, texts[0].x + 2 * half);
    // View 1 (table seat 2) runs up, the next segment above the first.
    const int upWidth = 3 * half;
    EXPECT_EQ(texts[2].direction, 'U');
    EXPECT_EQ(texts[2].colour, 0xFF0000FFu) << "the message's default";
    EXPECT_EQ(texts[3].colour, 16u);
    EXPECT_FLOAT_EQ(texts[2].x, static_cast<float>(t.W() - 5 - m));
    // The upward line's y is the bottom end of "up" plus "x", three half cells in all, centred on
    // the height.
    EXPECT_FLOAT_EQ(texts[2].y, std::trunc((t.H() - upWidth) / 2.0f + upWidth));
    EXPECT_FLOAT_EQ(texts[3].y, texts[2].y - 2 * half);
    // View 3 (table seat 0) runs down.
    EXPECT_EQ(texts[4].direction, 'D');
    EXPECT_FLOAT_EQ(texts[4].x, static_cast<float>(m + 5));
    // The top-left lines: one segment per line, drawn over each other.
    EXPECT_EQ(texts[5].colour, 0xFF000000u);
    EXPECT_EQ(texts[6].colour, 1u);
    EXPECT_EQ(texts[7].colour, 1u) << "the last colour stays";
    EXPECT_FLOAT_EQ(texts[5].y, 8);
    EXPECT_FLOAT_EQ(texts[6].y, 8);
    EXPECT_FLOAT_EQ(texts[7].y, static_cast<float>(8 + m + m / 4 + 2));
    EXPECT_FLOAT_EQ(texts[7].x, 8);
}

TEST(TableTextLayer, WronglyTypedSeatTextsFallBackToDefaults)
{
    const std::string seats = R"([{"ts":[{"t":"a"}]},{"ts":[]},{"ts":[]},{"ts":[]}])";
    struct Case {
        std::string message;
        Texts drawn;
        DWORD colour;  // of the first text
    };
    // A non-numeric or negative default colour falls back to white. A numeric t that is not a
    // string is drawn as an empty text, while an array t is skipped. A "ts" or "pt" of the wrong
    // JSON type draws nothing at all, and neither does an "ltt" given as an array.
    const Case cases[] = {
        {R"({"proto":"ps_text","defcolor":"red","pt":)" + seats + "}", {L"a"}, 0xFFFFFFFF},
        {R"({"proto":"ps_text","defcolor":-1,"pt":)" + seats + "}", {L"a"}, 0xFFFFFFFF},
        {R"({"proto":"ps_text","pt":[{"defcolor":1.5,"ts":[{"t":5,"c":"x"},{"t":"b","c":[1]}]},1,"s",null]})",
         {L"", L"b"}, 0xFFFFFFFF},
        {R"({"proto":"ps_text","pt":[{"ts":"abc"},{"ts":{"t":"a"}},{},[]],"ltt":[{"t":"q"}]})", {}, 0},
        {R"({"proto":"ps_text","pt":{"0":1,"1":2,"2":3,"3":4}})", {}, 0},
        {R"({"proto":"ps_text","pt":)" + seats + R"(,"ltt":{"defcolor":true,"ts":[{"t":["x"]},{"t":"y"}]}})",
         {L"a", L"y"}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        TextLayer t;
        t.f.clientData.m_SeatColorTexts = Parse(c.message);
        Texts drawn;
        ASSERT_NO_THROW(drawn = t.Draw()) << c.message;
        EXPECT_EQ(drawn, c.drawn) << c.message;
        // The expected colour is checked only when something was drawn, so the 0 in the empty
        // cases is never read.
        if (!t.font->m_Texts.empty()) {
            EXPECT_EQ(t.font->m_Texts[0].colour, c.colour) << c.message;
        }
    }
}
