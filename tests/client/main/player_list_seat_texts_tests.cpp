// The player list's lookups for the seat texts: room colours, names and
// computer levels by level and seat, table users' records and the lowest
// level among the ready users.

#include "client/main/CPlayerList.h"
#include "qnp/json_helpers.h"

#include <gtest/gtest.h>

namespace {

// Parses a user record; a parse failure is reported with its text as a test failure, and the value
// is returned either way.
Json::Value User(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

}  // namespace

TEST(PlayerListSeatTexts, RoomTablesAnswerTheirDefaultsWhenAbsent)
{
    CPlayerList players;
    // The tables are keyed by level, then seat; a missing level or seat answers -1, an empty name
    // or level 0.
    players.m_LevelColors[4] = {{0, 0xFF102030u}, {2, 0xFFFFFFFFu}};
    players.m_LevelNames[4] = {{1, L"东家"}};
    players.m_LevelValues[4] = {{1, 6}};
    EXPECT_EQ(players.GetRoomColour(4, 0), 0xFF102030);
    EXPECT_EQ(players.GetRoomColour(4, 2), 0xFFFFFFFF) << "white is not the absent value";
    EXPECT_EQ(players.GetRoomColour(4, 1), -1);
    EXPECT_EQ(players.GetRoomColour(5, 0), -1);
    EXPECT_EQ(players.GetAiName(4, 1), L"东家");
    EXPECT_EQ(players.GetAiName(4, 2), L"");
    EXPECT_EQ(players.GetAiName(-1, 1), L"");
    EXPECT_EQ(players.GetAiLevel(4, 1), 6);
    EXPECT_EQ(players.GetAiLevel(4, 3), 0);
    EXPECT_EQ(players.GetAiLevel(9, 1), 0);
}

TEST(PlayerListSeatTexts, LowestReadyLevelCountsOnlyStatusOne)
{
    CPlayerList players;
    EXPECT_EQ(players.LowestReadyLevel(), -1);
    // Only an integer status of 1 with an integer dw counts: uid 1 (status 2), 3 (text dw), 5
    // (text status) and 6 (no status) drop out, leaving 7 and 5, so 5.
    players.m_TableUsers = {User(R"({"uid":1,"status":2,"dw":1})"), User(R"({"uid":2,"status":1,"dw":7})"),
                            User(R"({"uid":3,"status":1,"dw":"2"})"), User(R"({"uid":4,"status":1,"dw":5})"),
                            User(R"({"uid":5,"status":"1","dw":0})"), User(R"({"uid":6,"dw":0})")};
    EXPECT_EQ(players.LowestReadyLevel(), 5);
    // Keeps only uid 1, whose status is 2.
    players.m_TableUsers.resize(1);
    EXPECT_EQ(players.LowestReadyLevel(), -1) << "onlookers only";
}

TEST(PlayerListSeatTexts, TableUserRecordIsCopiedWhenKnown)
{
    CPlayerList players;
    players.m_TableUserMap[9] = User(R"({"uid":9,"name":"乙","dw":3})");
    Json::Value record = "untouched";
    // An unknown uid answers false and leaves the out value as it was.
    EXPECT_FALSE(players.GetTableUser(8, record));
    EXPECT_EQ(record, Json::Value("untouched"));
    ASSERT_TRUE(players.GetTableUser(9, record));
    EXPECT_EQ(record["name"].asString(), "乙");
}
