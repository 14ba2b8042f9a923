// The saved-game requests over loopback TLS: "reqsavelist" and "reqsave"
// answered in JSON (a long list as a "proto/json" file) or, with binary
// replies, as 14021 and 14022.
#include <gtest/gtest.h>

#include "file_download.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_game.h"
#include "qnp/messages_login.h"
#include "server/saved_game_record.h"
#include "server/saved_game_store.h"
#include "server_fixture.h"

namespace {

// Builds one finished hand with the saver at seat 0 and three nameless seats at level 1. Finish
// order 0x27 is the case the result test reads as seats 0, 2, 1, 3, so every listed result is 2.
// The hand is deterministic, so it can be rebuilt later and compared with a stored record.
SavedGameHand HandOf(uint32_t uid, uint32_t time)
{
    SavedGameHand hand;
    hand.startTime = time - 200;
    hand.time = time;
    hand.finishOrder = 0x27;
    hand.uids = {uid, 2, 3, 4};
    hand.names = {"saver", "", "", ""};
    hand.levels = {3, 1, 1, 1};
    hand.points = {50, 0, 0, 0};
    for (size_t i = 0; i < hand.deal.cards.size(); ++i)
        hand.deal.cards[i] = static_cast<uint8_t>(i % 54 + 1);
    hand.plays = {{0, {3}}, {1, {}}, {2, {5, 5}}};
    return hand;
}

// Saves count games of uid, one minute apart; the last one's save id.
uint32_t SaveGames(uint32_t uid, int count)
{
    CSavedGameStore store;
    std::string error;
    EXPECT_TRUE(store.Open(TestDataFolder() + "/accounts.sqlite", error)) << error;
    uint32_t last = 0;
    // Game i is stamped 1700000000 + 60 * i, so with a count of 3 the last game's time is
    // 1700000120. The tests rely on the ids of one call being consecutive, so last - 1 is the game
    // before the last.
    for (int i = 0; i < count; ++i)
        last = store.Save(HandOf(uid, 1700000000 + 60 * static_cast<uint32_t>(i)));
    return last;
}

// Checks the reply with EXPECT rather than ASSERT, so a missing login reply does not stop the test
// here; the caller's ASSERT_EQ on the returned uid stops it.
uint32_t LogIn(CLobbyTestClient& client, uint16_t port, const std::string& account)
{
    client.m_Login.account = account;
    client.m_Login.password = "pw";
    client.Connect(port);
    EXPECT_TRUE(client.WaitForPackage(qnp::PID_RESPLOBBYLOGIN));
    qnp::CRespLobbyLogin reply;
    EXPECT_TRUE(client.ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply));
    return reply.uid;
}

// The value is stored as Json::Int64, so a uid or save id above the int range keeps its value.
void Ask(CLobbyTestClient& client, const std::string& proto, const char* key, int64_t value)
{
    Json::Value command;
    command["proto"] = proto;
    command[key] = static_cast<Json::Int64>(value);
    client.m_Socket.SendJSON(0, qnp::WriteJson(command));
}

// Fails if no reply with that proto is read or if its text does not parse.
bool WaitForJson(const CLobbyTestClient& client, const std::string& proto, Json::Value& document)
{
    std::string text;
    return PumpUntil([&] { return client.ReadJson(proto, text); }) && qnp::ParseJson(text, document);
}

}  // namespace

TEST(ServerSavedGames, ShortListAndRecordComeAsJsonAndAnUnknownGameIsNotAnswered)
{
    const uint32_t uid = AddTestAccount("short-saver", "pw");
    const uint32_t last = SaveGames(uid, 2);
    CRunningServer server;
    CLobbyTestClient client;
    ASSERT_EQ(LogIn(client, server.GamePort(), "short-saver"), uid);

    // The unknown id is asked first, so any reply to it would arrive before the list. Finding no
    // saverecord after the list therefore shows it went unanswered.
    Ask(client, "reqsave", "idx", last + 1000000);
    Ask(client, "reqsavelist", "uid", uid);
    Json::Value list;
    ASSERT_TRUE(WaitForJson(client, "savelist", list));
    EXPECT_EQ(list["uid"].asUInt(), uid);
    // bsaveid is the older game's id and saveid holds offsets from it; the times are offsets from
    // the first game's time, 60 seconds apart.
    EXPECT_EQ(list["bsaveid"].asInt64(), last - 1);
    EXPECT_EQ(qnp::WriteJson(list["saveid"]), "[0,1]");
    EXPECT_EQ(qnp::WriteJson(list["time"]), "[0,60]");
    EXPECT_EQ(qnp::WriteJson(list["result"]), "[2,2]");
    // One seat digit per listed game: the saver held seat 0 in both.
    EXPECT_EQ(list["sit"].asString(), "00");
    std::string text;
    EXPECT_FALSE(client.ReadJson("saverecord", text));

    Ask(client, "reqsave", "idx", last);
    Json::Value record;
    ASSERT_TRUE(WaitForJson(client, "saverecord", record));
    EXPECT_EQ(record["saveid"].asUInt(), last);
    // The newest game, i = 1, stamped 1700000000 + 60.
    EXPECT_EQ(record["time"].asUInt(), 1700000060u);
    EXPECT_EQ(record["outpai"].asString(), "4C56EE");
    EXPECT_EQ(record["players"][0]["username"].asString(), "saver");
    EXPECT_EQ(record["players"][1]["ai"].asInt(), 1);
}

TEST(ServerSavedGames, ListOfThreeThousandGamesComesAsAProtoJsonFileOfTheNewest)
{
    const uint32_t uid = AddTestAccount("long-saver", "pw");
    // 3001 games is one more than the list carries, so the oldest is left out.
    const uint32_t last = SaveGames(uid, 3001);
    CRunningServer server;
    CLobbyTestClient client;
    ASSERT_EQ(LogIn(client, server.GamePort(), "long-saver"), uid);

    Ask(client, "reqsavelist", "uid", uid);
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_RESPFILEDATAHEADER));
    qnp::CRespFileDataHeader header;
    ASSERT_TRUE(client.ReadPackage(qnp::PID_RESPFILEDATAHEADER, header));
    EXPECT_GT(header.requestId, 1000000000u);
    EXPECT_EQ(header.name, "0");
    EXPECT_EQ(header.name2, "proto/json");
    EXPECT_EQ(header.result, 0);
    ReceivedFile file;
    // Instead of a plain JSON reply, the list comes as an LZ4 file of at least 0x8000 bytes that
    // holds the same savelist document.
    ASSERT_TRUE(WaitForFile(client, header.requestId, file));
    EXPECT_EQ(file.lastFlag, 0);
    EXPECT_EQ(file.header.mode, qnp::CRespFileDataHeader::MODE_LZ4);
    EXPECT_GE(file.bytes.size(), 0x8000u);
    Json::Value list;
    ASSERT_TRUE(qnp::ParseJson(file.bytes, list)) << file.bytes.substr(0, 200);
    EXPECT_EQ(list["proto"].asString(), "savelist");
    ASSERT_EQ(list["saveid"].size(), 3000u);
    // The base is the oldest of the 3000 kept, the second game saved, so the last offset is 2999.
    EXPECT_EQ(list["bsaveid"].asInt64(), last - 2999);
    EXPECT_EQ(list["saveid"][2999].asInt64(), 2999);
    EXPECT_EQ(list["sit"].asString().size(), 3000u);
    std::string text;
    EXPECT_FALSE(client.ReadJson("savelist", text));
}

TEST(ServerSavedGames, BinaryRepliesCarryTheEntriesAndTheStoredRecord)
{
    const uint32_t uid = AddTestAccount("binary-saver", "pw");
    const uint32_t last = SaveGames(uid, 3);
    CServerOptions options = TestServerOptions();
    options.binarySaveReplies = true;
    CRunningServer server(options);
    CLobbyTestClient client;
    ASSERT_EQ(LogIn(client, server.GamePort(), "binary-saver"), uid);

    Ask(client, "reqsavelist", "uid", uid);
    Ask(client, "reqsave", "idx", last);
    // The record was asked second, so once it has arrived the list package sent before it is
    // already in.
    ASSERT_TRUE(client.WaitForPackage(qnp::PID_GAME_KAVREL_SAVE));
    auto list = std::make_unique<qnp::CGameKavrelSaveList>();
    ASSERT_TRUE(client.ReadPackage(qnp::PID_GAME_KAVREL_SAVELIST, *list));
    EXPECT_EQ(list->uid, uid);
    ASSERT_EQ(list->count, 3);
    const qnp::CGameKavrelSaveList::Entry& newest = list->entries[2];
    // Each entry is little-endian: the save id in bytes 0 to 3, the time in bytes 4 to 7 (the
    // third game, 1700000120) and the finish order in byte 8.
    EXPECT_EQ(newest[0] | newest[1] << 8 | newest[2] << 16 | uint32_t{newest[3]} << 24, last);
    EXPECT_EQ(newest[4] | newest[5] << 8 | newest[6] << 16 | uint32_t{newest[7]} << 24, 1700000120u);
    EXPECT_EQ(newest[8], 0x27);

    auto save = std::make_unique<qnp::CGameKavrelSave>();
    ASSERT_TRUE(client.ReadPackage(qnp::PID_GAME_KAVREL_SAVE, *save));
    EXPECT_EQ(save->saveId, last);
    EXPECT_EQ(save->uids[0], uid);
    EXPECT_EQ(save->names[0], "saver");
    // HandOf rebuilds the same hand, so the stored record must match it byte for byte.
    std::vector<uint8_t> expected = *BuildSavedGameRecord(HandOf(uid, 1700000120));
    ASSERT_EQ(save->length, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), save->record.begin()));
    std::string text;
    EXPECT_FALSE(client.ReadJson("savelist", text));
}
