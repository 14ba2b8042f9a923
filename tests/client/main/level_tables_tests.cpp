/*
 * Tests how the lobby builds its single-player level tables from the "kavrelsinglelevels" JSON
 * command, and how the placement-match helpers read related data. Each test delivers JSON through
 * the LobbyLifeFixture and then inspects m_Players and m_Data. These hold the level records,
 * per-level name, colour and value maps, AI powers and placement thresholds. In the plain form,
 * rows are keyed by "level" and score_init is scaled. With playtype 2, rows are keyed by "dw" and
 * each level's score_up comes from the next row's "jf".
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "client/main/PlacementMatch.h"
#include "tests/client/main/LobbyLifeFixture.h"

namespace {

class LevelTables : public LobbyLifeFixture {
protected:
    // at() makes a missing level fail the test with an exception instead of quietly inserting an
    // empty record.
    const qnp::CGameKavrelSingleLevel& Level(int level) { return m_Players.m_Levels.at(level); }
};

}  // namespace

// score_init is scoreInit times the ratio raised to the level, e.g. 10 × 2^3 = 80. The product
// wraps in 64 bits and only the low 32 bits are kept, so 2^31 becomes INT32_MIN and 2^40 becomes
// 0. The colour "#FF0000" is stored with its bytes reversed, giving 0xFF.
TEST_F(LevelTables, ScoresScaleByRatioToThePowerOfTheLevelWrappingIn64Bits)
{
    struct Case {
        const char* ratio;
        int level;
        int32_t scoreInit;
        int32_t expected;
    };
    const Case cases[] = {
        {"2", 3, 10, 80},
        {"0", 3, 10, 10},          // below 1 counts as 1
        {"null", 3, 10, 10},       // absent
        {"2", 31, 1, INT32_MIN},   // 2^31 cut to 32 bits
        {"2", 40, 1, 0},           // low 32 bits of 2^40
        {"2", 255, 7, 0},          // 2^255 wraps to 0 in 64 bits
        {"3", 255, 1, 0x0265A6AB},  // 3^255 mod 2^32, no overflow trap
    };
    for (const Case& c : cases) {
        DeliverJson(std::string(R"({"proto":"kavrelsinglelevels","ratio":)") + c.ratio + R"(,"list":[{"level":)" +
                    std::to_string(c.level) + R"(,"score_init":)" + std::to_string(c.scoreInit) +
                    R"(,"ai_self":4,"color":"#FF0000"}]})");
        ASSERT_EQ(m_Players.m_Levels.count(c.level), 1u) << c.ratio << "^" << c.level;
        EXPECT_EQ(Level(c.level).score_init, c.expected) << c.ratio << "^" << c.level;
        EXPECT_EQ(Level(c.level).ai_self, 4);
        EXPECT_EQ(Level(c.level).color, 0xFFu);
        EXPECT_EQ(m_Players.m_MaxLevel, c.level);
    }
}

// Rows whose level is a string, negative, fractional or missing are dropped. 300 is kept as 300 −
// 256 = 44. The second row for level 1 replaces the first, which leaves two records and a maximum
// of 44.
TEST_F(LevelTables, RowsWithABadLevelAreSkippedAndTheLaterOfTwoRowsWins)
{
    DeliverJson(R"({"proto":"kavrelsinglelevels","list":[
        {"level":1,"name":"一"},{"level":"2","name":"text"},{"level":-3,"name":"negative"},
        {"level":1.5,"name":"fraction"},{"level":300,"name":"cut"},{"level":1,"name":"新一"},{"dw":5}]})");
    ASSERT_EQ(m_Players.m_Levels.size(), 2u);
    EXPECT_EQ(Level(1).title, "新一");
    EXPECT_EQ(Level(44).title, "cut");  // 300 keeps its low 8 bits
    EXPECT_EQ(m_Players.m_MaxLevel, 44);
}

// Titles are limited to 60 bytes. Twenty-one 3-byte characters (63 bytes) keep the first 20.
// Fifty-nine letters plus one 3-byte character (62 bytes) lose the whole character rather than
// keep part of it.
TEST_F(LevelTables, ALongTitleIsCutAtACharacterBoundary)
{
    std::string chinese;
    for (int i = 0; i < 21; ++i)
        chinese += "级";  // 63 bytes
    const std::string mixed = std::string(59, 'a') + "级";  // 62 bytes
    DeliverJson(R"({"proto":"kavrelsinglelevels","list":[{"level":1,"name":")" + chinese +
                R"("},{"level":2,"name":")" + mixed + R"("}]})");
    EXPECT_EQ(Level(1).title, chinese.substr(0, 60));
    EXPECT_EQ(Level(2).title, std::string(59, 'a'));
}

// Each level's score_up is the next row's jf (100, then 300), and the last level gets 1999999999.
// The four ai values fill ai_self, ai_adversary and the two challenge fields in that order.
// "#010203" becomes 0x030201 for color and 0xFF030201 in m_LevelColors. "#000001" and "#000004",
// byte-reversed the same way, give challenge_jf_self 0x010000 and challenge_expense_energy
// 0x040000.
TEST_F(LevelTables, PlayType2BuildsTheScoreChainAndThePerLevelTables)
{
    // This level 9 entry stands in for an earlier message and shows that filling level 1 leaves
    // other levels' values alone.
    m_Players.m_LevelValues[9] = {{0, 1}};
    DeliverJson(R"({"proto":"protos","list":[{"proto":"kavrelsinglelevels","playtype":2,"aiscore":[100,200],
        "list":[{"dw":1,"name":"甲","jf":0,"ai":[1,2,3,4],"color":["#010203","#000001","#000002","#000003","#000004"],
                 "players":["东","南"]},
                {"dw":2,"jf":100,"ai":[5]},
                {"dw":3,"jf":300}]}]})");
    ASSERT_EQ(m_Players.m_Levels.size(), 3u);
    const qnp::CGameKavrelSingleLevel& first = Level(1);
    EXPECT_EQ(first.score_init, 0);
    EXPECT_EQ(first.score_up, 100);
    EXPECT_EQ(Level(2).score_up, 300);
    EXPECT_EQ(Level(3).score_up, 1999999999);
    EXPECT_EQ(first.ai_self, 1);
    EXPECT_EQ(first.ai_adversary, 2);
    EXPECT_EQ(first.challenge_ai_self, 3);
    EXPECT_EQ(first.challenge_ai_adversary, 4);
    EXPECT_EQ(first.basejf_self, 1);
    EXPECT_EQ(first.basejf_adversary, 1);
    EXPECT_EQ(first.color, 0x030201u);
    EXPECT_EQ(first.challenge_jf_self, 0x010000);
    EXPECT_EQ(first.challenge_expense_energy, 0x040000);
    EXPECT_EQ(m_Players.m_LevelNames[1], (std::map<int, std::wstring>{{0, L"东"}, {1, L"南"}}));
    EXPECT_EQ(m_Players.m_LevelColors[1].at(0), 0xFF030201u);
    EXPECT_EQ(m_Players.m_LevelColors[1].size(), 5u);
    EXPECT_EQ(m_Players.m_LevelValues[1], (std::map<int, int>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(m_Players.m_LevelValues[9], (std::map<int, int>{{0, 1}})) << "values of earlier messages stay";
    // Inside a batch the command's own document is kept, not the batch.
    EXPECT_EQ(m_Players.m_RoomJson["playtype"].asInt(), 2);
    EXPECT_EQ(m_Data.m_AiPower, (std::map<int, int>{{0, 100}, {1, 200}}));
    EXPECT_EQ(m_Table.CallsOf("UpdateButtons").size(), 1u);
}

// The second message has no list, so the levels from the first are emptied and m_MaxLevel falls to
// 0. aiscore replaces the old powers entirely. The non-numeric "x" is skipped but keeps its index,
// so 8 lands at index 2.
TEST_F(LevelTables, AMessageWithoutRowsEmptiesTheLevelsAndReplacesThePowers)
{
    m_Data.m_AiPower = {{0, 1}, {5, 9}};
    DeliverJson(R"({"proto":"kavrelsinglelevels","list":[{"level":4}]})");
    DeliverJson(R"({"proto":"kavrelsinglelevels","aiscore":[7,"x",8]})");
    EXPECT_TRUE(m_Players.m_Levels.empty());
    EXPECT_EQ(m_Players.m_MaxLevel, 0);
    EXPECT_EQ(m_Data.m_AiPower, (std::map<int, int>{{0, 7}, {2, 8}}));
}

TEST_F(LevelTables, AnUnknownLevelReadsAsItsNumberOnly)
{
    const qnp::CGameKavrelSingleLevel record = GetLevelInfo(m_Players, 7);
    EXPECT_EQ(record.level, 7);
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.score_init, 0);
    EXPECT_EQ(record.color, 0u);
}

// The result is the dw of the last row whose threshold is at or below the score, reading only as
// many rows as both vectors hold. 60 passes 50 and gives 2, 100 equals the third threshold and
// gives 3, and any score under the first threshold gives -1.
TEST_F(LevelTables, PlacementLevelForAScoreReadsOnlyRowsBothColumnsHold)
{
    m_Data.m_Placement.m_PlacementScores = {0, 50, 100};
    m_Data.m_Placement.m_PlacementDws = {1, 2, 3};
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, 60), 2);
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, 100), 3);
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, -5), -1);
    m_Data.m_Placement.m_PlacementDws = {1, 2};  // one level short: the third threshold is not read
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, 100), 2);
    m_Data.m_Placement.m_PlacementScores = {10};
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, 5), -1);
    m_Data.m_Placement.m_PlacementScores.clear();
    EXPECT_EQ(PlacementDwForScore(m_Data.m_Placement, 5), -1);
}

// An m_InitJf of 0 means there is no placement match, so both helpers return -1.
TEST_F(LevelTables, PlacementScoreAndRoundsOnlyDuringThePlacementMatch)
{
    CPlayer& self = LogIn(1, "me");
    self.m_GameData.m_Items[CGameData::ChallengeAdversary] = 80;
    self.m_GameData.m_Items[CGameData::ChallengeSelf] = 90;
    m_Data.m_Placement.m_InitJf = 100;
    EXPECT_EQ(PlacementScore(m_Data, m_Players), 20);
    EXPECT_EQ(PlacementRounds(m_Data, m_Players), 10);
    m_Data.m_Placement.m_InitJf = 0;
    EXPECT_EQ(PlacementScore(m_Data, m_Players), -1);
    EXPECT_EQ(PlacementRounds(m_Data, m_Players), -1);
}
