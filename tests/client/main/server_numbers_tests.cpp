// Ids and numbers from the server at the edges of their types: a uid outside
// 32 bits drops its command instead of aliasing another player, sums and
// differences of server numbers do not overflow, and a server inventing
// command names cannot grow the set of names logged once.

#include "client/main/CPropCommands.h"
#include "client/main/CSettingsCommands.h"
#include "client/main/CTableCommands.h"
#include "qnp/json_helpers.h"
#include "tests/client/main/FilesFixture.h"

#include <climits>
#include <functional>

namespace {

// Fixture with table, settings and prop commands all registered on one dispatcher, m_Json. It sets
// a known baseline: own uid 4711, player 1 named "one", uid 2 seated and uid 4294967295 watching
// at table 5, and master uid 0. Each case then checks that this baseline survives a command whose
// number would land on it if cut to 32 bits.
class ServerNumbers : public FilesFixture {
protected:
    ServerNumbers()
        : m_TableCommands(m_Data, m_Players, m_Table, m_Lobby),
          m_Settings(m_Data, m_Players, m_Table, m_Lobby),
          m_Props(m_Data, m_Players, m_Table, m_Lobby)
    {
        // All three share one dispatcher, so Send reaches whichever of them handles the proto, and
        // a name that none of them registers counts as unknown.
        m_TableCommands.RegisterWith(m_Json);
        m_Settings.RegisterWith(m_Json);
        m_Props.RegisterWith(m_Json);
        m_Players.m_Self->m_Uid = 4711;
        m_Players.GetOrCreatePlayer(1)->m_Info.username = "one";
        // Uid 2 sits at table seat 1; uid 4294967295 watches.
        m_Players.m_TableIndex = 5;
        m_Players.m_Seat = 0;
        // Both entries go in through PutTableUser as table users. The checks below expect
        // FindPlayer(4294967295u) to stay null, so this path does not make 4294967295 a known
        // player.
        for (const char* user : {R"({"uid":2,"status":1,"sit":1,"name":"two","dw":3})",
                                 R"({"uid":4294967295,"status":2,"sit":-1,"name":"max","dw":4})"}) {
            Json::Value entry;
            qnp::ParseJson(user, entry);
            m_Players.PutTableUser(entry);
        }
        // Zero lets the join_table cases tell a watch that was taken (nonzero) from one that was
        // dropped.
        m_Players.m_MasterUid = 0;
    }

    void Send(const std::string& text)
    {
        Json::Value document;
        // A failed parse ends only this helper, not the caller's loop, and the failure message
        // carries the text.
        ASSERT_TRUE(qnp::ParseJson(text, document)) << text;
        m_Json.DispatchJson(text, document, &m_Game);
    }

    // Returns the key's value as styled JSON, which ends in a newline, so the number 3 reads "3\n"
    // and a missing key reads "null\n". "none" means no entry has the uid.
    std::string TableUserKey(uint32_t uid, const char* key) const
    {
        for (const Json::Value& entry : m_Players.m_TableUsers)
            if (entry["uid"].asUInt() == uid)
                return entry[key].toStyledString();
        return "none";
    }

    // Substring match over every recorded lobby call, for checks that know only part of a message.
    bool LobbyWrote(const std::string& text) const
    {
        for (const std::string& call : m_Lobby.m_Calls)
            if (call.find(text) != std::string::npos)
                return true;
        return false;
    }

    CTableCommands m_TableCommands;
    CSettingsCommands m_Settings;
    CPropCommands m_Props;
};

TEST_F(ServerNumbers, CommandsAtTheEdgesOfTheirNumbers)
{
    struct Case {
        const char* name;
        std::string command;
        std::function<void()> check;
    };
    // Cases run in order without resetting players or the table. The accepted join_table, which
    // sets master uid 4294967295 and table index 3, therefore comes after the dropped ones, whose
    // checks expect 0 and 5. The daoju_count case sums 2147483647 twice to 4294967294, past a
    // 32-bit int, and expects the full sum in the lobby text.
    const std::vector<Case> cases = {
        {"simpGlobal for uid 2^32 + 1 renames nobody",
         R"({"proto":"simpGlobal","uid":4294967297,"username":"alias"})",
         [this] {
             // 4294967297 cut to 32 bits is 1, so an aliased rename would turn "one" into "alias".
             // In the next case, -1 cut to 32 bits is 4294967295, which would create that player.
             EXPECT_EQ(std::string(m_Players.FindPlayer(1)->m_Info.username), "one");
             EXPECT_EQ(m_Players.FindPlayer(4294967295u), nullptr);
         }},
        {"simpGlobal for uid -1 renames nobody", R"({"proto":"simpGlobal","uid":-1,"username":"alias"})",
         [this] { EXPECT_EQ(m_Players.FindPlayer(4294967295u), nullptr); }},
        {"tbplayer leaving as uid 2^32 + 2 removes nobody", R"({"proto":"tbplayer","uid":4294967298,"status":0})",
         [this] {
             // 4294967298 cut to 32 bits is 2, the seated user. A leave would drop one of the two
             // entries and free seat 1.
             EXPECT_EQ(m_Players.m_TableUsers.size(), 2u);
             EXPECT_EQ(m_Players.m_SeatUid[1], 2u);
             EXPECT_TRUE(m_Lobby.m_Calls.empty());
         }},
        {"tbplayer sitting as uid 2^32 + 2 adds nobody", R"({"proto":"tbplayer","uid":4294967298,"status":1,"sit":1})",
         [this] {
             EXPECT_EQ(m_Players.m_TableUsers.size(), 2u);
             EXPECT_EQ(m_Players.m_SeatUid[1], 2u);
         }},
        {"tbplayerupd for uid 2^32 + 2 changes nobody", R"({"proto":"tbplayerupd","uid":4294967298,"dw":9,"r":1})",
         [this] { EXPECT_EQ(TableUserKey(2, "dw"), "3\n"); }},
        {"user_table_status for uid -1 changes nobody", R"({"proto":"user_table_status","uid":-1,"v":7,"r":1})",
         [this] { EXPECT_EQ(TableUserKey(4294967295u, "tbstatus"), "null\n"); }},
        {"join_table watching uid -1 is dropped", R"({"proto":"join_table","idx":3,"sitidx":0,"lookuid":-1})",
         [this] {
             // -1 as 32 bits is 4294967295, the watcher. The table index staying 5 shows that the
             // whole command was dropped, not just the watch.
             EXPECT_EQ(m_Players.m_MasterUid, 0u);
             EXPECT_EQ(m_Players.m_TableIndex, 5);
         }},
        {"join_table watching uid 2^32 + 1 is dropped",
         R"({"proto":"join_table","idx":3,"sitidx":0,"lookuid":4294967297})",
         [this] { EXPECT_EQ(m_Players.m_MasterUid, 0u); }},
        {"join_table watching uid 2^32 - 1 watches it", R"({"proto":"join_table","idx":3,"sitidx":0,"lookuid":4294967295})",
         [this] {
             // 4294967295 is the largest uid that fits, so the watch is taken together with the
             // new table index 3.
             EXPECT_EQ(m_Players.m_MasterUid, 4294967295u);
             EXPECT_EQ(m_Players.m_TableIndex, 3);
         }},
        {"daoju_count's total of two largest counts does not wrap",
         R"({"proto":"daoju_count","redeal_gift":2147483647,"redeal_buy":2147483647})",
         [this] { EXPECT_TRUE(LobbyWrote("4294967294 (赠送2147483647次)")); }},
        {"savelist whose offset and base pass 64 bits is not kept",
         R"({"proto":"savelist","uid":101,"bsaveid":9223372036854775807,"saveid":[0,1]})",
         [this] {
             // bsaveid is INT64_MAX, so adding offset 1 would pass 64 bits. The list is not
             // stored, yet its window is still asked to show uid 101. In the next case, base
             // -9223372036854775807 plus -1 is exactly INT64_MIN, which fits and is kept.
             EXPECT_EQ(m_Data.m_SaveListJson.count(101), 0u);
             EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"ShowSaveListJson(101)"}));
         }},
        {"savelist at the lowest base is kept",
         R"({"proto":"savelist","uid":102,"btime":-9223372036854775807,"saveid":[0],"time":[-1]})",
         [this] { EXPECT_NE(m_Data.m_SaveListJson[102].find("\"time\":[-9223372036854775808]"), std::string::npos); }},
        {"savelist for uid 2^32 + 101 is ignored", R"({"proto":"savelist","uid":4294967397,"saveid":[]})",
         [this] {
             // 4294967397 is 2^32 + 101. Cut to 32 bits it would be 101, so neither a stored list
             // nor a window call may appear.
             EXPECT_TRUE(m_Data.m_SaveListJson.empty());
             EXPECT_TRUE(m_Lobby.m_Calls.empty());
         }},
    };
    // Only lobby calls and save lists are cleared per case, so each check sees just this command's
    // output there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Lobby.ClearCalls();
        m_Data.m_SaveListJson.clear();
        Send(c.command);
        c.check();
    }
}

TEST_F(ServerNumbers, AComputerSeatAtTheLowestLevelIsNamedWithoutOverflow)
{
    // Only level 255 has a title, so "顶" in the name shows which level the computer seat was
    // looked up at.
    qnp::CGameKavrelSingleLevel top;
    top.level = 255;
    top.title = "顶";
    m_Players.m_Levels[255] = top;
    Json::Value document;
    ASSERT_TRUE(qnp::ParseJson(R"({"proto":"saverecord","players":[{"username":"","ai":-2147483648}]})", document));
    // Level INT_MIN - 1 as an 8-bit level number is 255.
    BuildSjsFile(document, 4711, m_Players, m_Data);
    EXPECT_EQ(document["players"][0]["username"].asString(), "顶(牌力:0)");
}

// Each of the 1000 sends uses a proto that no handler registered. The number of names remembered
// for logging must stop at CJsonDispatcher::MaxLoggedUnknown instead of growing with them.
TEST_F(ServerNumbers, UnknownCommandNamesAreRememberedUpToABound)
{
    for (int i = 0; i < 1000; ++i)
        Send(R"({"proto":"invented)" + std::to_string(i) + R"("})");
    EXPECT_EQ(m_Json.LoggedUnknownCount(), CJsonDispatcher::MaxLoggedUnknown);
}

}  // namespace
