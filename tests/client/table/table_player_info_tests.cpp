// The seat texts and score bars UpdatePlayerInfo computes, over the real
// scene: the own line online and offline, the bars in and out of a
// challenge, the computer seats' levels with the AI reduction, the seats of
// a table, play type 2 and the placement match, a watched player's seat,
// the card-counter texts, the cards-left suffix, and the cases that change
// nothing.

#include "client/main/CPlayerList.h"
#include "client/main/PlacementMatch.h"
#include "qnp/json_helpers.h"
#include "scene/CHWAProgress.h"
#include "scene/CHWAProgressHorizontal.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using SeatTexts = std::array<std::wstring, 4>;

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

// Levels 1..10 titled "1段".."10段", score_up 100 per level, partner AI
// level 1 and adversary AI level equal to the level; the own player at
// level 5 with 123 points, offline, idle.
struct PlayerInfo {
    PlayerInfo()
    {
        EXPECT_TRUE(f.Build());
        CPlayerList& players = f.players;
        players.m_Self = players.GetOrCreatePlayer(7);
        players.m_Self->m_ShowName = L"甲";
        Own(CGameData::Dw) = 5;
        Own(CGameData::Jf) = 123;
        for (int level = 1; level <= 10; ++level) {
            qnp::CGameKavrelSingleLevel& record = players.m_Levels[level];
            record.level = static_cast<uint8_t>(level);
            record.title = std::to_string(level) + "段";
            record.score_up = level * 100;
            record.ai_self = 1;
            record.ai_adversary = level;
        }
        players.m_MaxLevel = 10;
    }
    int64_t& Own(CGameData::StorageIndex item) { return f.players.m_Self->m_GameData.m_Items[item]; }
    const SeatTexts& Update()
    {
        f.table.UpdatePlayerInfo();
        return f.clientData.m_SeatLines;
    }
    CHWAProgress& Blood(int seat) const { return *CHWAProgress::FromWindow(f.hgeData.m_SeatBars[seat]); }
    CHWAProgressHorizontal& Bar(int index) const { return *CHWAProgressHorizontal::FromWindow(f.hgeData.m_Bars[index]); }

    TableFixture f;
};

}  // namespace

TEST(TablePlayerInfo, OwnLineOnlineAndOffline)
{
    PlayerInfo p;
    EXPECT_EQ(p.Update()[0], L"5段123分");
    p.f.clientData.m_Online = true;
    p.f.clientData.m_EnergyWord = L"内力";
    p.Own(CGameData::Energy) = 4000000000;
    p.Own(CGameData::Active) = 7;
    p.Own(CGameData::ActiveMonth) = 9;
    p.Own(CGameData::JfMonth) = -5000000000;
    EXPECT_EQ(p.Update()[0], L"甲 5段123分 内力:4000000000 月修炼:9 月积分:-5000000000");
    p.f.players.m_MatchId = 3;
    EXPECT_EQ(p.Update()[0], L"甲 5段123分 内力:4000000000 月修炼:7 月积分:-5000000000");
}

TEST(TablePlayerInfo, BarsShowTheWayToTheNextLevel)
{
    PlayerInfo p;
    p.Update();
    EXPECT_EQ(p.Blood(0).GetTextColor(), 0xFFFFFF);
    EXPECT_EQ(p.Blood(0).GetMax(), 500);
    EXPECT_EQ(p.Blood(0).GetValue(), 123);
    EXPECT_EQ(p.Blood(0).GetText(), L"123/500 分");
    EXPECT_EQ(p.Bar(0).GetMax(), 500);
    EXPECT_EQ(p.Bar(0).GetValue(), 123);

    p.Own(CGameData::Dw) = 10;  // the top level: the points alone
    p.Own(CGameData::Jf) = 3000000000;
    p.Update();
    EXPECT_EQ(p.Blood(0).GetText(), L"3000000000 分");
    EXPECT_EQ(p.Blood(0).GetValue(), 2147483647) << "a bar value saturates";
}

TEST(TablePlayerInfo, ChallengeBarsAndComputerLevels)
{
    PlayerInfo p;
    qnp::CGameKavrelSingleLevel& level = p.f.players.m_Levels[5];
    level.challenge_jf_self = 50;
    level.challenge_jf_adversary = 80;
    level.challenge_ai_self = 4;
    level.challenge_ai_adversary = 6;
    p.Own(CGameData::ChallengeSelf) = 30;
    p.Own(CGameData::ChallengeAdversary) = 20;
    for (CHgeWindow* tip : p.f.hgeData.m_TipPictures)
        tip->SetVisible(true);
    const SeatTexts& texts = p.Update();
    EXPECT_EQ(texts[1], L"5段(牌力:1300)");
    EXPECT_EQ(texts[2], L"3段(牌力:700)");
    EXPECT_EQ(texts[3], L"5段(牌力:1300)");
    for (int seat : {0, 1}) {
        EXPECT_EQ(p.Blood(seat).GetTextColor(), 0xFFFF00);
        EXPECT_EQ(p.Blood(seat).GetMax(), 80);
    }
    EXPECT_EQ(p.Blood(0).GetValue(), 30);
    EXPECT_EQ(p.Blood(0).GetText(), L"30 分");
    EXPECT_EQ(p.Blood(1).GetValue(), 20);
    EXPECT_EQ(p.Blood(1).GetText(), L"20 分");
    EXPECT_EQ(p.Bar(2).GetMax(), 80);
    EXPECT_EQ(p.Bar(2).GetValue(), 30);
    EXPECT_EQ(p.Bar(2).GetText(), L"本方 30 分");
    EXPECT_EQ(p.Bar(3).GetValue(), 20);
    EXPECT_EQ(p.Bar(3).GetText(), L"对手 20 分");
    // The score tips are hidden; the challenge button's tip is UpdateButtons'.
    EXPECT_TRUE(p.f.hgeData.m_TipPictures[0]->IsVisible());
    EXPECT_FALSE(p.f.hgeData.m_TipPictures[1]->IsVisible());
    EXPECT_FALSE(p.f.hgeData.m_TipPictures[2]->IsVisible());
}

TEST(TablePlayerInfo, AiReductionOnlyAboveLevel3UpToLevel9)
{
    struct Case {
        int level;
        const wchar_t* adversary;  // title of (AI level - 1) and the AI level's power
    };
    const Case cases[] = {
        {3, L"2段(牌力:400)"}, {4, L"1段(牌力:150)"}, {9, L"6段(牌力:1800)"}, {10, L"9段(牌力:2500)"}};
    for (const Case& c : cases) {
        PlayerInfo p;
        p.f.clientData.m_LevelOffset = 2;
        p.Own(CGameData::Dw) = c.level;
        const SeatTexts& texts = p.Update();
        EXPECT_EQ(texts[1], c.adversary) << c.level;
        EXPECT_EQ(texts[3], c.adversary) << c.level;
        EXPECT_EQ(texts[2], L"(牌力:100)") << "partner level 1: the title of level 0 is empty";
    }
}

TEST(TablePlayerInfo, TableSeatsWithUsersAndComputers)
{
    for (int playType : {1, 2}) {
        PlayerInfo p;
        CPlayerList& players = p.f.players;
        p.f.clientData.m_PlayType = playType;
        players.m_TableIndex = 0;
        players.m_SeatUid[0] = 7;
        players.m_SeatUid[1] = 11;
        players.m_SeatUid[3] = 12;  // no record: an empty seat
        players.m_SeatAiLevel[1] = 3;
        players.m_SeatAiLevel[2] = 5;
        players.m_TableUserMap[7] = Parse(R"({"uid":7,"name":"甲","dw":5,"jf":123})");
        players.m_TableUserMap[11] = Parse(R"({"uid":11,"name":"乙","dw":2,"jf":-4000000000})");
        players.m_LevelNames[2][2] = L"电脑";
        players.m_LevelNames[5][2] = L"不用";
        const SeatTexts& texts = p.Update();
        EXPECT_EQ(texts[0], L"甲 5段123分") << playType;
        EXPECT_EQ(texts[1], L"乙 2段-4000000000分 (AI牌力:400)") << playType;
        EXPECT_EQ(texts[2], playType == 2 ? L"电脑(牌力:900)" : L"4段(牌力:900)") << "the lowest seated level names it";
        EXPECT_EQ(texts[3], L"") << playType;
    }
}

TEST(TablePlayerInfo, SeatsAwayFromATable)
{
    {
        PlayerInfo p;  // play type 2: the room's names and levels
        p.f.clientData.m_PlayType = 2;
        p.f.players.m_LevelNames[5] = {{1, L"东"}, {2, L"南"}, {3, L"西"}};
        p.f.players.m_LevelValues[5] = {{1, 2}, {2, 3}};
        EXPECT_EQ(p.Update(), (SeatTexts{L"5段123分", L"东(牌力:150)", L"南(牌力:400)", L"西(牌力:0)"}));
    }
    {
        PlayerInfo p;  // placement match
        p.f.clientData.m_Placement.m_InitJf = 1000;
        p.Own(CGameData::ChallengeSelf) = 997;
        p.Own(CGameData::ChallengeAdversary) = 960;
        const SeatTexts& texts = p.Update();
        EXPECT_EQ(texts[1], L"定级师");
        EXPECT_EQ(texts[2], L"定级师");
        EXPECT_EQ(texts[3], L"定级师");
    }
}

// The watched player's seat shows that player as its own client does: name,
// figures, bars and, in its placement match, the match and "定级师"; never
// the own name or figures, also when the lobby does not know it.
TEST(TablePlayerInfo, AWatchedPlayerFillsTheBottomSeat)
{
    PlayerInfo p;
    CClientData& data = p.f.clientData;
    CPlayerList& players = p.f.players;
    data.m_Online = true;
    data.m_EnergyWord = L"内力";
    // The watched player's match, as the watch brought it.
    data.m_WatchedPlacement.m_InitJf = 1000;
    data.m_WatchedPlacementUid = 500;
    CPlayer& watched = *players.GetOrCreatePlayer(500);
    watched.m_ShowName = L"乙";
    auto& items = watched.m_GameData.m_Items;
    items[CGameData::Dw] = 3;
    items[CGameData::Jf] = 40;
    items[CGameData::Energy] = 20;
    items[CGameData::ChallengeSelf] = 998;
    items[CGameData::ChallengeAdversary] = 970;
    players.m_MasterUid = 500;

    EXPECT_EQ(p.Update(), (SeatTexts{L"乙 3段40分 内力:20 月修炼:0 月积分:0", L"定级师", L"定级师", L"定级师"}));
    EXPECT_TRUE(InPlacementMatch(data, players));
    EXPECT_EQ(PlacementRounds(data, players), 2);
    EXPECT_EQ(PlacementScore(data, players), 30);

    // Out of the match the computers are the watched player's level's.
    items[CGameData::ChallengeSelf] = 0;
    items[CGameData::ChallengeAdversary] = 0;
    EXPECT_EQ(p.Update(), (SeatTexts{L"乙 3段40分 内力:20 月修炼:0 月积分:0", L"2段(牌力:400)", L"(牌力:100)",
                                     L"2段(牌力:400)"}));
    EXPECT_EQ(p.Blood(0).GetValue(), 40);
    EXPECT_EQ(p.Blood(0).GetMax(), 300);

    players.m_MasterUid = 600;  // not in the lobby's list
    const std::wstring unknown = p.Update()[0];
    EXPECT_EQ(unknown.find(L"甲"), std::wstring::npos) << unknown;
    EXPECT_EQ(unknown.find(L"123分"), std::wstring::npos) << unknown;

    players.m_MasterUid = 0;  // the watch ended: the own line again
    EXPECT_EQ(p.Update()[0], L"甲 5段123分 内力:0 月修炼:0 月积分:0");
}

TEST(TablePlayerInfo, CardCounterTextsAndCardsLeft)
{
    PlayerInfo p;
    CClientData& data = p.f.clientData;
    SetMidHand(data);  // own 20 cards, others face down
    std::fill(data.m_Hands[2].begin(), data.m_Hands[2].end(), 0);
    data.m_Hands[2][0] = Card(0, 3);
    data.m_Hands[2][1] = Card(1, 3);
    std::fill(data.m_Hands[3].begin(), data.m_Hands[3].end(), 0);
    data.m_PlayHistory = {static_cast<uint8_t>(1 << 6 | Card(0, 0)), static_cast<uint8_t>(2 << 6 | Card(2, 12))};

    data.m_CardCounterValue = 0;
    p.Update();
    EXPECT_EQ(data.m_SeatLines2, SeatTexts{});
    EXPECT_EQ(data.m_SeatLines[0], L"5段123分 (20)");
    EXPECT_EQ(data.m_SeatLines[1], L"4段(牌力:900)") << "face down: no count";
    EXPECT_EQ(data.m_SeatLines[2], L"(牌力:100) (2)");
    EXPECT_EQ(data.m_SeatLines[3], L"4段(牌力:900)") << "no cards: no count";
    EXPECT_TRUE(p.f.hgeData.m_CardsLeft[1]->IsVisible());
    EXPECT_FALSE(p.f.hgeData.m_CardsLeft[2]->IsVisible());
    EXPECT_FALSE(p.f.hgeData.m_CardsLeft[3]->IsVisible());

    data.m_CardCounterValue = 1;
    p.Update();
    EXPECT_EQ(data.m_SeatLines2, (SeatTexts{p.f.table.RemainingCardsText(), L"", L"", L""}));
    EXPECT_FALSE(data.m_SeatLines2[0].empty());

    data.m_CardCounterValue = 2;
    p.Update();
    EXPECT_EQ(data.m_SeatLines2, (SeatTexts{p.f.table.RemainingCardsText(), L"A", L"K", L""}));
}

TEST(TablePlayerInfo, NothingChangesWithoutAKnownOwnLevel)
{
    const SeatTexts kept = {L"a", L"b", L"c", L"d"};
    for (int variant = 0; variant < 3; ++variant) {
        PlayerInfo p;
        p.f.table.UpdatePlayerInfo();
        const int value = p.Blood(0).GetValue();
        p.f.clientData.m_SeatLines = kept;
        p.f.clientData.m_SeatLines2 = kept;
        if (variant == 0)
            p.Own(CGameData::Dw) = 11;  // above the highest level
        else if (variant == 1)
            p.f.players.m_Levels.erase(5);
        else
            p.f.players.m_Self = p.f.players.m_DefaultSelf.get();  // no own player
        p.Own(CGameData::Jf) = 456;
        p.f.clientData.m_GameState = 2;
        EXPECT_EQ(p.Update(), kept) << variant;
        EXPECT_EQ(p.f.clientData.m_SeatLines2, kept) << variant;
        EXPECT_EQ(p.Blood(0).GetValue(), value) << variant;
    }
}

TEST(TablePlayerInfo, ReplayShowsTheRecordedNames)
{
    PlayerInfo p;
    CClientData& data = p.f.clientData;
    data.m_ReplayFile = L"game.sjs";
    data.m_Replay.m_Names = {L"东", L"南", L"西", L"北"};
    data.m_GameState = 2;
    data.m_Hands[2][0] = Card(0, 3);
    p.f.players.m_Levels.clear();  // the level table plays no part
    EXPECT_EQ(p.Update(), (SeatTexts{L"东", L"南", L"西 (1)", L"北"}));
}

TEST(TablePlayerInfo, TextsAreComputedBeforeTheSceneStands)
{
    TableFixture f;  // not built: no windows
    f.players.m_Self = f.players.GetOrCreatePlayer(7);
    f.players.m_Self->m_GameData.m_Items[CGameData::Dw] = 1;
    f.players.m_Levels[1].title = "1段";
    f.players.m_MaxLevel = 1;
    f.clientData.m_GameState = 2;
    f.clientData.m_Hands[0][0] = Card(0, 1);
    f.table.UpdatePlayerInfo();
    EXPECT_EQ(f.clientData.m_SeatLines[0], L"1段0分 (1)");
    f.table.DrawMatchPanel();
    f.table.ShowNoticeBox(Parse(R"({"caption":[{"t":"a"}]})"));
    f.table.ShowPartnerInfo(Parse(R"({"username":"b"})"));
}
