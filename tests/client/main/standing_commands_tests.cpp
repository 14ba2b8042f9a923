// The ranking, honour and record commands: the own rank and best record,
// the world record and its lobby chat lines, the honour box, and keys of the
// wrong kind.

#include "client/main/CStandingCommands.h"
#include "platform/core/messagebox_style.h"
#include "tests/client/main/GameFixture.h"

namespace {

// Fixture with only the standing commands registered. AddLevel files a title under a level number
// in m_Players.m_Levels, where the world record looks titles up.
class StandingCommands : public GameFixture {
protected:
    StandingCommands() : m_Commands(m_Data, m_Players, m_Table, m_Lobby) { m_Commands.RegisterWith(m_Dispatcher); }

    void AddLevel(int level, const std::string& title)
    {
        qnp::CGameKavrelSingleLevel record;
        record.level = static_cast<uint8_t>(level);
        record.title = title;
        m_Players.m_Levels[level] = record;
    }
    // The lobby chat runs of one world record, as the fake records them.
    static std::vector<std::string> RecordRuns(const std::string& name, const std::string& record,
                                               const std::string& time)
    {
        const std::string label = ",32512,";     // 0x007F00
        const std::string value = ",8323072,";   // 0x7F0000
        return {"AppendRichText(reChatLobby" + label + "\n本游戏区的世界纪录\n创造者：　,0,0,0,0)",
                "AppendRichText(reChatLobby" + value + name + ",1,0,0,0)",
                "AppendRichText(reChatLobby,0,\n,0,0,0,0)",
                "AppendRichText(reChatLobby" + label + "纪录成绩：,0,0,0,0)",
                "AppendRichText(reChatLobby" + value + record + ",1,0,0,0)",
                "AppendRichText(reChatLobby,0,\n,0,0,0,0)",
                "AppendRichText(reChatLobby" + label + "创造时间：,0,0,0,0)",
                "AppendRichText(reChatLobby" + value + time + ",1,0,0,0)",
                "AppendRichText(reChatLobby,0,\n\n,0,0,0,0)"};
    }

    CStandingCommands m_Commands;
};

TEST_F(StandingCommands, RankTakesTheValueAndSkipsAValueOfTheWrongKind)
{
    struct Case {
        const char* name;
        const char* command;
        int rank;  // starting from 5
    };
    // Each case starts from rank 5, so a 5 here means the value was skipped. A missing value reads
    // as 0 and does overwrite the rank.
    const Case cases[] = {
        {"a value", R"({"proto":"ranking","value":12})", 12},
        {"a missing value reads as 0", R"({"proto":"ranking"})", 0},
        {"a negative value is skipped", R"({"proto":"ranking","value":-3})", 5},
        {"a text is skipped", R"({"proto":"ranking","value":"12"})", 5},
        {"a fraction is skipped", R"({"proto":"ranking","value":1.5})", 5},
        {"beyond 32 bits is skipped", R"({"proto":"ranking","value":4294967296})", 5},
    };
    for (const Case& c : cases) {
        m_Players.m_Self->m_Rank = 5;
        Send(c.command);
        EXPECT_EQ(m_Players.m_Self->m_Rank, c.rank) << c.name;
    }
}

TEST_F(StandingCommands, RankBeforeTheLoginGoesToTheDefaultRecord)
{
    // Before login m_Self points at the default record, so the rank lands there and the player
    // under OwnUid keeps 0.
    m_Players.m_Self = m_Players.m_DefaultSelf.get();
    Send(R"({"proto":"ranking","value":3})");
    EXPECT_EQ(m_Players.m_DefaultSelf->m_Rank, 3);
    EXPECT_EQ(m_Players.FindPlayer(OwnUid)->m_Rank, 0);
}

TEST_F(StandingCommands, BestRecordIsStoredAndThePlayerPanelRedrawn)
{
    Send(R"({"proto":"bestrecord","dw":9,"jf":-120,"recordtime":"2026-12-01 20:15"})");
    EXPECT_EQ(m_Players.m_BestDw, 9);
    EXPECT_EQ(m_Players.m_BestJf, -120);
    EXPECT_EQ(m_Players.m_BestTime, "2026-12-01 20:15");
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"UpdatePlayerInfo()"}));

    // A key of the wrong kind keeps its value; the others still apply.
    Send(R"({"proto":"bestrecord","dw":"ten","jf":7,"recordtime":5})");
    EXPECT_EQ(m_Players.m_BestDw, 9);
    EXPECT_EQ(m_Players.m_BestJf, 7);
    EXPECT_EQ(m_Players.m_BestTime, "2026-12-01 20:15");
    // The panel is redrawn after each bestrecord, even one with keys skipped.
    EXPECT_EQ(m_Table.CallsOf("UpdatePlayerInfo").size(), 2u);
}

TEST_F(StandingCommands, WorldRecordIsStoredAndWrittenToTheLobbyChat)
{
    AddLevel(3, "三段");
    AddLevel(112, "百十二段");  // 4464 cut to 8 bits: must not be taken
    struct Case {
        const char* name;
        const char* command;
        uint16_t dw;
        std::string recordText;
    };
    // 70000 kept in 16 bits is 70000 - 65536 = 4464, and no title is held for 4464, so the points
    // show alone. Cutting further to 8 bits would give 112 and show that level's title. 9000000000
    // points pass 32 bits and are shown whole.
    const Case cases[] = {
        {"a known level shows its title and the points",
         R"({"proto":"world_record","uid":77,"username":"高手","time":"2026-11-30","dw":3,"jf":1200})", 3,
         "三段1200"},
        {"the level keeps 16 bits and is looked up whole",
         R"({"proto":"world_record","uid":77,"username":"高手","time":"2026-11-30","dw":70000,"jf":1200})", 4464,
         "1200"},
        {"a level the table does not hold shows the points alone",
         R"({"proto":"world_record","uid":77,"username":"高手","time":"2026-11-30","dw":8,"jf":-5})", 8, "-5"},
        {"64-bit points",
         R"({"proto":"world_record","uid":77,"username":"高手","time":"2026-11-30","dw":3,"jf":9000000000})", 3,
         "三段9000000000"},
    };
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        Send(c.command);
        EXPECT_EQ(m_Data.m_WorldRecord.m_Uid, 77u) << c.name;
        EXPECT_EQ(m_Data.m_WorldRecord.m_Dw, c.dw) << c.name;
        EXPECT_EQ(m_Data.m_WorldRecord.m_UserName, L"高手") << c.name;
        EXPECT_EQ(m_Data.m_WorldRecord.m_Time, L"2026-11-30") << c.name;
        EXPECT_EQ(m_Lobby.m_Calls, RecordRuns("高手", c.recordText, "2026-11-30")) << c.name;
    }
}

TEST_F(StandingCommands, WorldRecordSkipsKeysOfTheWrongKind)
{
    Send(R"({"proto":"world_record","uid":77,"username":"高手","time":"2026-11-30","dw":3,"jf":1200})");
    m_Lobby.ClearCalls();
    // The negative uid and dw, the numeric name and the text points each keep their old value,
    // while the text time applies. The nine chat runs are still written.
    Send(R"({"proto":"world_record","uid":-1,"username":12,"time":"2026-12-02","dw":-4,"jf":"many"})");
    EXPECT_EQ(m_Data.m_WorldRecord.m_Uid, 77u);
    EXPECT_EQ(m_Data.m_WorldRecord.m_UserName, L"高手");
    EXPECT_EQ(m_Data.m_WorldRecord.m_Time, L"2026-12-02");
    EXPECT_EQ(m_Data.m_WorldRecord.m_Dw, 3);
    EXPECT_EQ(m_Data.m_WorldRecord.m_Jf, 1200);
    EXPECT_EQ(m_Lobby.m_Calls.size(), 9u);  // still written
}

TEST_F(StandingCommands, HonourListShowsOneLinePerEntryInATimedBox)
{
    CPlayer* other = m_Players.GetOrCreatePlayer(900);
    other->m_Info.username = "老李";
    struct Case {
        const char* name;
        const char* command;
        std::vector<std::string> boxes;
    };
    // Every box opens with these arguments and the title 荣誉. The name in the heading comes from
    // the known players, so an unknown uid shows no box.
    const std::string box = "ShowMessageBox(64,20000,荣誉,";
    // Each entry adds a line of its date, a space and its memo. The date keeps its first 10 bytes,
    // so the longer one loses its time. An entry of the wrong kind gives empty date and memo,
    // leaving a lone space.
    const Case cases[] = {
        {"two entries, a date with its time cut to 10 bytes",
         R"({"proto":"userhonor","uid":900,"list":[{"date":"2026-10-01 12:30:45","memo":"冠军"},)"
         R"({"date":"2026-11","memo":"亚军"}]})",
         {box + "老李 荣誉列表：\n2026-10-01 冠军\n2026-11 亚军)"}},
        {"an empty list shows the heading alone", R"({"proto":"userhonor","uid":900,"list":[]})",
         {box + "老李 荣誉列表：)"}},
        {"entries of the wrong kind give empty texts", R"({"proto":"userhonor","uid":900,"list":[7,{"date":3}]})",
         {box + "老李 荣誉列表：\n \n )"}},
        {"an unknown player shows nothing", R"({"proto":"userhonor","uid":901,"list":[]})", {}},
        {"a uid of the wrong kind shows nothing", R"({"proto":"userhonor","uid":"900","list":[]})", {}},
    };
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        Send(c.command);
        EXPECT_EQ(m_Lobby.m_Calls, c.boxes) << c.name;
    }
}

TEST_F(StandingCommands, DetailsGoToThePageAndTheMatchRankingIsKeptWhole)
{
    // The user details reach ShowUserDetails as the whole object.
    Send(R"({"proto":"resp_user_details","uid":900,"username":"老李"})");
    EXPECT_EQ(m_Lobby.m_Calls,
              (std::vector<std::string>{R"(ShowUserDetails({"proto":"resp_user_details","uid":900,"username":"老李"}))"}));

    // Within one protos batch, the match ranking is stored whole in m_Data and the ranking after
    // it still sets the own rank.
    Send(R"({"proto":"protos","list":[{"proto":"resp_match_active_rankinglist","list":[1,2]},)"
         R"({"proto":"ranking","value":4}]})");
    EXPECT_EQ(qnp::WriteJson(m_Data.m_MatchRanking), R"({"list":[1,2],"proto":"resp_match_active_rankinglist"})");
    EXPECT_EQ(m_Players.m_Self->m_Rank, 4);
}

}  // namespace
