// Saved games: the result texts, the .qns and .sjs writers (pinned by golden
// files), the list caches, and the replay copy started on each file.
#include "client/main/CPlayer.h"
#include "client/main/ResultText.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_game.h"
#include "tests/client/main/FilesFixture.h"

#include <ctime>
#include <functional>

namespace {

// The golden files live in the source tree; TESSORAN_UPDATE_GOLDEN=1 rewrites
// them from the current output.
std::string GoldenPath(const std::string& name)
{
    // The path is built from the compile-time TESSORAN_SOURCE_DIR, so it does not depend on the
    // directory the test runs in.
    return std::string(TESSORAN_SOURCE_DIR) + "/tests/client/main/golden/" + name;
}

// Compares the produced bytes exactly with the stored golden file. In update mode the file is
// written first, so the comparison then passes for that run.
void ExpectGolden(const std::string& name, const std::string& bytes)
{
    // Only the variable's presence is tested, so any value, even 0, turns on rewriting.
    if (std::getenv("TESSORAN_UPDATE_GOLDEN"))
        TempFolder::Write(GoldenPath(name), bytes);
    EXPECT_EQ(TempFolder::Read(GoldenPath(name)), bytes) << name;
}

// Each order byte packs four 2-bit seat numbers, with the first finisher in the top bits. For
// example, 0x1B is 00 01 10 11 and reads 0 1 2 3, and 0x4E is 01 00 11 10 and reads 1 0 3 2, as
// the comments on the cases show.
TEST(ResultTexts, FromTheFinishOrder)
{
    struct Case {
        uint8_t order;
        const wchar_t* type;
        const wchar_t* seat0;
        const wchar_t* seat1;
    };
    const Case cases[] = {
        {0x1B, L"单扣", L"胜", L"负"},  // 0 1 2 3
        {0x27, L"za", L"胜", L"负"},    // 0 2 1 3
        {0x1E, L"平扣", L"和", L"和"},  // 0 1 3 2
        {0x4E, L"单扣", L"负", L"胜"},  // 1 0 3 2: seat 1's side first
    };
    // Seats 0 and 2 must get the same text because they share a side. Seat 3 is not checked.
    for (const Case& c : cases) {
        EXPECT_EQ(ResultTypeText(c.order), c.type) << int(c.order);
        EXPECT_EQ(ResultText(c.order, 0), c.seat0) << int(c.order);
        EXPECT_EQ(ResultText(c.order, 2), c.seat0) << int(c.order);
        EXPECT_EQ(ResultText(c.order, 1), c.seat1) << int(c.order);
    }
}

// Fixes the clock's time zone so the header's datetime text is stable. It gives the own player uid
// 12345 and level titles that the display names are built from.
class SavedGames : public FilesFixture {
protected:
    SavedGames() : m_Utc("TZ", "UTC")
    {
        // tzset makes the C library reread TZ after m_Utc has set it. Without it, local-time
        // conversions could still use the old zone.
        tzset();
        // This uid matches seat 1 of Save and the trailing 12345 in the .sjs names.
        m_Players.m_Self->m_Uid = 12345;
        for (uint8_t level : {2, 5, 6, 9}) {
            qnp::CGameKavrelSingleLevel record;
            record.level = level;
            record.title = "段位" + std::to_string(level);
            m_Players.m_Levels[level] = record;
        }
    }
    ~SavedGames() override { tzset(); }

    // Seats: the level assessor, a person at level 6, a computer at level 3,
    // a person at level 9.
    static qnp::CGameKavrelSave Save(size_t recordLength)
    {
        // Byte 1 is the finish order, bytes 6 to 9 hold the game time, and bytes 10 to 13 hold one
        // level per seat. The other bytes are filler.
        qnp::CGameKavrelSave save;
        save.saveId = 5;
        save.uids = {1, 12345, 3, 67890};
        save.names = {"", "小明", "", "Bob"};
        save.length = static_cast<uint16_t>(recordLength);
        // The i*7 filler wraps modulo 256. It makes any shift or loss of record bytes show up in
        // the golden comparison.
        for (size_t i = 0; i < recordLength; ++i)
            save.record[i] = static_cast<uint8_t>(i * 7);
        save.record[1] = 0x1B;
        const uint32_t dateTime = 1700000000;
        for (int i = 0; i < 4; ++i)
            save.record[6 + i] = static_cast<uint8_t>(dateTime >> (8 * i));
        save.record[10] = 2;
        save.record[11] = 6;
        save.record[12] = 3;
        save.record[13] = 9;
        return save;
    }
    std::string SaveFile(const std::string& name) const { return m_Home.File("data/quenlo/kavrelL/save/" + name); }

    ScopedEnvironment m_Utc;
};

// The asked-for id must equal save.saveId (5), or nothing is written; see the test on asked games
// below.
TEST_F(SavedGames, QnsFileIsHeaderAndRecord)
{
    m_Data.m_AskedSaveId = 5;
    Deliver(Save(150), &m_Game);
    // The name is saveId, time and finish order, each in decimal: 0x1B is 27.
    const std::string name = "5-1700000000-27.qns";
    const std::string bytes = TempFolder::Read(SaveFile(name));
    // A fixed 1024-byte header comes first, then the record's 150 bytes unchanged.
    ASSERT_EQ(bytes.size(), 1024u + 150u);
    ExpectGolden(name, bytes);
    Json::Value header;
    // Parsing through c_str stops at the first NUL byte, which ends the JSON header before the
    // record bytes.
    ASSERT_TRUE(qnp::ParseJson(bytes.c_str(), header));
    EXPECT_EQ(header["users"][0]["showname"].asString(), "定级师");
    EXPECT_EQ(header["users"][1]["showname"].asString(), "段位6 小明");
    EXPECT_EQ(header["users"][2]["showname"].asString(), "段位2(牌力:400)");
    EXPECT_EQ(header["users"][3]["showname"].asString(), "段位9 Bob");
    EXPECT_EQ(header["datetime"].asString(), "2023-11-14 22:13:20");
    // The replay program is started once, with the new file's name as its argument.
    EXPECT_EQ(m_Launcher.m_Calls, (std::vector<std::string>{"StartProgram(/opt/tessoran/kavrel," + name + ")"}));
}

// A record of 142 bytes is written (1024 + 142 = 1166). A record of 141 bytes writes no file and
// starts no replay.
TEST_F(SavedGames, QnsRecordLengths)
{
    m_Data.m_AskedSaveId = 5;
    Deliver(Save(142), &m_Game);
    EXPECT_EQ(TempFolder::Read(SaveFile("5-1700000000-27.qns")).size(), 1166u);
    // The first file is removed so that the absence check after the second delivery means
    // something.
    std::filesystem::remove(SaveFile("5-1700000000-27.qns"));
    m_Launcher.ClearCalls();
    // The ask is set again because a delivered save does not leave it open for a second one.
    m_Data.m_AskedSaveId = 5;
    Deliver(Save(141), &m_Game);
    EXPECT_FALSE(std::filesystem::exists(SaveFile("5-1700000000-27.qns")));
    EXPECT_TRUE(m_Launcher.m_Calls.empty());
}

// Each quote character grows when escaped into JSON. With six quotes and a long CJK name on every
// seat, plus 60-quote level titles, the header would overflow unless the names are shortened.
TEST_F(SavedGames, LongNamesAreCutToKeepTheHeaderTerminated)
{
    qnp::CGameKavrelSave save = Save(200);
    save.uids = {20, 21, 22, 23};
    for (std::string& name : save.names)
        name = std::string(6, '"') + "名字名字名字名字名字名字名字名字名字";
    for (auto& [level, record] : m_Players.m_Levels)
        record.title = std::string(60, '"');
    // Calls the builder directly, so nothing is written or launched.
    const std::optional<SavedGameFile> file = BuildQnsFile(save, m_Players, m_Data);
    ASSERT_TRUE(file);
    // A NUL must remain inside the 1024-byte header, or a reader could not find where the JSON
    // ends.
    const size_t end = file->bytes.find('\0');
    ASSERT_LT(end, 1024u);
    Json::Value header;
    ASSERT_TRUE(qnp::ParseJson(file->bytes.substr(0, end), header));
    // The comparison counts wide characters, not bytes, so the cut is measured in characters.
    EXPECT_TRUE(Utf8ToWide(header["users"][0]["username"].asString()).size() <
                Utf8ToWide(save.names[0]).size());
    // However much the header shrinks the names, the record still starts at offset 1024, byte for
    // byte.
    EXPECT_EQ(file->bytes.substr(1024), std::string(reinterpret_cast<const char*>(save.record.data()), 200));
}

TEST_F(SavedGames, UnwritableSaveStartsNoReplay)
{
    std::filesystem::create_directories(m_Home.File("data/quenlo/kavrelL"));
    // A plain file stands where the save folder should be, so creating the folder and writing into
    // it fails.
    TempFolder::Write(m_Home.File("data/quenlo/kavrelL/save"), "a file where the folder belongs");
    m_Data.m_AskedSaveId = 5;
    Deliver(Save(150), &m_Game);
    Json::Value record;
    record["proto"] = "saverecord";
    // A saveid of 0 matches the record's missing saveid, so the JSON path also reaches its write,
    // which fails the same way.
    m_Data.m_AskedSaveId = 0;  // the record's missing "saveid" reads as 0
    m_Json.DispatchJson("", record, &m_Game);
    EXPECT_TRUE(m_Launcher.m_Calls.empty());
}

TEST_F(SavedGames, SjsFileCarriesReadableNames)
{
    m_Data.m_AskedSaveId = 77;
    // In the name, "sr" is followed by the saveid, the time, the sit and the result; -2 gives the
    // double dash. The own uid 12345 comes last.
    m_Json.OnJsonText(0, &m_Game, R"({"proto":"saverecord","saveid":77,"time":1700000000,"sit":2,"result":-2,)"
                                  R"("starttime":1699999000,"startpai":{"pai":[1,2,3]},"outpai":[65,0],)"
                                  R"("players":[{"uid":3,"username":"","ai":3},{"uid":67890,"username":"Bob","dw":9,"jf":1200},)"
                                  R"({"uid":12345,"username":"小明","dw":6,"jf":-5},{"uid":1,"username":"","ai":1}]})");
    const std::string name = "sr77-1700000000-2--2-12345.sjs";
    const std::string bytes = TempFolder::Read(SaveFile(name));
    ExpectGolden(name, bytes);
    ASSERT_GE(bytes.size(), 4u);
    // The file begins with a UTF-8 byte order mark, which is stripped before parsing.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.back(), '\n');
    Json::Value document;
    ASSERT_TRUE(qnp::ParseJson(bytes.substr(3), document));
    EXPECT_EQ(document["strtype"].asString(), "za");
    EXPECT_EQ(document["sitidx"].asInt(), 2);
    // The computer seat shows the same level-and-strength text as in the .qns header.
    EXPECT_EQ(document["players"][0]["username"].asString(), "段位2(牌力:400)");
    // A person's name is followed by a space, the level title and the points with 分 appended.
    // Negative points keep their minus sign, as in the next line.
    EXPECT_EQ(document["players"][1]["username"].asString(), "Bob 段位91200分");
    EXPECT_EQ(document["players"][2]["username"].asString(), "小明 段位6-5分");
    EXPECT_EQ(m_Launcher.m_Calls, (std::vector<std::string>{"StartProgram(/opt/tessoran/kavrel," + name + ")"}));
}

TEST_F(SavedGames, OnlyTheSavedGameAskedForIsWrittenAndReplayedOnce)
{
    // With saveid 77, time 1, sit 0 and result 1, the file name is sr77-1-0-1-12345.sjs.
    const std::string record = R"({"proto":"saverecord","saveid":77,"time":1,"sit":0,"result":1})";
    const std::string sjs = "sr77-1-0-1-12345.sjs";
    struct Case {
        const char* name;
        std::function<void()> before;
        std::vector<std::string> sent;
        std::vector<std::string> started;
    };
    const std::vector<Case> cases = {
        {"nothing asked for: nothing written, no copy", [] {}, {}, {}},
        {"another game asked for: nothing", [this] { AskForSavedGame(m_Data, 78); },
         {R"({"idx":78,"proto":"reqsave"})" "\n"}, {}},
        {"asked while the connection is down: not asked",
         [this] {
             // With the connection down, no request is sent and no ask is recorded, so the later
             // record is ignored.
             m_Game.m_Connected = false;
             AskForSavedGame(m_Data, 77);
             m_Game.m_Connected = true;
         },
         {}, {}},
        {"the game asked for: one copy, a repeat starts none", [this] { AskForSavedGame(m_Data, 77); },
         {R"({"idx":77,"proto":"reqsave"})" "\n"}, {"StartProgram(/opt/tessoran/kavrel," + sjs + ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with no ask, no sent packets, no launches and no file, so the cases do
        // not leak into each other.
        m_Data.m_AskedSaveId.reset();
        m_Game.m_SentJson.clear();
        m_Launcher.ClearCalls();
        std::filesystem::remove(SaveFile(sjs));
        c.before();
        EXPECT_EQ(m_Game.m_SentJson, c.sent);
        // The record is delivered twice. Only the first delivery may write and launch, because the
        // ask is used up by it.
        m_Json.OnJsonText(0, &m_Game, record);
        m_Json.OnJsonText(0, &m_Game, record);
        EXPECT_EQ(m_Launcher.m_Calls, c.started);
        // The file exists exactly when a replay was started.
        EXPECT_EQ(std::filesystem::exists(SaveFile(sjs)), !c.started.empty());
    }
    // The binary form likewise.
    m_Launcher.ClearCalls();
    // The last case used up the ask for 77, so this binary save with id 5 launches nothing.
    Deliver(Save(150), &m_Game);
    EXPECT_TRUE(m_Launcher.m_Calls.empty());
}

TEST_F(SavedGames, SjsDefaultsForMissingMembers)
{
    Json::Value record;
    record["proto"] = "saverecord";
    record["result"] = 0;
    record["players"] = Json::Value(Json::arrayValue);
    record["players"].append(Json::Value(Json::objectValue));
    // BuildSjsFile changes its argument by adding strtype and sitidx and rewriting names, so a
    // copy is passed and then inspected.
    Json::Value copy = record;
    const SavedGameFile file = BuildSjsFile(copy, 999, m_Players, m_Data);
    // Missing saveid, time and sit read as 0, and result is 0, giving sr0-0-0-0. The 999 is the
    // uid passed in.
    EXPECT_EQ(file.name, "sr0-0-0-0-999.sjs");
    EXPECT_EQ(copy["strtype"].asString(), "平扣");
    EXPECT_EQ(copy["sitidx"].asInt(), 0);
    EXPECT_TRUE(copy.isMember("saveid") && copy["saveid"].isNull());
    // A player object with no fields still gets the strength text, with 0 for the missing value.
    EXPECT_EQ(copy["players"][0]["username"].asString(), "(牌力:0)");
}

TEST_F(SavedGames, JsonSaveListIsRebuiltAndCached)
{
    // The cache time comes from this injected clock, not from the list.
    m_Clock.SetNow(1800000000);
    m_Json.OnJsonText(0, &m_Game, R"({"proto":"savelist","uid":12345,"bsaveid":1000,"btime":1700000000,)"
                                  R"("brecordtype":1,"bresult":20,"saveid":[0,1,5],"time":[0,60,120],)"
                                  R"("recordtype":[0,0,1],"result":[7,0,1],"extra":"kept"})");
    Json::Value cached;
    ASSERT_TRUE(qnp::ParseJson(m_Data.m_SaveListJson[12345], cached));
    // Each array entry is an offset from its b-prefixed base. For example, saveid 1000 + [0,1,5]
    // gives [1000,1001,1005], and result 20 + [7,0,1] gives [27,20,21]. Members the rebuild does
    // not know, such as extra, are kept.
    EXPECT_EQ(qnp::WriteJson(cached["saveid"]), "[1000,1001,1005]");
    EXPECT_EQ(qnp::WriteJson(cached["time"]), "[1700000000,1700000060,1700000120]");
    EXPECT_EQ(qnp::WriteJson(cached["recordtype"]), "[1,1,2]");
    EXPECT_EQ(qnp::WriteJson(cached["result"]), "[27,20,21]");
    EXPECT_EQ(cached["extra"].asString(), "kept");
    EXPECT_EQ(m_Data.m_SaveListTimes[12345], 1800000000);

    // A list with no arrays at all is still cached and shown.
    m_Json.OnJsonText(0, &m_Game, R"({"proto":"savelist","uid":555})");
    EXPECT_EQ(m_Data.m_SaveListJson.count(555), 1u);
    // A saveid that is not an array still leads to a second ShowSaveListJson for 555.
    m_Json.OnJsonText(0, &m_Game, R"({"proto":"savelist","uid":555,"saveid":"bad"})");
    // A lone saveid array, with no time, recordtype or result arrays, is neither cached nor shown.
    m_Json.OnJsonText(0, &m_Game, R"({"proto":"savelist","uid":100,"saveid":[1]})");
    EXPECT_EQ(m_Data.m_SaveListJson.count(100), 0u);
    EXPECT_EQ(m_Lobby.CallsOf("ShowSaveListJson"),
              (std::vector<std::string>{"ShowSaveListJson(12345)", "ShowSaveListJson(555)", "ShowSaveListJson(555)"}));
}

TEST_F(SavedGames, BinarySaveListReplacesTheOlderOne)
{
    qnp::CGameKavrelSaveList list;
    list.uid = 12345;
    list.count = 1;
    m_Clock.SetNow(100);
    // Each binary list for the same uid replaces the stored one, restamps its time and is shown
    // again.
    Deliver(list, &m_Game);
    list.count = 2;
    m_Clock.SetNow(200);
    Deliver(list, &m_Game);
    EXPECT_EQ(m_Data.m_SaveLists[12345].count, 2);
    EXPECT_EQ(m_Data.m_SaveListTimes[12345], 200);
    EXPECT_EQ(m_Lobby.CallsOf("ShowSaveList").size(), 2u);
}

}  // namespace
