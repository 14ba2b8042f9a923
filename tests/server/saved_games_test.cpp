// Saved games: the record layout, the store, and the "savelist" and
// "saverecord" documents built from what it keeps.
#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_folder.h"
#include "qnp/json_helpers.h"
#include "server/account_store.h"
#include "server/saved_game_commands.h"
#include "server/saved_game_record.h"
#include "server/saved_game_store.h"

namespace {

// Seat 1 is nameless at uid 3, the first seat is 2 and the face-up index is 7. The four plays are
// a pair by seat 2, a pass by seat 3, a pair by seat 0 and a pass by seat 1, six record bytes in
// all.
SavedGameHand SmallHand()
{
    SavedGameHand hand;
    hand.startTime = 1700000000;
    hand.time = 1700000300;
    hand.finishOrder = 0x1B;  // seats 0, 1, 2, 3
    hand.uids = {10001, 3, 10002, 10003};
    hand.names = {"alice", "", "bob", "carol"};
    hand.levels = {4, 2, 5, 6};
    hand.points = {120, 0, 80, -15};
    hand.deal.firstSeat = 2;
    hand.deal.faceUp = 1;
    hand.deal.faceUpIndex = 7;
    for (size_t i = 0; i < hand.deal.cards.size(); ++i)
        hand.deal.cards[i] = static_cast<uint8_t>(i % 55 + 1);
    hand.plays = {{2, {1, 14}}, {3, {}}, {0, {53, 54}}, {1, {}}};
    return hand;
}

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t first, because shifting
// a promoted int left by 24 overflows for bytes of 128 and up.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// A parse failure is recorded together with the text, and the test carries on with whatever the
// document holds.
Json::Value Parsed(const std::string& text)
{
    Json::Value document;
    EXPECT_TRUE(qnp::ParseJson(text, document)) << text;
    return document;
}

}  // namespace

TEST(SavedGameRecord, LaysOutTheFixedPartAndOneBytePerCardWithPassesAsCardZero)
{
    std::optional<std::vector<uint8_t>> record = BuildSavedGameRecord(SmallHand());
    ASSERT_TRUE(record);
    // The 142 fixed bytes hold byte 0, the finish order at 1, the two times at 2 and 6, four
    // levels at 10, four uids at 14 to 29, the first seat, the face-up flag and the face-up index
    // at 30 to 32, and the 108 cards from 34 to 141.
    ASSERT_EQ(record->size(), 142u + 6);
    const std::vector<uint8_t>& r = *record;
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0x1B);
    EXPECT_EQ(U32At(r, 2), 1700000000u);
    EXPECT_EQ(U32At(r, 6), 1700000300u);
    EXPECT_EQ((std::vector<uint8_t>(r.begin() + 10, r.begin() + 14)), (std::vector<uint8_t>{4, 2, 5, 6}));
    EXPECT_EQ(U32At(r, 14), 10001u);
    EXPECT_EQ(U32At(r, 18), 3u);
    EXPECT_EQ(U32At(r, 26), 10003u);
    EXPECT_EQ(r[30], 2);
    EXPECT_EQ(r[31], 1);
    EXPECT_EQ(r[32], 7);
    EXPECT_EQ(r[34], 1);
    EXPECT_EQ(r[141], 107 % 55 + 1);
    // Each play byte holds the seat in its top two bits and a card in the low six bits: seat 2 is
    // 0x80, seat 3 is 0xC0, seat 0 is 0x00 and seat 1 is 0x40. Card 0 stands for a pass, so seat
    // 3's pass is the single byte 0xC0.
    EXPECT_EQ((std::vector<uint8_t>(r.begin() + 142, r.end())),
              (std::vector<uint8_t>{0x80 | 1, 0x80 | 14, 0xC0, 53, 54, 0x40}));

    // Reading back joins consecutive bytes of one seat into one play, so 0x81 and 0x8E become seat
    // 2's {1, 14}.
    std::vector<SavedGamePlay> plays = ReadSavedGamePlays(r);
    ASSERT_EQ(plays.size(), 4u);
    EXPECT_EQ(plays[0].seat, 2);
    EXPECT_EQ(plays[0].cards, (std::vector<uint8_t>{1, 14}));
    EXPECT_EQ(plays[1].seat, 3);
    EXPECT_TRUE(plays[1].cards.empty());
    EXPECT_EQ(plays[2].cards, (std::vector<uint8_t>{53, 54}));
    EXPECT_EQ(plays[3].seat, 1);
}

TEST(SavedGameRecord, APassAndTheSameSeatsLeadRightAfterItReadBackAsTwoPlays)
{
    // Seat 2 goes out, 3, 0 and 1 pass, and seat 0 leads its partner's trick.
    std::vector<uint8_t> record(SAVED_RECORD_FIXED_SIZE, 0);
    // 0x85 is seat 2's card 5, and 0xC0, 0x00 and 0x40 are passes by seats 3, 0 and 1. Bytes 7 and
    // 8 also carry seat 0, but they follow its pass, which ends a play, so they read as a fifth
    // play instead of joining the fourth.
    for (uint8_t byte : {uint8_t(0x80 | 5), uint8_t(0xC0), uint8_t(0x00), uint8_t(0x40), uint8_t(7), uint8_t(8)})
        record.push_back(byte);
    std::vector<SavedGamePlay> plays = ReadSavedGamePlays(record);
    ASSERT_EQ(plays.size(), 5u);
    EXPECT_EQ(plays[2].seat, 0);
    EXPECT_TRUE(plays[2].cards.empty());
    EXPECT_EQ(plays[4].seat, 0);
    EXPECT_EQ(plays[4].cards, (std::vector<uint8_t>{7, 8}));
}

TEST(SavedGameRecord, RefusesABadSeatABadCardAndARecordPast4096Bytes)
{
    struct Case {
        const char* name;
        std::vector<SavedGamePlay> plays;
        bool kept;
    };
    // Each pass is one byte, so 4096 - 142 passes fill exactly 4096 bytes, and one more card byte
    // makes 4097.
    const std::vector<SavedGamePlay> longest(4096 - 142, SavedGamePlay{1, {}});
    std::vector<SavedGamePlay> tooLong = longest;
    tooLong.push_back(SavedGamePlay{2, {5}});
    // Seat 4 does not fit in two bits and card 64 does not fit in six, so neither fits in a play
    // byte.
    const Case cases[] = {
        {"no plays", {}, true},
        {"seat 4", {{4, {1}}}, false},
        {"card 64", {{0, {64}}}, false},
        {"exactly 4096 bytes", longest, true},
        {"4097 bytes", tooLong, false},
    };
    for (const Case& c : cases) {
        SavedGameHand hand = SmallHand();
        hand.plays = c.plays;
        std::optional<std::vector<uint8_t>> record = BuildSavedGameRecord(hand);
        EXPECT_EQ(record.has_value(), c.kept) << c.name;
    }
}

TEST(SavedGameRecord, ResultIsSeenFromTheEvenSeats)
{
    // Each finish order packs the seats two bits per place, with the first finisher in the top
    // bits: 0x1B is 00 01 10 11, that is seats 0, 1, 2, 3. Results run from 2 down to -2 and are
    // negative when the odd seats do better.
    const std::pair<uint8_t, int> cases[] = {
        {0x1B, 1},   // 0 1 2 3: even side first and third
        {0x27, 2},   // 0 2 1 3: even side first and second
        {0x1E, 0},   // 0 1 3 2: first and last finisher together
        {0x72, -2},  // 1 3 0 2
        {0x4E, -1},  // 1 0 3 2
    };
    for (auto [order, result] : cases)
        EXPECT_EQ(SavedGameResult(order), result) << int{order};
}

TEST(SavedGameStore, KeepsGamesAcrossReopeningAndListsAPlayersNewestOldestFirst)
{
    const std::string path = MakeScratchFolder("saved") + "/saved_games.sqlite";
    std::string error;
    uint32_t first = 0, last = 0;
    {
        CSavedGameStore store;
        ASSERT_TRUE(store.Open(path, error)) << error;
        SavedGameHand hand = SmallHand();
        first = store.Save(hand);
        EXPECT_GT(first, 0u);
        // 10001 now sits at seat 1. These three games are listed with computerSeat false, while
        // the first game, where uid 3 holds seat 1, is listed with true.
        hand.uids = {10002, 10001, 10003, 10004};
        for (int i = 0; i < 3; ++i) {
            hand.time += 60;
            last = store.Save(hand);
        }
        hand.plays = {{7, {1}}};
        // A seat of 7 is refused: Save returns 0 and nothing is kept, as the four-entry list below
        // confirms.
        EXPECT_EQ(store.Save(hand), 0u);
    }
    // Reopening the file in a new store object shows the games outlast the first store.
    CSavedGameStore store;
    ASSERT_TRUE(store.Open(path, error)) << error;
    std::optional<SavedGame> game = store.Find(first);
    ASSERT_TRUE(game);
    const SavedGameHand expected = SmallHand();
    EXPECT_EQ(game->saveId, first);
    EXPECT_EQ(game->record, *BuildSavedGameRecord(expected));
    EXPECT_EQ(game->hand.uids, expected.uids);
    EXPECT_EQ(game->hand.names, expected.names);
    EXPECT_EQ(game->hand.levels, expected.levels);
    EXPECT_EQ(game->hand.points, expected.points);
    EXPECT_EQ(game->hand.deal.cards, expected.deal.cards);
    EXPECT_EQ(game->hand.deal.firstSeat, 2);
    EXPECT_FALSE(store.Find(last + 1));

    // A limit of 3 keeps the newest three games, listed oldest first, from last - 2 to last.
    std::vector<SavedGameEntry> entries = store.ListFor(10001, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.back().saveId, last);
    EXPECT_EQ(entries.front().saveId, last - 2);
    EXPECT_EQ(entries.back().seat, 1);
    EXPECT_FALSE(entries.back().computerSeat);
    EXPECT_LT(entries.front().time, entries.back().time);
    // With a limit above the count, all four games come back, the first one at seat 0.
    std::vector<SavedGameEntry> all = store.ListFor(10001, 3000);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front().saveId, first);
    EXPECT_EQ(all.front().seat, 0);
    EXPECT_TRUE(all.front().computerSeat);
    EXPECT_TRUE(store.ListFor(99999, 10).empty());
}

TEST(SavedGameStore, GamesOfTheEarlierSeparateDatabaseAreTakenOverOnceWithTheirIds)
{
    const std::string folder = MakeScratchFolder("saved-earlier");
    const std::string earlier = folder + "/saved_games.sqlite";
    std::string error;
    uint32_t kept = 0;
    {
        CSavedGameStore old;
        ASSERT_TRUE(old.Open(earlier, error)) << error;
        // A store of its own starts its ids at 1, so the second save gets id 2.
        old.Save(SmallHand());
        kept = old.Save(SmallHand());
        ASSERT_EQ(kept, 2u);
    }
    // The database is opened twice. The first opening takes the earlier games over and renames the
    // earlier file; the second finds nothing to take. Each opening adds one more game of uid
    // 10001, so the list holds 2, then 3, and the new ids are 3, then 4.
    for (int opening = 0; opening < 2; ++opening) {
        CSavedGameStore store;
        ASSERT_TRUE(store.Open(folder + "/accounts.sqlite", error, earlier)) << error;
        ASSERT_TRUE(store.Find(kept)) << opening;
        EXPECT_EQ(store.Find(kept)->hand.uids, SmallHand().uids);
        EXPECT_EQ(store.ListFor(SmallHand().uids[0], 10).size(), 2u + opening) << "taken over once";
        EXPECT_EQ(store.Save(SmallHand()), kept + 1 + opening) << "new games come after the earlier ones";
    }
    EXPECT_FALSE(std::filesystem::exists(earlier));
    EXPECT_TRUE(std::filesystem::exists(earlier + ".imported")) << "the earlier file is kept aside";
}

TEST(SavedGameStore, AHandsStandingIsWrittenWithItsGameOrNotAtAll)
{
    const std::string path = MakeScratchFolder("saved-standing") + "/accounts.sqlite";
    std::string error;
    CAccountStore accounts;
    ASSERT_TRUE(accounts.Open(path, error)) << error;
    CSavedGameStore store;
    ASSERT_TRUE(store.Open(path, error)) << error;
    // Two standing rows for 10001, to be written in the same step as the game.
    const std::vector<CAccountStore::GameDataWrite> standing = {{10001, "jf", 40}, {10001, "wi", 1}};

    SavedGameHand unfit = SmallHand();
    unfit.plays = {{7, {1}}};
    // A seat of 7 makes the hand unfit, so the account's game data also stays at the zero text.
    EXPECT_EQ(store.SaveHand(unfit, standing), 0u);
    EXPECT_EQ(accounts.GameDataText(10001), CAccountStore::ZeroGameDataText()) << "neither";

    const uint32_t saved = store.SaveHand(SmallHand(), standing);
    EXPECT_GT(saved, 0u);
    EXPECT_TRUE(store.Find(saved));
    // With a fit hand, the game is found and the account's game data now starts with the written
    // values.
    EXPECT_EQ(accounts.GameDataText(10001).rfind("dw0jf40", 0), 0u) << "both";
}

TEST(SavedGameDocuments, SaveListCarriesOffsetsFromItsBasesAndTheListedSeats)
{
    // Each entry is a save id, a time, a finish order, a seat and a computer flag. The bases are
    // the first entry's id and time, not the smallest ones, so 1005's time lands at offset 50. A
    // computer game's recordtype is 0 and any other is 10, and sit joins the seats as digits.
    const std::vector<SavedGameEntry> entries = {
        {1000, 1700000000, 0x1B, 0, true},
        {1001, 1700000100, 0x72, 3, false},
        {1005, 1700000050, 0x1E, 2, false},
    };
    Json::Value list = Parsed(BuildSaveListJson(10001, entries));
    EXPECT_EQ(list["proto"].asString(), "savelist");
    EXPECT_EQ(list["uid"].asUInt(), 10001u);
    EXPECT_EQ(list["bsaveid"].asInt64(), 1000);
    EXPECT_EQ(list["btime"].asInt64(), 1700000000);
    EXPECT_EQ(qnp::WriteJson(list["saveid"]), "[0,1,5]");
    EXPECT_EQ(qnp::WriteJson(list["time"]), "[0,100,50]");
    EXPECT_EQ(qnp::WriteJson(list["recordtype"]), "[0,10,10]");
    EXPECT_EQ(qnp::WriteJson(list["result"]), "[1,-2,0]");
    EXPECT_EQ(list["sit"].asString(), "032");

    // An empty list still carries saveid as an empty array.
    Json::Value empty = Parsed(BuildSaveListJson(10001, {}));
    EXPECT_TRUE(empty["saveid"].isArray());
    EXPECT_EQ(empty["saveid"].size(), 0u);
}

TEST(SavedGameDocuments, SaveRecordNamesTheAskersSeatAndSpellsDealAndPlaysInCardLetters)
{
    SavedGame game;
    game.saveId = 42;
    game.hand = SmallHand();
    game.record = *BuildSavedGameRecord(game.hand);

    // The asker 10002 sat at seat 2, so sit is 2; result 1 is the 0x1B case, seen from the even
    // seats.
    Json::Value record = Parsed(BuildSaveRecordJson(game, 10002));
    EXPECT_EQ(record["proto"].asString(), "saverecord");
    EXPECT_EQ(record["saveid"].asUInt(), 42u);
    EXPECT_EQ(record["time"].asUInt(), 1700000300u);
    EXPECT_EQ(record["starttime"].asUInt(), 1700000000u);
    EXPECT_EQ(record["sit"].asInt(), 2);
    EXPECT_EQ(record["result"].asInt(), 1);
    ASSERT_EQ(record["players"].size(), 4u);
    EXPECT_EQ(record["players"][0]["username"].asString(), "alice");
    EXPECT_EQ(record["players"][0]["dw"].asInt(), 4);
    EXPECT_EQ(record["players"][0]["jf"].asInt(), 120);
    EXPECT_EQ(record["players"][1]["username"].asString(), "");
    // The computer seat gets ai set to its level, 2, and has no dw.
    EXPECT_EQ(record["players"][1]["ai"].asInt(), 2);
    EXPECT_FALSE(record["players"][1].isMember("dw"));
    EXPECT_EQ(record["players"][3]["jf"].asInt(), -15);
    // One letter per card code: codes 1 to 3 give ABC, codes 26 and 27 at positions 25 and 26 give
    // Za, and codes 53 to 55 give 123.
    const std::string deal = record["startpai"]["pai"].asString();
    ASSERT_EQ(deal.size(), 108u);
    EXPECT_EQ(deal.substr(0, 3), "ABC");
    EXPECT_EQ(deal.substr(25, 2), "Za");
    EXPECT_EQ(deal.substr(52, 3), "123");
    EXPECT_EQ(record["outpai"].asString(), "6AN7412" "5");

    // An asker who did not play at the table gets sit 0.
    EXPECT_EQ(Parsed(BuildSaveRecordJson(game, 55555))["sit"].asInt(), 0);
}

TEST(SavedGameDocuments, CardLettersCoverEveryCodeAndMarkAnythingElse)
{
    // Codes 1 to 26 map to A to Z, 27 to 52 map to a to z, 53 to 55 map to 1 to 3, and both 0 and
    // 56 come out as 0.
    EXPECT_EQ(CardLetters({1, 26, 27, 52, 53, 54, 55, 0, 56}), "AZaz12300");
}
