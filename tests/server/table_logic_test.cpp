// The tables' logic without a network: the room listing's parts and table
// entries, game-data item texts, one person's hand scoring, the turn limits,
// the table settings of the command line and the shuffle of drawn deals.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "qnp/json_helpers.h"
#include "rules/kavrel_logic.h"
#include "server/deal_source.h"
#include "server/hand_result.h"
#include "server/server_options.h"
#include "server/table_commands.h"
#include "server/table_hand.h"
#include "server/table_messages.h"

namespace {

// Default table views with ids 0 to count-1, so the listing order can be checked across parts.
std::vector<TableView> Tables(size_t count)
{
    std::vector<TableView> tables(count);
    for (size_t i = 0; i < count; ++i)
        tables[i].id = static_cast<int>(i);
    return tables;
}

}  // namespace

// Tables go out in chunks of 50: first "begin", then "cont", and always a final "end", even an
// empty one. 0 tables give begin 0 and end 0, 50 give begin 50 and end 0, and 120 give 50, 50 and
// 20.
TEST(RoomListing, IsSentInPartsOfAtMostFiftyTablesFromBeginToEnd)
{
    struct Case {
        size_t tables;
        std::vector<std::pair<std::string, Json::ArrayIndex>> parts;
    };
    const std::vector<Case> cases = {
        {0, {{"begin", 0}, {"end", 0}}},
        {3, {{"begin", 3}, {"end", 0}}},
        {50, {{"begin", 50}, {"end", 0}}},
        {51, {{"begin", 50}, {"end", 1}}},
        {120, {{"begin", 50}, {"cont", 50}, {"end", 20}}},
    };
    for (const Case& c : cases) {
        std::vector<Json::Value> parts = RoomTablesListing(Tables(c.tables));
        ASSERT_EQ(parts.size(), c.parts.size()) << c.tables;
        // nextId runs across all parts, so a table lost or repeated at a part boundary breaks the
        // sequence.
        int nextId = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i]["proto"].asString(), "roomtables");
            EXPECT_EQ(parts[i]["type"].asString(), c.parts[i].first) << c.tables << " part " << i;
            ASSERT_EQ(parts[i]["list"].size(), c.parts[i].second) << c.tables << " part " << i;
            for (const Json::Value& table : parts[i]["list"])
                EXPECT_EQ(table["id"].asInt(), nextId++);
        }
    }
}

// Each per-seat field is a four-slot array. Seat 0 gives uid 10001, its name and sex 1 from the
// view's 0, seat 1 shows sex 2 from 3, and untouched seats are 0. A playing table has status 1.
TEST(RoomListing, TableEntryCarriesEveryFieldTheTableDialogReads)
{
    TableView view;
    view.id = 7;
    view.text = "8";
    view.playing = true;
    view.seats[0] = {10001, "安", 0};
    view.seats[1] = {0, "", 3};
    Json::Value entry = RoomTableJson(view);
    EXPECT_EQ(qnp::WriteJson(entry),
              R"({"color":[0,0,0,0],"id":7,"name":["安","","",""],"sex":[1,2,0,0],"status":1,"tablecolor":0,)"
              R"("text":"8","uid":[10001,0,0,0]})");
    // The update message wraps the same entry as the first list element, with type "update".
    Json::Value update = RoomTableUpdateJson(view);
    EXPECT_EQ(update["type"].asString(), "update");
    EXPECT_EQ(update["list"][0], entry);
}

// The text is two-letter keys, each followed by a signed integer, run together. A key that is
// absent reads as 0.
TEST(GameDataItems, AreReadAndMergedBackInTheTextsOrder)
{
    CGameDataItems items = CGameDataItems::FromText("dw3jf-12cs0wi7");
    EXPECT_EQ(items.Get("dw"), 3);
    EXPECT_EQ(items.Get("jf"), -12);
    EXPECT_EQ(items.Get("wi"), 7);
    EXPECT_EQ(items.Get("en"), 0);

    CGameDataItems changed;
    changed.Set("jf", 5);
    changed.Set("en", -1);
    // Merging changes jf from -12 to 5 in place and appends en, which the text lacked, at the end,
    // keeping the other keys in their order.
    EXPECT_EQ(changed.MergeInto("dw3jf-12cs0wi7"), "dw3jf5cs0wi7en-1");
    // A broken text is read up to the break.
    EXPECT_EQ(CGameDataItems::FromText("dw1jf?cs2").Items().size(), 1u);
}

// A won kind-2 hand from jf 0 gives jf 2 and one win. A loss at level 0 leaves jf at 0 rather than
// negative. Kind 0 is a draw: jf and dw stay, dr counts 1 and the won byte still follows the won
// flag. A loss from dw3 jf1 drops to level 2 with jf 25.
TEST(HandResult, ScoresOnePersonAndCountsWinsLossesAndDraws)
{
    const std::vector<qnp::CGameKavrelSingleLevel> levels = CKavrelLogic().GetLevels();
    struct Case {
        const char* name;
        const char* before;
        bool won;
        int kind;
        int64_t jf, dw, wins, losses, draws;
        uint8_t wonByte;
    };
    const std::vector<Case> cases = {
        {"won za at level 0", "dw0jf0", true, 2, 2, 0, 1, 0, 0, 1},
        {"lost single at level 0 stays at 0", "dw0jf0", false, 1, 0, 0, 0, 1, 0, 0},
        {"draw moves nothing", "dw0jf3wi4", true, 0, 3, 0, 4, 0, 1, 1},
        {"loss below 0 drops a level", "dw3jf1", false, 2, 25, 2, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PersonHandResult result =
            ScorePersonHand(levels, CGameDataItems::FromText(c.before), c.won, c.kind);
        EXPECT_EQ(result.after.Get("jf"), c.jf) << c.name;
        EXPECT_EQ(result.after.Get("dw"), c.dw) << c.name;
        EXPECT_EQ(result.after.Get("wi"), c.wins) << c.name;
        EXPECT_EQ(result.after.Get("lo"), c.losses) << c.name;
        EXPECT_EQ(result.after.Get("dr"), c.draws) << c.name;
        EXPECT_EQ(result.message.won, c.wonByte) << c.name;
        EXPECT_EQ(result.message.resultKind, c.kind) << c.name;
        // The message's seatValue[0] and seatValue[1] echo the new jf and dw.
        EXPECT_EQ(result.message.seatValue[0], c.jf) << c.name;
        EXPECT_EQ(result.message.seatValue[1], c.dw) << c.name;
    }
}

TEST(HandResult, ChallengeCountersTravelInTheItems)
{
    const std::vector<qnp::CGameKavrelSingleLevel> levels = CKavrelLogic().GetLevels();
    // At level 0 a challenge needs 5 won units; a won za leaves 3 of them.
    PersonHandResult result = ScorePersonHand(levels, CGameDataItems::FromText("dw0jf4cs5ca5"), true, 2);
    EXPECT_EQ(result.after.Get("ca"), 3);
    EXPECT_EQ(result.after.Get("cs"), 5);
    // 0x101 sets both bytes the placement test reads: a challenge hand that goes on.
    EXPECT_EQ(result.message.challenge, 0x101u);
    EXPECT_TRUE(StandingFromItems(result.after).inChallenge);
}

// Reaching timeoutsBeforeShort switches to the short limit, even on a first play. Below it the
// first play gets firstTurnMs and others turnMs, so 2 timeouts give 300 and 3 give 60.
TEST(TurnLimits, ShortLimitAfterTimeOutsWinsOverTheFirstPlaysLimit)
{
    TableHandSettings settings;
    settings.firstTurnMs = 600;
    settings.turnMs = 300;
    settings.shortTurnMs = 60;
    settings.timeoutsBeforeShort = 3;
    struct Case {
        bool first;
        int timeouts;
        int64_t limit;
    };
    for (const Case& c : std::vector<Case>{{true, 0, 600}, {true, 5, 60}, {false, 0, 300}, {false, 2, 300},
                                           {false, 3, 60}, {false, 9, 60}})
        EXPECT_EQ(TurnLimitMs(settings, c.first, c.timeouts), c.limit) << c.first << " " << c.timeouts;
}

// Milliseconds are sent as whole seconds rounded up: 1500 becomes 2 and 20 becomes 1, not 0.
TEST(TurnLimits, AreToldInWholeSecondsWithAllFiveKeys)
{
    CServerOptions defaults;
    EXPECT_EQ(qnp::WriteJson(TurnLimitsJson(defaults)),
              R"({"energy2jf_max_dw":10,"max":3,"proto":"outpai_time","time":30,"timefirst":60,"timemax":6})");
    CServerOptions shortened;
    shortened.turnTimeFirstMs = 1500;
    shortened.turnTimeMs = 20;
    Json::Value limits = TurnLimitsJson(shortened);
    EXPECT_EQ(limits["timefirst"].asInt(), 2);
    EXPECT_EQ(limits["time"].asInt(), 1);
}

// Turn times are given in seconds and stored multiplied by 1000. Computer delays are stored as
// given in tenths, and the table tick as given in ms. Zero rooms, negative tables, a zero turn
// time, a zero seed and a non-number tick are all errors.
TEST(TableSettings, AreReadFromTheCommandLine)
{
    CommandLine line = ParseCommandLine({"--rooms", "2", "--tables", "30", "--turn-time-first", "20", "--turn-time",
                                         "10", "--turn-timeouts", "2", "--turn-time-short", "4", "--computer-delay",
                                         "0", "--computer-deal-delay", "5", "--table-tick", "10", "--deal-seed", "77"});
    ASSERT_TRUE(line.error.empty()) << line.error;
    EXPECT_EQ(line.options.rooms, 2);
    EXPECT_EQ(line.options.tablesPerRoom, 30);
    EXPECT_EQ(line.options.turnTimeFirstMs, 20000);
    EXPECT_EQ(line.options.turnTimeMs, 10000);
    EXPECT_EQ(line.options.turnTimeoutsBeforeShort, 2);
    EXPECT_EQ(line.options.turnTimeShortMs, 4000);
    EXPECT_EQ(line.options.computerMoveDelayTenths, 0);
    EXPECT_EQ(line.options.computerDealDelayTenths, 5);
    EXPECT_EQ(line.options.tableTickMs, 10);
    EXPECT_EQ(line.options.dealSeed, 77u);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--rooms", "0"}, {"--tables", "-1"}, {"--turn-time", "0"}, {"--deal-seed", "0"}, {"--table-tick", "x"}})
        EXPECT_FALSE(ParseCommandLine(bad).error.empty()) << bad[0];
}

// A drawn deal is a Fisher-Yates shuffle over words of the random source:
// position i - 1 changes places with word mod i, a word that would favour
// low positions (at or past the last whole multiple of i) drawn again.
TEST(DrawnDeals, EachIndexComesUnbiasedFromItsOwnWordOfTheSource)
{
    // A case lists the words to hand out, the expected order of the deck {1, 2, 3, 4} and how many
    // words were used.
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::vector<CardCode> deck;  // 1, 2, 3, 4 shuffled
        size_t wordsTaken;
    };
    const std::vector<Case> cases = {
        {"zero words swap each last position with the first", {0, 0, 0}, {2, 3, 4, 1}, 3},
        {"a word mod i keeps the card in place", {3, 2, 1}, {1, 2, 3, 4}, 3},
        // 2^32 mod 3 = 1: the last word is the one whose remainder 0 comes up
        // once more than the others, so it is drawn again.
        {"the word past the last multiple is drawn again", {3, 0xFFFFFFFFu, 2, 1}, {1, 2, 3, 4}, 4},
        {"words mixed", {5, 7, 9}, {1, 3, 4, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<uint32_t> words(c.words.begin(), c.words.end());
        size_t taken = 0;
        // Hands out one queued word per 4-byte request and fails on any other size or when the
        // queue is empty. taken counts the words used, redraws included.
        const RandomBytes bytes = [&](void* out, size_t size) {
            if (size != sizeof(uint32_t) || words.empty())
                return false;
            std::memcpy(out, &words.front(), size);
            words.pop_front();
            ++taken;
            return true;
        };
        std::vector<CardCode> deck = {1, 2, 3, 4};
        EXPECT_TRUE(ShuffleFromBytes(deck, bytes));
        // With {5, 7, 9}: 5 mod 4 = 1 swaps positions 3 and 1, giving {1,4,3,2}. Then 7 mod 3 = 1
        // swaps positions 2 and 1, giving {1,3,4,2}. Last, 9 mod 2 = 1 leaves position 1 in place.
        EXPECT_EQ(deck, c.deck);
        EXPECT_EQ(taken, c.wordsTaken);
    }
    std::vector<CardCode> deck = MakeDeck();
    // A source that never yields bytes makes the shuffle report failure.
    EXPECT_FALSE(ShuffleFromBytes(deck, [](void*, size_t) { return false; }));
}
