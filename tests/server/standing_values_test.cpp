// The server's standing and balances without the network: prop counts and
// purchases in SQLite (also from two connections at once), best and world
// records, the game settings file, the placement match's scoring, today's
// tasks and the card text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rules/kavrel_logic.h"
#include "scratch_folder.h"
#include "server/account_store.h"
#include "server/game_settings.h"
#include "server/placement_match.h"
#include "server/player_values.h"
#include "server/server_options.h"
#include "server/today_tasks.h"
#include "util/files.h"

namespace {

// Fixture that opens an account store and a player-values store on the same fresh SQLite file,
// then adds account "ann" and keeps its id in uid. Path is a default member initializer, so it is
// set before the constructor body opens it. EXPECT is used here, so a failed open is reported but
// the test still runs on.
struct StoreUnderTest {
    StoreUnderTest()
    {
        std::string error;
        EXPECT_TRUE(accounts.Open(path, error)) << error;
        EXPECT_TRUE(values.Open(path, error)) << error;
        EXPECT_EQ(accounts.AddAccount("ann", "pw", 1, &uid), AccountChange::Done);
    }
    std::string path = MakeScratchFolder("standing") + "/accounts.sqlite";
    CAccountStore accounts;
    CPlayerValues values;
    uint32_t uid = 0;
};

// Two units of the bought code and one of the gift code, asked for under the shared base name,
// come back as gift, buy, buy and then nothing.
TEST(PlayerValues, PropsAreUsedGiftFirstAndACountNeverFallsBelowZero)
{
    StoreUnderTest store;
    const uint32_t uid = store.uid;
    ASSERT_TRUE(store.values.AddProps(uid, "redeal_buy", 2));
    ASSERT_TRUE(store.values.AddProps(uid, "redeal_gift", 1));
    // UseProp is asked by base name and returns the concrete code it took one from, so callers
    // learn whether a gift or a bought unit was spent.
    EXPECT_EQ(store.values.UseProp(uid, "redeal"), std::optional<std::string>("redeal_gift"));
    EXPECT_EQ(store.values.UseProp(uid, "redeal"), std::optional<std::string>("redeal_buy"));
    EXPECT_EQ(store.values.UseProp(uid, "redeal"), std::optional<std::string>("redeal_buy"));
    EXPECT_EQ(store.values.UseProp(uid, "redeal"), std::nullopt) << "nothing left";
    EXPECT_EQ(store.values.UseProp(uid, "swappai"), std::nullopt) << "never had any";
    EXPECT_EQ(store.values.UseProp(uid, "unknown"), std::nullopt);
    // The bought count is 0 here, so adding -1 would give -1 and is refused. A code that is not a
    // prop is refused even with a positive amount.
    EXPECT_FALSE(store.values.AddProps(uid, "redeal_buy", -1)) << "would go below 0";
    EXPECT_FALSE(store.values.AddProps(uid, "energy", 5)) << "not a prop";
    const auto counts = store.values.PropCounts(uid);
    // Only the redeal codes were ever added, yet four codes come back, so PropCounts lists every
    // known prop code, not just stored rows. All are 0 because the refused AddProps calls changed
    // nothing.
    EXPECT_EQ(counts.size(), 4u);
    for (const auto& [code, count] : counts)
        EXPECT_EQ(count, 0) << code;
}

// Two connections to the same file race 80 uses against a stock of 25. The test only passes if
// each decrement checks and lowers the count as one step across connections.
TEST(PlayerValues, ConcurrentUsesFromTwoConnectionsNeverDriveACountBelowZero)
{
    StoreUnderTest store;
    ASSERT_TRUE(store.values.AddProps(store.uid, "swappai_buy", 25));
    CPlayerValues second;
    std::string error;
    ASSERT_TRUE(second.Open(store.path, error)) << error;
    // Atomic because both threads count their successful uses into it.
    std::atomic<int> used{0};
    auto useMany = [&](CPlayerValues& values) {
        for (int i = 0; i < 40; ++i)
            if (values.UseProp(store.uid, "swappai"))
                ++used;
    };
    // std::ref makes the thread use the store's own object; std::thread would otherwise copy its
    // arguments.
    std::thread first(useMany, std::ref(store.values));
    std::thread other(useMany, std::ref(second));
    first.join();
    other.join();
    // Exactly 25 successes means every unit was taken once and none twice.
    EXPECT_EQ(used.load(), 25);
    EXPECT_EQ(store.values.PropCounts(store.uid)["swappai_buy"], 0);
}

// 499 energy against a price of 500 is NotEnough and leaves both the energy and the prop count
// untouched. With 500 the purchase is Done, energy falls to 0 and 5 props arrive.
TEST(PlayerValues, APurchaseTakesTheEnergyAndAddsThePropsTogetherOrNotAtAll)
{
    StoreUnderTest store;
    const uint32_t uid = store.uid;
    ASSERT_TRUE(store.accounts.SetGameData(uid, "en", 499));
    EXPECT_EQ(store.values.BuyProps(uid, "redeal_buy", 5, 500), CPlayerValues::Purchase::NotEnough);
    EXPECT_EQ(store.values.GameDataItem(uid, "en"), 499);
    EXPECT_EQ(store.values.PropCounts(uid)["redeal_buy"], 0);

    ASSERT_TRUE(store.accounts.SetGameData(uid, "en", 500));
    EXPECT_EQ(store.values.BuyProps(uid, "redeal_buy", 5, 500), CPlayerValues::Purchase::Done);
    EXPECT_EQ(store.values.GameDataItem(uid, "en"), 0);
    EXPECT_EQ(store.values.PropCounts(uid)["redeal_buy"], 5);
    // An unknown prop code fails even at price 0, so the code is checked, not just the balance.
    EXPECT_EQ(store.values.BuyProps(uid, "no_such_prop", 5, 0), CPlayerValues::Purchase::Failed);

    // Referrer points into energy: exactly enough is enough.
    ASSERT_TRUE(store.accounts.SetGameData(uid, "re", 10000));
    // 10000 "re" turns into 100000 "en". The second attempt finds 0 "re", is NotEnough, and "en"
    // keeps its value.
    EXPECT_EQ(store.values.ExchangeBalance(uid, "re", 10000, "en", 100000), CPlayerValues::Purchase::Done);
    EXPECT_EQ(store.values.GameDataItem(uid, "re"), 0);
    EXPECT_EQ(store.values.GameDataItem(uid, "en"), 100000);
    EXPECT_EQ(store.values.ExchangeBalance(uid, "re", 10000, "en", 100000), CPlayerValues::Purchase::NotEnough);
    EXPECT_EQ(store.values.GameDataItem(uid, "en"), 100000);
}

// Level decides first and points only break ties within a level. A lower level, or fewer points at
// the same level, leaves the kept record and its time as they were.
TEST(PlayerValues, TheBestRecordKeepsOnlyABetterOneAndTheWorldRecordIsTheBestOfAll)
{
    StoreUnderTest store;
    uint32_t bo = 0;
    ASSERT_EQ(store.accounts.AddAccount("bo", "pw", 1, &bo), AccountChange::Done);
    EXPECT_EQ(store.values.World(), std::nullopt);
    ASSERT_TRUE(store.values.OfferBest(bo, {0, 0, "2026-01-01 09:00:00"}));
    EXPECT_EQ(store.values.World(), std::nullopt) << "the first level without points is no record";
    const struct {
        const char* name;
        BestRecord offered;
        BestRecord kept;
    } cases[] = {
        {"first", {2, 50, "2026-01-01 10:00:00"}, {2, 50, "2026-01-01 10:00:00"}},
        {"lower level", {1, 900, "2026-01-02 10:00:00"}, {2, 50, "2026-01-01 10:00:00"}},
        {"same level, fewer points", {2, 40, "2026-01-03 10:00:00"}, {2, 50, "2026-01-01 10:00:00"}},
        {"same level, more points", {2, 60, "2026-01-04 10:00:00"}, {2, 60, "2026-01-04 10:00:00"}},
        {"higher level", {3, 0, "2026-01-05 10:00:00"}, {3, 0, "2026-01-05 10:00:00"}},
    };
    // The cases run in order against one account, so each "kept" is the result of all offers so
    // far.
    for (const auto& c : cases) {
        ASSERT_TRUE(store.values.OfferBest(store.uid, c.offered)) << c.name;
        const std::optional<BestRecord> best = store.values.Best(store.uid);
        ASSERT_TRUE(best) << c.name;
        EXPECT_EQ(best->level, c.kept.level) << c.name;
        EXPECT_EQ(best->points, c.kept.points) << c.name;
        EXPECT_EQ(best->time, c.kept.time) << c.name;
    }
    // bo's 999 points at level 2 still lose to ann's level 3 with 0 points, so the world record
    // also ranks by level before points.
    ASSERT_TRUE(store.values.OfferBest(bo, {2, 999, "2026-02-01 10:00:00"}));
    std::optional<WorldRecord> world = store.values.World();
    ASSERT_TRUE(world);
    EXPECT_EQ(world->uid, store.uid);
    EXPECT_EQ(world->name, "ann");
    EXPECT_EQ(world->record.level, 3);
}

// Finishing a placement writes level "dw" 2 and points "jf" 120 and zeroes the "cs" and "ca"
// counters. A placement already stored blocks a second one.
TEST(PlayerValues, AFinishedPlacementSetsLevelAndPointsAndClearsTheCounters)
{
    StoreUnderTest store;
    ASSERT_TRUE(store.accounts.SetGameData(store.uid, "cs", 998));
    ASSERT_TRUE(store.accounts.SetGameData(store.uid, "ca", 990));
    // No placement is stored until FinishPlacement succeeds.
    EXPECT_EQ(store.values.Placement(store.uid), std::nullopt);
    ASSERT_TRUE(store.values.FinishPlacement(store.uid, {2, 120}, 1000));
    // Reads the raw stored game-data text back, to see exactly which items the finish wrote.
    const CGameDataItems items = CGameDataItems::FromText(store.accounts.GameDataText(store.uid));
    EXPECT_EQ(items.Get("dw"), 2);
    EXPECT_EQ(items.Get("jf"), 120);
    EXPECT_EQ(items.Get("cs"), 0);
    EXPECT_EQ(items.Get("ca"), 0);
    ASSERT_TRUE(store.values.Placement(store.uid));
    EXPECT_FALSE(store.values.FinishPlacement(store.uid, {4, 500}, 2000)) << "a second match is not kept";
    EXPECT_EQ(CGameDataItems::FromText(store.accounts.GameDataText(store.uid)).Get("dw"), 2)
        << "and changes nothing";
}

// The string holds "threshold:level" pairs. The level is that of the largest threshold at or below
// the score, and -1 below the lowest or with no usable pair. With "0:1,50:2,100:3", 60 gives 2 and
// 100 gives 3, because thresholds count as reached when equal. Empty and "bad" entries do not stop
// the parsing, since 300 still maps to 2.
TEST(PlacementMatch, TheLevelOfAScoreIsTheLevelOfTheHighestThresholdReached)
{
    const struct {
        const char* scoreDw;
        int64_t score;
        int level;
    } cases[] = {
        {"0:1,50:2,100:3", 60, 2},  {"0:1,50:2,100:3", 100, 3}, {"0:1,50:2,100:3", -5, -1},
        {"0:1,,300:2,bad,600", 300, 2}, {"0:1,,300:2,bad,600", 599, 2}, {"", 10, -1},
        {"10:1", 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacementLevelForScore(c.scoreDw, c.score), c.level) << c.scoreDw << " with " << c.score;
}

// With base 5, a won kind-2 hand adds 10, a won kind-1 hand adds 5 and a lost hand adds nothing:
// 10, 10, 15. The scoreDw threshold 10:2 is the highest reached by 15, so the level is 2.
TEST(PlacementMatch, ThreeHandsCountDownTheMatchAndTheLastOneGivesTheLevel)
{
    PlacementSettings settings;
    settings.initJf = 1000;
    settings.roundCount = 3;
    settings.base = 5;
    settings.scoreDw = "0:0,5:1,10:2,20:3";
    const CKavrelLogic engine;
    CGameDataItems data;
    PlacementRun run;

    // Before any hand, slots 2 and 3 of the hand info both start at initJf.
    qnp::CGameKavrelSingleAdditionalInfo info = PlacementHandInfo(settings, run, data);
    EXPECT_EQ(info.values[2], 1000);
    EXPECT_EQ(info.values[3], 1000);

    // A won za hand (10), a lost one, a won 单扣 (5): 15 points, level 2.
    const struct {
        bool won;
        int kind;
        int64_t scoreAfter;
    } hands[] = {{true, 2, 10}, {false, 1, 10}, {true, 1, 15}};
    PlacementHandOutcome outcome;
    for (int i = 0; i < 3; ++i) {
        outcome = ScorePlacementHand(settings, engine.GetLevels(), run, data, hands[i].won, hands[i].kind);
        // Each hand reports in its info the count before it, 1000 - i. seatValue[2] is the count
        // after it and seatValue[3] is 1000 minus the score so far.
        EXPECT_EQ(outcome.message.info[2], static_cast<uint32_t>(1000 - i)) << "hand " << i;
        EXPECT_EQ(outcome.message.seatValue[2], 1000 - (i + 1)) << "hand " << i;
        EXPECT_EQ(outcome.message.seatValue[3], 1000 - hands[i].scoreAfter) << "hand " << i;
        // The high byte marks a challenge hand on every hand. The low byte stays 1 while hands
        // remain and drops to 0 on the last, when finished turns true.
        EXPECT_EQ(outcome.message.challenge >> 8, 1u) << "a challenge hand: " << i;
        EXPECT_EQ(outcome.message.challenge & 0xFF, i < 2 ? 1u : 0u) << "goes on until the last: " << i;
        EXPECT_EQ(outcome.finished, i == 2);
    }
    EXPECT_EQ(outcome.level, 2);
    // The final outcome puts the level in seatValue[1] and the points in seatValue[0].
    EXPECT_EQ(outcome.message.seatValue[1], 2);
    EXPECT_EQ(outcome.message.seatValue[0], outcome.points);
    EXPECT_FALSE(outcome.levelTitle.empty());
}

// Five won kind-2 hands at base 20 would go well past 50, yet the run's score stops at 49.
TEST(PlacementMatch, AScoreStaysBelowFiftyWhereTheClientReadsTheMatch)
{
    PlacementSettings settings;
    settings.roundCount = 10;
    settings.base = 20;
    const CKavrelLogic engine;
    PlacementRun run;
    for (int i = 0; i < 5; ++i)
        ScorePlacementHand(settings, engine.GetLevels(), run, CGameDataItems(), true, 2);
    EXPECT_EQ(run.score, 49);
}

// The shipped file must load without error and every market link must start with "qnclose:". rfind
// with position 0 can only match at the start, so it returns 0 exactly when the link has that
// prefix.
TEST(GameSettings, TheShippedFileIsReadWholeAndUnbuyableItemsAreLeftOut)
{
    std::string error;
    const GameSettings shipped =
        LoadGameSettings(std::string(TESSORAN_SOURCE_DIR) + "/assets/server-settings/gamesettings.json", error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(shipped.market.size(), 4u);
    EXPECT_EQ(shipped.tasks.size(), 2u);
    EXPECT_EQ(shipped.placement.roundCount, 3);
    for (const MarketItem& item : shipped.market)
        EXPECT_EQ(item.link.rfind("qnclose:", 0), 0u) << item.name;

    // Only "ok" survives. The other entries are dropped for a non-close link, a bare "qnclose:",
    // an unknown prop, a negative price, a price given as text and a missing amount. The statusid
    // and roundcount values fall back to the defaults, and a task whose title is a number is
    // skipped.
    const GameSettings parsed = ParseGameSettings(R"({"energymarket":{"list":[
        {"name":"ok","energy":1,"link":"qnclose:a","prop":"redeal_buy","amount":1},
        {"name":"not a close link","energy":1,"link":"http://x","prop":"redeal_buy","amount":1},
        {"name":"bare close link","energy":1,"link":"qnclose:","prop":"redeal_buy","amount":1},
        {"name":"unknown prop","energy":1,"link":"qnclose:b","prop":"gold","amount":1},
        {"name":"negative price","energy":-1,"link":"qnclose:c","prop":"redeal_buy","amount":1},
        {"name":"price as text","energy":"1","link":"qnclose:d","prop":"redeal_buy","amount":1},
        {"name":"no amount","energy":1,"link":"qnclose:e","prop":"redeal_buy"}]},
        "placement":{"statusid":9,"roundcount":0},
        "todaytask":[{"name":"play","title":5},{"name":"win","title":"赢","round":2}]})");
    ASSERT_EQ(parsed.market.size(), 1u);
    EXPECT_EQ(parsed.market[0].name, "ok");
    EXPECT_EQ(parsed.placement.statusId, DefaultGameSettings().placement.statusId) << "9 resigns a challenge";
    EXPECT_EQ(parsed.placement.roundCount, DefaultGameSettings().placement.roundCount);
    ASSERT_EQ(parsed.tasks.size(), 1u) << "a title that is not text is skipped";
    EXPECT_EQ(parsed.tasks[0].name, "win");

    // Text that is not JSON gives the default settings rather than an empty market.
    EXPECT_EQ(ParseGameSettings("not json").market.size(), DefaultGameSettings().market.size());
}

// With no arguments, usage reporting is off and the settings path ends in the asset file name.
// Both flags override the defaults, and --game-settings without a value is an error.
TEST(GameSettings, TheFileAndTheUsageReportAreSettingsOfTheCommandLine)
{
    const CommandLine defaults = ParseCommandLine({});
    EXPECT_FALSE(defaults.options.usageReport);
    const std::string& path = defaults.options.gameSettingsFile;
    // Compares only the tail of the path, so the check holds wherever the default folder sits.
    EXPECT_EQ(path.substr(path.size() - std::string("server-settings/gamesettings.json").size()),
              "server-settings/gamesettings.json");
    const CommandLine given = ParseCommandLine({"--game-settings", "/tmp/g.json", "--usage-report"});
    EXPECT_TRUE(given.error.empty()) << given.error;
    EXPECT_EQ(given.options.gameSettingsFile, "/tmp/g.json");
    EXPECT_TRUE(given.options.usageReport);
    EXPECT_FALSE(ParseCommandLine({"--game-settings"}).error.empty());
}

// One list entry per task setting, in setting order. The value is the counter capped at the task's
// round: "win" with 7 against 3 shows 3. A task without a counter shows 0.
TEST(TodayTasks, EachTaskShowsItsCounterUpToItsRound)
{
    const std::vector<TaskSetting> tasks = {{"play", "对局", 5}, {"win", "胜利", 3}};
    const Json::Value command = TodayTaskJson(tasks, {{"play", 2}, {"win", 7}});
    EXPECT_EQ(command["proto"].asString(), "todaytask");
    EXPECT_EQ(command["opt"].asString(), "update");
    ASSERT_EQ(command["list"].size(), 2u);
    EXPECT_EQ(command["list"][0]["value"].asInt(), 2);
    EXPECT_EQ(command["list"][0]["round"].asInt(), 5);
    EXPECT_EQ(command["list"][1]["value"].asInt(), 3) << "done, not more than done";
    EXPECT_EQ(TodayTaskJson(tasks, {})["list"][1]["value"].asInt(), 0);
}

}  // namespace
