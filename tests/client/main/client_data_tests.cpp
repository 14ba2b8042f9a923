/*
 * Checks CClientData, the client's shared session and game state, against a manual clock at tick
 * 5000 and an install folder. The tests cover construction defaults, the request serial counter,
 * which fields Reset and ResetGame keep or clear, and the replay and login path tests. It also
 * covers how CFPData picks its kind from a path and how usage counters are reset and named.
 */
#include <gtest/gtest.h>

#include "client/main/CClientData.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"

namespace {

struct ClientDataTest : ::testing::Test {
    // Tick 5000 is read at construction as the turn start tick.
    CManualClock clock{5000, 0};
    // Subfolder names ending in a backslash are appended directly, so this trailing slash yields
    // paths like "/opt/kavrel/images\".
    CClientData data{clock, L"/opt/kavrel/"};
};

}  // namespace

TEST_F(ClientDataTest, ConstructionSetsFoldersDefaultsAndTheLevelPowers)
{
    EXPECT_EQ(data.m_ImageFolder, L"/opt/kavrel/images\\");
    EXPECT_EQ(data.m_SoundFolder, L"/opt/kavrel/sounds\\");
    EXPECT_EQ(data.m_TemplateFolder, L"/opt/kavrel/templates\\");
    EXPECT_EQ(data.m_RequestSerial, 0);
    EXPECT_TRUE(data.m_SoundOn);
    EXPECT_TRUE(data.m_RightPanelShown);
    EXPECT_FALSE(data.m_Online);
    EXPECT_EQ(data.m_ExchangeMaxDw, 10);
    EXPECT_EQ(data.m_TurnSeat, -1);
    EXPECT_EQ(data.m_DragStart, -1);
    EXPECT_EQ(data.m_TurnStartTick, 5000u);
    EXPECT_EQ(data.m_EnergyWord, L"内力");
    EXPECT_EQ(data.m_LobbyLook, 2);
    // Levels 1, 7 and 13 give 100, 1800 and 3700. Levels 0, 14 and -1 give 0.
    const std::pair<int, int> powers[] = {{0, 0}, {1, 100}, {7, 1800}, {13, 3700}, {14, 0}, {-1, 0}};
    for (auto [level, power] : powers)
        EXPECT_EQ(data.GetAiPower(level), power) << level;
}

// Each call adds one before returning, so 0 yields 1. After 1999999999 yields 2000000000, the next
// call wraps back to 1.
TEST_F(ClientDataTest, RequestSerialStartsAtOneAndWrapsAfterTwoBillion)
{
    EXPECT_EQ(data.NextRequestSerial(), 1);
    EXPECT_EQ(data.NextRequestSerial(), 2);
    data.m_RequestSerial = 1999999999;
    EXPECT_EQ(data.NextRequestSerial(), 2000000000);
    EXPECT_EQ(data.NextRequestSerial(), 1);
}

TEST_F(ClientDataTest, ResetKeepsTheSessionAndClearsTheLogin)
{
    CRecordingClientSocket game;
    CRecordingClientSocket update(L"update");
    data.m_GameSocket = &game;
    data.m_UpdateSocket = &update;
    data.m_LoginSocket = &game;
    data.m_UserName = L"user";
    data.m_Password = L"pw";
    data.m_NewPassword = L"new";
    data.m_RememberPwd = true;
    data.m_AreaName = L"area";
    data.m_Online = true;
    data.m_SoundOn = false;
    data.m_Updating = true;
    data.m_UpdateState = 2;
    // operator[] inserts a default entry, giving one download that Reset must keep.
    data.m_Downloads[4];
    data.m_TempFiles.insert(L"/tmp/x");
    data.m_RequestSerial = 77;
    data.m_RightPanelShown = false;
    data.m_ExchangeMaxDw = 3;
    data.m_QuitConfirmed = true;
    data.m_ConnectTick = 9;
    data.m_MidGameJoin = true;
    data.m_PlayType = 4;
    data.m_EnergyWord = L"x";
    data.m_Usage.m_Counters[3] = 8;
    data.m_SaveListJson[5] = "[]";
    data.m_Hands[1][2] = 17;
    data.m_AskedUid = 12;

    // Reset keeps the sockets, credentials, preferences, update state, downloads, temp files,
    // serial and quit flag. It clears the login socket, the new password, the connect tick and the
    // per-game fields, and puts play type 1 and the energy word back.
    data.Reset();
    EXPECT_EQ(data.m_GameSocket, &game);
    EXPECT_EQ(data.m_UpdateSocket, &update);
    EXPECT_EQ(data.m_UserName, L"user");
    EXPECT_EQ(data.m_Password, L"pw");
    EXPECT_TRUE(data.m_RememberPwd);
    EXPECT_EQ(data.m_AreaName, L"area");
    EXPECT_TRUE(data.m_Online);
    EXPECT_FALSE(data.m_SoundOn);
    EXPECT_TRUE(data.m_Updating);
    EXPECT_EQ(data.m_UpdateState, 2);
    EXPECT_EQ(data.m_Downloads.size(), 1u);
    EXPECT_EQ(data.m_TempFiles.size(), 1u);
    EXPECT_EQ(data.m_RequestSerial, 77);
    EXPECT_FALSE(data.m_RightPanelShown);
    EXPECT_EQ(data.m_ExchangeMaxDw, 3);
    EXPECT_TRUE(data.m_QuitConfirmed);

    EXPECT_EQ(data.m_LoginSocket, nullptr);
    EXPECT_TRUE(data.m_NewPassword.empty());
    EXPECT_EQ(data.m_ConnectTick, 0u);
    EXPECT_FALSE(data.m_MidGameJoin);
    EXPECT_EQ(data.m_PlayType, 1);
    EXPECT_EQ(data.m_EnergyWord, L"内力");
    EXPECT_EQ(data.m_Usage.m_Counters[3], 0);
    EXPECT_TRUE(data.m_SaveListJson.empty());
    EXPECT_EQ(data.m_Hands[1][2], 0);
    EXPECT_EQ(data.m_AskedUid, 0u);
}

TEST_F(ClientDataTest, ResetGameKeepsHistoryDealAndReplay)
{
    data.m_PlayHistory = {0x41};
    data.m_StartPai.cards[0] = 9;
    data.m_Replay.m_Result = 3;
    data.m_RoomTables.resize(2);
    data.m_GameState = 2;
    data.m_TurnSeat = 1;
    data.m_TurnDeadline = 30000;
    data.m_Selected[0][0] = 1;
    data.m_PrevPlayedBackup[3][26] = 5;
    data.m_SeatLines[2] = L"x";
    data.m_PendingPlay.nextSeat = 77;
    data.m_HintResult[0] = 4;
    data.m_PaiAnalysis = "!";
    // The clock moves so the check below proves ResetGame restarts the turn timer at the current
    // tick.
    clock.SetTickCount(9000);

    // ResetGame keeps history, deal and replay, but clears room tables, turn, selections, backups,
    // seat lines, pending play, hints and analysis.
    data.ResetGame();
    EXPECT_EQ(data.m_PlayHistory.size(), 1u);
    EXPECT_EQ(data.m_StartPai.cards[0], 9);
    EXPECT_EQ(data.m_Replay.m_Result, 3);
    EXPECT_TRUE(data.m_RoomTables.empty());
    EXPECT_EQ(data.m_GameState, 0);
    EXPECT_EQ(data.m_TurnSeat, -1);
    EXPECT_EQ(data.m_TurnDeadline, 0u);
    EXPECT_EQ(data.m_TurnStartTick, 9000u);
    EXPECT_EQ(data.m_Selected[0][0], 0);
    EXPECT_EQ(data.m_PrevPlayedBackup[3][26], 0);
    EXPECT_TRUE(data.m_SeatLines[2].empty());
    EXPECT_EQ(data.m_PendingPlay.nextSeat, 0);
    EXPECT_EQ(data.m_HintResult[0], 0);
    EXPECT_TRUE(data.m_PaiAnalysis.empty());
}

TEST_F(ClientDataTest, ReplayModeAndLoginFileFollowTheirPaths)
{
    // Only a non-empty path matters: the replay file need not exist.
    EXPECT_FALSE(data.IsReplayMode());
    EXPECT_FALSE(data.HasLoginFile());
    data.m_ReplayFile = L"/no/such/file.qns";
    data.m_LoginFile = L"x";
    EXPECT_TRUE(data.IsReplayMode());
    EXPECT_TRUE(data.HasLoginFile());
}

// Lowercase "qns" anywhere in the path, as in a.qns.sjs, gives KIND_QNS. Uppercase ".QNS" and the
// empty path give KIND_JSON.
TEST(CFPData, LoadChoosesTheKindByQnsAnywhereInThePath)
{
    struct Case {
        const wchar_t* path;
        uint8_t kind;
    };
    const Case cases[] = {
        {L"/x/game.qns", CFPData::KIND_QNS},
        {L"/x/a.qns.sjs", CFPData::KIND_QNS},
        {L"/x/game.sjs", CFPData::KIND_JSON},
        {L"/x/game.QNS", CFPData::KIND_JSON},
        {L"", CFPData::KIND_JSON},
    };
    for (const Case& c : cases) {
        CFPData record;
        record.m_Kind = 7;
        record.Load(c.path);
        EXPECT_EQ(record.m_Kind, c.kind);
    }
}

TEST(CUsageRecord, ResetClearsThePendingFlagAndEveryCounter)
{
    CUsageRecord record;
    record.m_ReportPending = 1;
    record.m_Counters.fill(3);
    ResetUsageCounters(record);
    EXPECT_EQ(record.m_ReportPending, 0);
    for (int counter : record.m_Counters)
        EXPECT_EQ(counter, 0);
    // Names are indexed by counter number; two of them are checked here.
    EXPECT_STREQ(UsageCounterNames[2], "pai_double_click");
    EXPECT_STREQ(UsageCounterNames[25], "btn_referrer_conv");
}
