// The replay loaders: files from the client's two writers read back whole,
// the play splitting, the binary record's layout rules, and the files that
// are refused (nothing of them is kept).
#include "client/main/CFPData.h"
#include "platform/core/clock.h"
#include "tests/client/main/ReplayRecords.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using replayrecords::Game;

class ReplayLoader : public ::testing::Test {
protected:
    ReplayLoader()
    {
        for (uint8_t level : {2, 3, 6, 9}) {
            qnp::CGameKavrelSingleLevel record;
            record.level = level;
            record.title = "段位" + std::to_string(level);
            m_Players.m_Levels[level] = record;
        }
    }

    std::wstring Write(const std::string& name, const std::string& bytes) const
    {
        TempFolder::Write(m_Folder.File(name), bytes);
        return Utf8ToWide(m_Folder.File(name));
    }
    // The record of a file, loaded as the main window loads it.
    CFPData Loaded(const std::string& name, const std::string& bytes) const
    {
        CFPData record;
        record.Load(Write(name, bytes));
        return record;
    }
    // The .sjs text of a game document changed by the test.
    std::string SjsBytes(const std::function<void(Json::Value&)>& change) const
    {
        Json::Value document = replayrecords::SjsDocument(replayrecords::SampleGame());
        change(document);
        return "\xEF\xBB\xBF" + qnp::WriteJson(document);
    }
    // The .qns bytes of a game changed by the test (record bytes from 1024).
    std::string QnsBytes(const std::function<void(std::string&)>& change) const
    {
        std::string bytes = BuildQnsFile(replayrecords::QnsSave(replayrecords::SampleGame()), m_Players, m_Data)->bytes;
        change(bytes);
        return bytes;
    }

    static void ExpectEmpty(const CFPData& record, const std::string& what)
    {
        EXPECT_TRUE(record.m_Plays.empty()) << what;
        EXPECT_TRUE(std::all_of(record.m_Deal.cards.begin(), record.m_Deal.cards.end(),
                                [](uint8_t card) { return card == 0; }))
            << what;
        EXPECT_TRUE(record.m_RawText.empty()) << what;
        EXPECT_EQ(record.m_RecordLength, 0u) << what;
        for (const std::wstring& name : record.m_Names)
            EXPECT_TRUE(name.empty()) << what;
    }
    static std::vector<std::pair<int, std::vector<uint8_t>>> Plays(const CFPData& record)
    {
        std::vector<std::pair<int, std::vector<uint8_t>>> plays;
        for (const qnp::CPaiOutPai& play : record.m_Plays)
            plays.emplace_back(play.seat, std::vector<uint8_t>(play.cards.begin(), play.cards.begin() + play.count));
        return plays;
    }
    static std::vector<std::pair<int, std::vector<uint8_t>>> Plays(const Game& game)
    {
        std::vector<std::pair<int, std::vector<uint8_t>>> plays;
        for (const replayrecords::Play& play : game.plays)
            plays.emplace_back(play.seat, play.cards);
        return plays;
    }

    TempFolder m_Folder;
    CManualClock m_Clock;
    CClientData m_Data{m_Clock, L"/nonexistent/"};
    CPlayerList m_Players;
};

TEST_F(ReplayLoader, BothWritersFilesLoadTheSameGame)
{
    const Game game = replayrecords::SampleGame();
    const replayrecords::WrittenFiles files = replayrecords::WriteBoth(game, m_Data, m_Players);
    const CFPData qns = Loaded(files.qns.name, files.qns.bytes);
    const CFPData sjs = Loaded(files.sjs.name, files.sjs.bytes);

    EXPECT_EQ(qns.m_Kind, CFPData::KIND_QNS);
    EXPECT_EQ(sjs.m_Kind, CFPData::KIND_JSON);
    for (const CFPData* record : {&qns, &sjs}) {
        EXPECT_EQ(record->m_Deal.cards, game.deal);
        EXPECT_EQ(record->m_Deal.firstSeat, 1);
        EXPECT_EQ(Plays(*record), Plays(game));
        for (size_t i = 0; i < record->m_Plays.size(); ++i) {
            const int next = i + 1 < record->m_Plays.size() ? record->m_Plays[i + 1].seat : -1;
            EXPECT_EQ(record->m_Plays[i].nextSeat, next) << i;
        }
        EXPECT_EQ(record->m_StartTime, 1699999000);
        EXPECT_EQ(record->m_Time, 1700000000);
        EXPECT_EQ(record->m_ReplayPosition, 0);
    }
    // The binary header names the seats with their level titles; it carries
    // no level, so the record's levels stay.
    EXPECT_EQ(qns.m_Names[1], L"段位9 Bob");
    EXPECT_EQ(qns.m_Names[2], L"定级师");
    EXPECT_EQ(qns.m_SeatLevels, (std::array<uint8_t, 4>{3, 9, 2, 6}));
    EXPECT_EQ(qns.m_SeatUids, game.uids);
    EXPECT_EQ(qns.m_Result, 0x1B);
    EXPECT_EQ(qns.m_RecordLength, files.qns.bytes.size() - 1024);
    Json::Value header;
    ASSERT_TRUE(qnp::ParseJson(qns.m_RawText, header));
    EXPECT_EQ(header["strtype"].asString(), "单扣");

    EXPECT_EQ(sjs.m_Names[1], L"Bob 段位91200分");
    EXPECT_EQ(sjs.m_Names[0], L"段位2(牌力:400)");
    EXPECT_EQ(sjs.m_Result, -2);
    EXPECT_EQ(sjs.m_OwnSeat, 3);
    Json::Value document;
    ASSERT_TRUE(qnp::ParseJson(sjs.m_RawText, document));
    EXPECT_EQ(document["strtype"].asString(), "za");
}

TEST(SplitPlays, PiecesBeginAtEachMarker)
{
    struct Case {
        std::string text;
        std::string markers;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"4Aa5", "4567", {"4Aa", "5"}},
        {"4AB6C745", "4567", {"4AB", "6C", "7", "4", "5"}},
        {"xy4A", "4567", {"xy", "4A"}},  // no marker first: a piece without a seat
        {"4", "4567", {"4"}},
        {"", "4567", {}},
        {"4A5", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces{"stale"};
        SplitPlays(c.text, c.markers, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST_F(ReplayLoader, JsonPlaysAreSeatMarkerAndCards)
{
    const CFPData record = Loaded("a.sjs", SjsBytes([](Json::Value& d) { d["outpai"] = "4Aa5"; }));
    ASSERT_EQ(record.m_Plays.size(), 2u);
    EXPECT_EQ(Plays(record), (std::vector<std::pair<int, std::vector<uint8_t>>>{{0, {1, 27}}, {1, {}}}));
    EXPECT_EQ(record.m_Plays[0].nextSeat, 1);
    EXPECT_EQ(record.m_Plays[1].nextSeat, -1);
    EXPECT_EQ(record.m_Deal.firstSeat, 0);

    const CFPData noPlays = Loaded("b.sjs", SjsBytes([](Json::Value& d) { d["outpai"] = ""; }));
    EXPECT_TRUE(noPlays.m_Plays.empty());
    EXPECT_EQ(noPlays.m_Deal.firstSeat, 255);  // no seat: the replay gives no turn
    EXPECT_EQ(noPlays.m_Deal.cards[0], 1);
}

TEST_F(ReplayLoader, BadJsonFilesAreRefusedWhole)
{
    const std::string deal = replayrecords::Letters(std::vector<uint8_t>(108, 1));
    struct Case {
        const char* name;
        std::function<void(Json::Value&)> change;
    };
    const Case cases[] = {
        {"a play without a seat marker first", [](Json::Value& d) { d["outpai"] = "A4B"; }},
        {"a deal of 107 cards", [&](Json::Value& d) { d["startpai"]["pai"] = deal.substr(1); }},
        {"a deal of 109 cards", [&](Json::Value& d) { d["startpai"]["pai"] = deal + "A"; }},
        {"a deal with a character that is no card", [&](Json::Value& d) { d["startpai"]["pai"] = "0" + deal.substr(1); }},
        {"a deal that is no text", [](Json::Value& d) { d["startpai"]["pai"] = 7; }},
        {"no deal", [](Json::Value& d) { d.removeMember("startpai"); }},
        {"a play of 28 cards", [](Json::Value& d) { d["outpai"] = "4" + std::string(28, 'A'); }},
        {"a play with a character that is no card", [](Json::Value& d) { d["outpai"] = "4A9"; }},
    };
    for (const Case& c : cases) {
        CFPData record = Loaded("good.sjs", SjsBytes([](Json::Value&) {}));
        ASSERT_FALSE(record.m_Plays.empty());
        EXPECT_FALSE(record.LoadJson(Write("bad.sjs", SjsBytes(c.change)))) << c.name;
        ExpectEmpty(record, c.name);
    }
    // A play of exactly 27 cards is a play.
    EXPECT_EQ(Loaded("c.sjs", SjsBytes([](Json::Value& d) { d["outpai"] = "4" + std::string(27, 'A'); }))
                  .m_Plays.front()
                  .count,
              27);

    for (const std::string& text : {std::string("not json"), std::string("[1,2]"), std::string(""),
                                    std::string("{\"startpai\":")}) {
        CFPData record;
        EXPECT_FALSE(record.LoadJson(Write("t.sjs", text))) << text;
        ExpectEmpty(record, text);
    }
}

TEST_F(ReplayLoader, WrongTypedJsonMembersReadAsMissing)
{
    const CFPData record = Loaded("a.sjs", SjsBytes([](Json::Value& d) {
        d["result"] = "x";
        d["time"] = Json::Value(Json::arrayValue);
        d["players"][1]["username"] = 5;
        d["players"][2] = "not an object";
    }));
    ASSERT_FALSE(record.m_Plays.empty());
    EXPECT_EQ(record.m_Result, 0);
    EXPECT_EQ(record.m_Time, 0);
    EXPECT_TRUE(record.m_Names[1].empty());
    EXPECT_TRUE(record.m_Names[2].empty());
    EXPECT_EQ(record.m_Names[3], L"小明");
}

TEST_F(ReplayLoader, BinaryRecordLayoutRules)
{
    // Exactly the header and the fixed record part: one empty play of the
    // first seat.
    const CFPData bare = Loaded("a.qns", QnsBytes([](std::string& b) { b.resize(1166); }));
    ASSERT_EQ(bare.m_Plays.size(), 1u);
    EXPECT_EQ(bare.m_Plays[0].seat, 1);
    EXPECT_EQ(bare.m_Plays[0].count, 0);
    EXPECT_EQ(bare.m_Plays[0].nextSeat, -1);

    // A first play byte of another seat than the first seat: an empty first
    // play of the first seat before it.
    const CFPData other = Loaded("b.qns", QnsBytes([](std::string& b) {
        b.resize(1166);
        b += static_cast<char>(2 << 6 | 3);
    }));
    EXPECT_EQ(Plays(other), (std::vector<std::pair<int, std::vector<uint8_t>>>{{1, {}}, {2, {3}}}));
    EXPECT_EQ(other.m_Plays[0].nextSeat, 2);

    // A pass byte is a play of its own, also before a lead of the same seat;
    // a pass byte of the first seat first is its first play.
    const CFPData passes = Loaded("p.qns", QnsBytes([](std::string& b) {
        b.resize(1166);
        for (uint8_t value : {1 << 6, 1 << 6 | 2, 1 << 6 | 6, 2 << 6, 2 << 6, 2 << 6 | 3})
            b += static_cast<char>(value);
    }));
    EXPECT_EQ(Plays(passes),
              (std::vector<std::pair<int, std::vector<uint8_t>>>{{1, {}}, {1, {2, 6}}, {2, {}}, {2, {}}, {2, {3}}}));

    // Shorter than the fixed part: nothing is loaded.
    CFPData shortFile = Loaded("c.qns", QnsBytes([](std::string& b) { b.resize(1165); }));
    ExpectEmpty(shortFile, "1165 bytes");
    EXPECT_FALSE(shortFile.LoadQns(Write("c.qns", std::string(1165, '\0'))));
}

TEST_F(ReplayLoader, HeaderLevelsFromAiForComputersAndDwForPersons)
{
    const std::string header =
        R"({"users":[{"uid":3,"ai":4,"dw":40,"showname":"A"},{"uid":101,"ai":5,"dw":12,"showname":"B"},)"
        R"({"uid":100,"ai":"x","showname":"C"},{"showname":"D"}]})";
    const CFPData record = Loaded("a.qns", QnsBytes([&](std::string& b) {
        std::fill_n(b.begin(), 1024, '\0');
        b.replace(0, header.size(), header);
    }));
    ASSERT_FALSE(record.m_Plays.empty());
    EXPECT_EQ(record.m_SeatLevels, (std::array<uint8_t, 4>{4, 12, 2, 6}));
    EXPECT_EQ(record.m_SeatUids, (std::array<uint32_t, 4>{3, 101, 100, 12345}));
    EXPECT_EQ(record.m_Names, (std::array<std::wstring, 4>{L"A", L"B", L"C", L"D"}));

    // A header that is no JSON leaves the record's values.
    const CFPData broken = Loaded("b.qns", QnsBytes([](std::string& b) { b[0] = '#'; }));
    ASSERT_FALSE(broken.m_Plays.empty());
    EXPECT_EQ(broken.m_SeatLevels, (std::array<uint8_t, 4>{3, 9, 2, 6}));
    EXPECT_TRUE(broken.m_Names[0].empty());
}

TEST_F(ReplayLoader, BadBinaryFilesAreRefusedWhole)
{
    constexpr size_t R = 1024;  // the record's offset in the file
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"a first seat outside 0..3", [](std::string& b) { b[R + 30] = 4; }},
        {"a deal code above 55", [](std::string& b) { b[R + 34 + 7] = 56; }},
        {"a deal without a card", [](std::string& b) { b[R + 34] = 0; }},
        {"a play code above 55", [](std::string& b) { b += static_cast<char>(1 << 6 | 56); }},
        {"a run of 28 cards of one seat", [](std::string& b) { b += std::string(28, static_cast<char>(3 << 6 | 9)); }},
        {"a record over 4096 bytes", [](std::string& b) { b.resize(R + 4097, static_cast<char>(0x41)); }},
    };
    for (const Case& c : cases) {
        CFPData record = Loaded("good.qns", QnsBytes([](std::string&) {}));
        ASSERT_FALSE(record.m_Plays.empty());
        EXPECT_FALSE(record.LoadQns(Write("bad.qns", QnsBytes(c.change)))) << c.name;
        ExpectEmpty(record, c.name);
    }
    // A full record area loads (plays of one card, seats 2 and 3 in turn).
    const CFPData full = Loaded("d.qns", QnsBytes([](std::string& b) {
        for (size_t i = 0; b.size() < R + 4096; ++i)
            b += static_cast<char>(i % 2 == 0 ? (2 << 6 | 3) : (3 << 6 | 4));
    }));
    EXPECT_EQ(full.m_RecordLength, 4096u);
    EXPECT_GT(full.m_Plays.size(), 3900u);
}

TEST_F(ReplayLoader, AHugeBinaryFileIsRefusedAfterItsFirstBytes)
{
    // A good record followed by a terabyte of holes: reading it whole would
    // take the terabyte; the loader reads its first 8192 bytes and refuses.
    const std::wstring path = Write("huge.qns", QnsBytes([](std::string&) {}));
    ASSERT_EQ(::truncate(m_Folder.File("huge.qns").c_str(), off_t{1} << 40), 0);
    CFPData record = Loaded("good.qns", QnsBytes([](std::string&) {}));
    ASSERT_FALSE(record.m_Plays.empty());
    EXPECT_FALSE(record.LoadQns(path));
    ExpectEmpty(record, "huge");
}

TEST_F(ReplayLoader, UnreadableFilesLeaveTheRecordEmpty)
{
    for (const char* name : {"missing.qns", "missing.sjs"}) {
        CFPData record = Loaded("good.qns", QnsBytes([](std::string&) {}));
        ASSERT_FALSE(record.m_Plays.empty());
        record.Load(Utf8ToWide(m_Folder.File(name)));
        ExpectEmpty(record, name);
    }
    // The kind follows ".qns" anywhere in the path, case and all.
    CFPData record;
    record.Load(Utf8ToWide(m_Folder.File("x.QNS")));
    EXPECT_EQ(record.m_Kind, CFPData::KIND_JSON);
    record.Load(Utf8ToWide(m_Folder.File("x.qns.bak")));
    EXPECT_EQ(record.m_Kind, CFPData::KIND_QNS);
}

TEST_F(ReplayLoader, AFifoNamedLikeASavedGameIsRefusedWithoutWaitingForAWriter)
{
    for (const char* name : {"pipe.qns", "pipe.sjs"}) {
        const std::string path = m_Folder.File(name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << name;
        std::future<CFPData> loading = std::async(std::launch::async, [&path] {
            CFPData record;
            record.Load(Utf8ToWide(path));
            return record;
        });
        // The bound only keeps a loader that waits from hanging the test: on
        // a miss a writer opens and closes the FIFO, which releases it.
        const bool answered = loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(answered) << name << ": the loader waits for a writer";
        if (!answered) {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        ExpectEmpty(loading.get(), name);
    }
}

}  // namespace
