// The window-free pieces of the table's text layer: the card-counter line,
// the shown frame rate, the rate text, the {PCn} placeholders and the typed
// reads of the server's text JSON.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/table/TableTexts.h"
#include "platform/core/clock.h"
#include "qnp/json_helpers.h"
#include "rules/card_codes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tabletexts;

namespace {

// Records a parse failure as a test failure with the text, but still returns whatever value the
// parser left, so the caller keeps running.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(qnp::ParseJson(text, value)) << text;
    return value;
}

}  // namespace

TEST(TableTexts, CardCounterLineFollowsTheTimeLeftThenTheHands)
{
    struct Case {
        int64_t seconds;
        int64_t hands;
        const wchar_t* expected;
    };
    // Time left wins over hands whenever it is positive, and each unit rounds up: 179 s stays in
    // seconds, 180 s becomes 3 minutes, 10799 s is 179.98 minutes shown as 180, 10800 s becomes 3
    // hours, 86401 s is just over 24 hours shown as 25, and 259200 s becomes 3 days. With zero or
    // negative seconds the hand count shows instead, worded one way above 1 hand and another for 1
    // or 0. Every line ends in a space.
    const Case cases[] = {
        {179, 5, L"记牌: 最后179秒 "},   {180, 5, L"记牌: 最后3分钟 "},    {10799, 0, L"记牌: 最后180分钟 "},
        {10800, 0, L"记牌: 剩余3小时 "}, {86401, 0, L"记牌: 剩余25小时 "}, {259199, 0, L"记牌: 剩余72小时 "},
        {259200, 0, L"记牌: 剩余3天 "},  {1, 9, L"记牌: 最后1秒 "},       {0, 2, L"记牌: 剩余2局 "},
        {0, 1, L"记牌: 最后1局 "},       {-40, 7, L"记牌: 剩余7局 "},      {0, 0, L"记牌: 最后0局 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardCounterText(c.seconds, c.hands), c.expected) << c.seconds << " s, " << c.hands << " hands";
}

TEST(TableTexts, FrameRatesNearSixtyShowAsSixty)
{
    struct Case {
        double average;
        int shown;
    };
    // The input is seconds per frame, so 1/54 means 54 frames a second. Rates from 55 to 65 all
    // show as 60, while 54 and 66 stay as they are. A zero or negative average shows 0 instead of
    // being divided by.
    const Case cases[] = {{1.0 / 54, 54}, {1.0 / 57, 60}, {1.0 / 64, 60}, {1.0 / 66, 66}, {1.0 / 55, 60},
                          {1.0 / 65, 60}, {0.1, 10},      {0, 0},         {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ShownFramesPerSecond(c.average), c.shown) << c.average;
}

TEST(TableTexts, RatesInTenthsOfAPercent)
{
    // Values are tenths of a percent: 523 is 52.3% and 7 is 0.7%, and the decimal is written even
    // for 0 and 1000.
    EXPECT_EQ(RateText(523), L" (52.3%)");
    EXPECT_EQ(RateText(7), L" (0.7%)");
    EXPECT_EQ(RateText(0), L" (0.0%)");
    EXPECT_EQ(RateText(1000), L" (100.0%)");
    // Both rates give 0 when the game counts are all zero, and for EscapeRate that holds even with
    // three escapes in its first argument.
    EXPECT_EQ(WinRate(0, 0, 0), 0);
    EXPECT_EQ(EscapeRate(3, 0, 0, 0), 0) << "no games: no division";
    // Half the draws count as wins: (5 + 3 / 2) * 1000 / 12.
    EXPECT_EQ(WinRate(5, 4, 3), 500);
    // A result below 1% stays in tenths: 6 means 0.6%.
    EXPECT_EQ(EscapeRate(1, 100, 33, 10), 6);
}

TEST(TableTexts, SeatPlaceholdersExpandOnlyTheFirstNumberAndOnlySeats)
{
    CManualClock clock{0};
    CClientData data(clock, L"/nonexistent/");
    CPlayerList players;
    players.m_Seat = 1;  // table seat 2 is view seat 1
    // Thirteen visible cards in view seat 1 give the " (13)" expected for {PC2}.
    std::fill_n(data.m_Hands[1].begin(), 13, static_cast<uint8_t>(5));
    std::fill_n(data.m_Hands[2].begin(), 4, kHiddenCard);  // table seat 3, face down
    struct Case {
        int state;
        const wchar_t* text;
        const wchar_t* expected;
    };
    // In state 0 every seat placeholder from {PC0} to {PC3} is removed and {PC9} is kept. In state
    // 2 a seat's visible card count replaces it, and a seat without visible cards gives nothing.
    // Every copy of the first placeholder is replaced, but a different later one stays. Numbers
    // that are not seats, like 9 or -1, are left alone. A first placeholder that is not a seat
    // stops the expansion, as {PC9}{PC2} shows.
    const Case cases[] = {
        {0, L"a{PC0}b{PC1}c{PC2}d{PC3}e{PC9}", L"abcde{PC9}"},
        {2, L"东{PC2}", L"东 (13)"},
        {2, L"{PC2}|{PC2}", L" (13)| (13)"},
        {2, L"北{PC3}", L"北"},
        {2, L"空{PC0}", L"空"},                // table seat 0 is view seat 3: no cards
        {2, L"x{PC9}", L"x{PC9}"},
        {2, L"x{PC-1}", L"x{PC-1}"},
        {2, L"{PC9}{PC2}", L"{PC9}{PC2}"},     // only the first placeholder counts
        {2, L"{PC2}{PC3}", L" (13){PC3}"},
        {2, L"{PC2", L"{PC2"},                 // no closing brace: nothing to replace
        {1, L"no placeholder", L"no placeholder"},
    };
    for (const Case& c : cases) {
        // The same data and players serve every case; only the game state changes.
        data.m_GameState = c.state;
        EXPECT_EQ(ExpandSeatPlaceholders(c.text, data, players), c.expected) << c.state;
    }
}

TEST(TableTexts, WronglyTypedMembersReadAsAbsent)
{
    // Colours must be integers from 0 to 4294967295. -1, 2^32, a string and 1.5 all read as
    // absent, as does a key read from an array.
    const Json::Value object = Parse(
        R"({"c1":4294967295,"c2":-1,"c3":4294967296,"c4":"red","c5":1.5,"c6":0,"t1":"甲","t2":5,)"
        R"("i1":-7,"i2":99999999999,"i3":true,"i4":"3"})");
    EXPECT_EQ(JsonColour(object, "c1"), std::optional<uint32_t>(0xFFFFFFFFu));
    EXPECT_EQ(JsonColour(object, "c6"), std::optional<uint32_t>(0u));
    for (const char* key : {"c2", "c3", "c4", "c5", "missing"})
        EXPECT_EQ(JsonColour(object, key), std::nullopt) << key;
    EXPECT_EQ(JsonColour(Parse("[1]"), "c1"), std::nullopt);
    EXPECT_EQ(JsonText(object, "t1"), L"甲");
    // A member that is not a string reads as empty text.
    EXPECT_EQ(JsonText(object, "t2"), L"");
    EXPECT_EQ(JsonInt(object, "i1", 5), -7);
    // An integer too large for int is clamped to 2147483647 rather than giving the default, while
    // a bool or a numeric string gives the default 5.
    EXPECT_EQ(JsonInt(object, "i2", 5), 2147483647);
    EXPECT_EQ(JsonInt(object, "i3", 5), 5);
    EXPECT_EQ(JsonInt(object, "i4", 5), 5);
}

TEST(TableTexts, LevelTitleIsEmptyForAnUnknownLevel)
{
    CPlayerList players;
    players.m_Levels[3].title = "三段";
    EXPECT_EQ(GetLevelTitle(players, 3), L"三段");
    EXPECT_EQ(GetLevelTitle(players, 4), L"");
    // A level of 3 + 2^32 would alias level 3 if cut to 32 bits, so it must find nothing.
    EXPECT_EQ(GetLevelTitle(players, 3 + (int64_t(1) << 32)), L"") << "not cut to 32 bits";
}
