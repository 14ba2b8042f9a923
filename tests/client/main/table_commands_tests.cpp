// The table and room commands and CPlayerList's table users: list order,
// seat arrays, joining and leaving a table, departures at an invited table
// and the room dialog's listing.

#include "client/main/CTableCommands.h"
#include "platform/core/messagebox_style.h"
#include "tests/client/main/GameFixture.h"

namespace {

class TableCommands : public GameFixture {
protected:
    TableCommands() : m_Commands(m_Data, m_Players, m_Table, m_Lobby) { m_Commands.RegisterWith(m_Dispatcher); }

    // The uids of the table-user list, in order.
    std::vector<uint32_t> ListedUids() const
    {
        std::vector<uint32_t> uids;
        for (const Json::Value& entry : m_Players.m_TableUsers)
            uids.push_back(entry["uid"].asUInt());
        return uids;
    }
    std::vector<uint32_t> SeatUids() const
    {
        return {m_Players.m_SeatUid[0], m_Players.m_SeatUid[1], m_Players.m_SeatUid[2], m_Players.m_SeatUid[3]};
    }
    // A table-user entry: status 2 an onlooker.
    static std::string Player(uint32_t uid, int status, int sit, const char* name = "某人")
    {
        return R"({"proto":"tbplayer","uid":)" + std::to_string(uid) + R"(,"status":)" + std::to_string(status) +
               R"(,"sit":)" + std::to_string(sit) + R"(,"name":")" + name + R"(","dw":3,"jf":120,"tbstatus":0})";
    }

    CTableCommands m_Commands;
};

TEST_F(TableCommands, SeatedPeopleAreListedAheadOfOnlookers)
{
    m_Players.m_Seat = 2;  // table seat s is view seat (s + 2) mod 4
    struct Step {
        const char* name;
        std::string command;
        std::vector<uint32_t> listed;
        std::vector<uint32_t> seats;  // by view seat
    };
    const std::vector<Step> steps = {
        {"an onlooker", Player(501, 2, -1), {501}, {0, 0, 0, 0}},
        {"a second onlooker keeps the order", Player(502, 2, -1), {501, 502}, {0, 0, 0, 0}},
        {"a seated person goes first", Player(503, 1, 3), {503, 501, 502}, {0, 503, 0, 0}},
        {"an onlooker sits down ahead of the onlookers", Player(502, 1, 0), {503, 502, 501}, {0, 503, 502, 0}},
        {"a seat outside 0..3 seats nobody", Player(504, 1, 7), {503, 502, 504, 501}, {0, 503, 502, 0}},
        {"a seated person leaves their seat", R"({"proto":"tbplayer","uid":503,"status":0})", {502, 504, 501},
         {0, 0, 502, 0}},
        {"an onlooker leaves", R"({"proto":"tbplayer","uid":501,"status":0})", {502, 504}, {0, 0, 502, 0}},
        {"an unknown uid leaves", R"({"proto":"tbplayer","uid":999,"status":0})", {502, 504}, {0, 0, 502, 0}},
    };
    for (const Step& step : steps) {
        Send(step.command);
        EXPECT_EQ(ListedUids(), step.listed) << step.name;
        EXPECT_EQ(SeatUids(), step.seats) << step.name;
    }
    // Departures stay in the map of last messages.
    EXPECT_EQ(m_Players.m_TableUserMap.count(503), 1u);
    EXPECT_EQ(m_Lobby.CallsOf("SetTableUserListCount").back(), "SetTableUserListCount(2)");
}

TEST_F(TableCommands, ADepartureNamesThePersonAndHidesTheSeatsReadySign)
{
    m_Players.m_Seat = 1;
    Send(Player(601, 1, 3, "小王"));
    m_Players.m_SeatAiLevel[2] = 5;
    m_Table.ClearCalls();
    m_Lobby.ClearCalls();
    Send(R"({"proto":"tbplayer","uid":601,"status":0})");
    EXPECT_EQ(m_Players.m_SeatAiLevel[2], 0);
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"ShowReadyHand(2,0)", "UpdateButtons()"}));
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{
                                   "AppendRichText(reChatTable,12566463,[小王]离开牌桌了.\n,0,0,0,0)",
                                   "SetTableUserListCount(0)", "RefreshTableUserList()"}));
    EXPECT_TRUE(m_Game.m_SentJson.empty());  // not an invited table

    // An unknown uid still writes its line, with an empty name.
    m_Lobby.ClearCalls();
    Send(R"({"proto":"tbplayer","uid":602,"status":0})");
    EXPECT_EQ(m_Lobby.CallsOf("AppendRichText"),
              std::vector<std::string>{"AppendRichText(reChatTable,12566463,[]离开牌桌了.\n,0,0,0,0)"});
}

TEST_F(TableCommands, ASeatedDepartureAtAnInvitedTableEndsTheGame)
{
    Send(R"({"proto":"join_table","idx":4,"sitidx":0,"lookuid":0,"invite":true,"name":"好友的桌子","play":false})");
    ASSERT_TRUE(m_Players.m_Invited);
    Send(Player(701, 2, -1));
    Send(Player(702, 1, 2));
    m_Lobby.ClearCalls();

    Send(R"({"proto":"tbplayer","uid":701,"status":0})");  // an onlooker: the game goes on
    EXPECT_TRUE(m_Game.m_SentJson.empty());
    EXPECT_TRUE(m_Lobby.CallsOf("ShowMessageBox").empty());

    Send(R"({"proto":"tbplayer","uid":702,"status":0})");
    EXPECT_EQ(m_Game.m_SentJson, std::vector<std::string>{"{\"proto\":\"leave_table\"}\n"});
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox"),
              std::vector<std::string>{"ShowMessageBox(" + std::to_string(MB_ICONINFORMATION | MB_OK) +
                                       ",10000,离开桌子,其他玩家已离开桌子，无法继续游戏！)"});
}

TEST_F(TableCommands, JoiningATableShowsItsPageAndResetsIt)
{
    m_Players.m_SeatUid[1] = 77;
    m_Players.m_SeatAiLevel[3] = 4;
    m_Players.m_VirtualJf = {5};
    m_Players.m_TableUsers.push_back(Json::Value(Json::objectValue));
    m_Data.m_GameState = 3;
    Send(R"({"proto":"join_table","idx":3,"sitidx":2,"lookuid":0,"name":"三号桌","play":false})");
    EXPECT_EQ(m_Players.m_TableIndex, 3);
    EXPECT_EQ(m_Players.m_Seat, 2);
    EXPECT_FALSE(m_Players.m_Invited);
    EXPECT_TRUE(m_Players.m_VirtualJf.empty());
    EXPECT_TRUE(m_Players.m_TableUsers.empty());
    EXPECT_EQ(SeatUids(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(m_Players.m_SeatAiLevel[3], 0);
    EXPECT_EQ(m_Data.m_GameState, 0);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{
                                   "ShowTableTab(1)",
                                   "SetTableUserListCount(0)",
                                   "RefreshTableUserList()",
                                   "SetTableTabCaption(牌桌 3)",
                                   "SetActivePage(Table)",
                                   "ClearRichEdit(reChatTable)",
                                   "ShowRichEdit(reChatTable,1)",
                                   "ShowRichEdit(reChatLobby,0)",
                                   "AppendRichText(reChatTable,12566463,进入桌子: 三号桌\n,0,0,0,0)",
                                   "UpdatePlayerButtons()",
                               }));
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"ResetTable()", "UpdateButtons()",
                                                         "LoadPicture(root,images\\backgrounds\\bgt.jpg)"}));
}

TEST_F(TableCommands, LeavingATableGoesBackToTheRoom)
{
    m_Table.m_PicturePaths[L"root"] = L"images\\backgrounds\\bgt.jpg";
    Send(R"({"proto":"join_table","idx":-1,"sitidx":0,"lookuid":0})");
    EXPECT_EQ(m_Players.m_TableIndex, -1);
    EXPECT_EQ(m_Players.m_SeatUid[0], OwnUid);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"ShowTableTab(0)", "SetActivePage(Room)",
                                                         "ShowRichEdit(reChatLobby,1)", "ShowRichEdit(reChatTable,0)",
                                                         "UpdatePlayerButtons()"}));
    EXPECT_EQ(m_Table.CallsOf("LoadPicture"),
              std::vector<std::string>{"LoadPicture(root,images\\backgrounds\\bg.png)"});
}

TEST_F(TableCommands, JoinTableCases)
{
    struct Case {
        const char* name;
        std::string command;
        int seat;
        uint32_t seatUid0;
        bool midGameJoin;
        int gameState;
        std::string caption;  // empty: none set
    };
    const std::vector<Case> cases = {
        {"a watched player's hand in play is watch-only",
         R"({"proto":"join_table","idx":5,"sitidx":3,"lookuid":101,"play":true})", 3, 0, true, 2, "牌桌 5"},
        {"a watched player between hands", R"({"proto":"join_table","idx":5,"sitidx":3,"lookuid":101})", 3, 0, false,
         0, "牌桌 5"},
        {"uid 100 is no watched player", R"({"proto":"join_table","idx":5,"sitidx":1,"lookuid":100,"play":true})", 1,
         0, false, 0, "牌桌 5"},
        {"an invitation captions with its name",
         R"({"proto":"join_table","idx":6,"sitidx":0,"invite":true,"name":"小李的桌子"})", 0, 0, false, 0,
         "小李的桌子"},
        {"sitidx 7 becomes seat 0", R"({"proto":"join_table","idx":2,"sitidx":7})", 0, 0, false, 0, "牌桌 2"},
        {"sitidx -3 becomes seat 0", R"({"proto":"join_table","idx":2,"sitidx":-3})", 0, 0, false, 0, "牌桌 2"},
        {"leaving while watching keeps the watched uid", R"({"proto":"join_table","idx":-1,"lookuid":4000})", 0, 4000,
         false, 0, ""},
    };
    for (const Case& c : cases) {
        m_Lobby.ClearCalls();
        m_Data.m_MidGameJoin = false;
        m_Data.m_GameState = 0;
        m_Players.m_Seat = 2;
        Send(c.command);
        EXPECT_EQ(m_Players.m_Seat, c.seat) << c.name;
        EXPECT_EQ(m_Players.m_SeatUid[0], c.seatUid0) << c.name;
        EXPECT_EQ(m_Data.m_MidGameJoin, c.midGameJoin) << c.name;
        EXPECT_EQ(m_Data.m_GameState, c.gameState) << c.name;
        EXPECT_EQ(m_Lobby.CallsOf("SetTableTabCaption"),
                  c.caption.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"SetTableTabCaption(" + c.caption + ")"})
            << c.name;
    }
    // A seat kept in range keeps every view seat in range.
    Send(R"({"proto":"join_table","idx":2,"sitidx":-3})");
    Send(Player(800, 1, 3));
    EXPECT_EQ(m_Players.m_SeatUid[3], 800u);
}

TEST_F(TableCommands, AnOpenRoomDialogIsClosedByAJoin)
{
    m_Lobby.m_RoomDialogOpen = true;
    Send(R"({"proto":"join_table","idx":1,"sitidx":0})");
    EXPECT_EQ(m_Lobby.m_Calls.front(), "CloseRoomDialog()");
}

TEST_F(TableCommands, StatisticsAndStatusReplaceTheirKeys)
{
    Send(Player(901, 1, 0));
    m_Lobby.ClearCalls();
    Send(R"({"proto":"tbplayerupd","uid":901,"dw":7})");
    for (const Json::Value* entry : {&m_Players.m_TableUsers[0], &m_Players.m_TableUserMap[901]}) {
        EXPECT_EQ((*entry)["dw"].asInt(), 7);
        for (const char* key : {"jf", "win", "lose", "draw", "tbstatus"})
            EXPECT_EQ((*entry)[key].asInt(), 0) << key;
        EXPECT_EQ((*entry)["name"].asString(), "某人");
    }
    EXPECT_TRUE(m_Lobby.m_Calls.empty());  // no "r": no repaint

    Send(R"({"proto":"user_table_status","uid":901,"v":1,"r":1})");
    EXPECT_EQ(m_Players.m_TableUsers[0]["tbstatus"].asInt(), 1);
    EXPECT_EQ(m_Players.m_TableUserMap[901]["tbstatus"].asInt(), 1);
    Send(R"({"proto":"tbplayerupd","uid":901,"jf":50,"tbstatus":2,"r":1})");
    EXPECT_EQ(m_Players.m_TableUsers[0]["tbstatus"].asInt(), 2);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"RefreshTableUserList()", "RefreshTableUserList()"}));

    // A person who left keeps the map's entry, which still takes updates.
    Send(R"({"proto":"tbplayer","uid":901,"status":0})");
    Send(R"({"proto":"user_table_status","uid":901,"v":0})");
    EXPECT_EQ(m_Players.m_TableUserMap[901]["tbstatus"].asInt(), 0);
}

TEST_F(TableCommands, ComputerLevelsGoToTheirViewSeat)
{
    m_Players.m_Seat = 3;
    Send(R"({"proto":"tbai","sit":1,"ai":6})");
    Send(R"({"proto":"tbai","sit":4,"ai":9})");
    Send(R"({"proto":"tbai","sit":-1,"ai":9})");
    EXPECT_EQ(m_Players.m_SeatAiLevel[2], 6);
    EXPECT_EQ(m_Players.m_SeatAiLevel[0] + m_Players.m_SeatAiLevel[1] + m_Players.m_SeatAiLevel[3], 0);
    EXPECT_EQ(m_Table.m_Calls, std::vector<std::string>{"UpdateButtons()"});
}

TEST_F(TableCommands, RoomAndVirtualPoints)
{
    Send(R"({"proto":"join_room","idx":12})");
    EXPECT_EQ(m_Players.m_RoomIndex, 12);
    EXPECT_EQ(m_Lobby.m_Calls, std::vector<std::string>{"SetRoomTabCaption(房间 12)"});

    m_Players.m_VirtualJf = {1, 2, 3};
    Send(R"({"proto":"tb_virjf","jf":[-5,4000000000,7]})");
    EXPECT_EQ(m_Players.m_VirtualJf, (std::vector<int64_t>{-5, 4000000000, 7}));
    EXPECT_EQ(m_Table.m_Calls, std::vector<std::string>{"UpdateButtons()"});
    Send(R"({"proto":"resplook"})");
    EXPECT_EQ(m_Table.m_Calls.size(), 1u);
}

TEST_F(TableCommands, RoomTablesCollectPartsAndUpdateAnOpenDialog)
{
    m_Data.m_RoomTables = {Json::Value("stale")};
    Send(R"({"proto":"roomtables","type":"cont","list":[{"id":1}]})");
    Send(R"({"proto":"roomtables","type":"end","list":[{"id":2}]})");
    EXPECT_EQ(m_Data.m_RoomTables.size(), 3u);  // "end" without "begin" shows what was collected
    EXPECT_EQ(m_Lobby.m_Calls, std::vector<std::string>{"ShowRoomDlg()"});

    Send(R"({"proto":"roomtables","type":"begin","list":[{"id":1}]})");
    ASSERT_EQ(m_Data.m_RoomTables.size(), 1u);
    EXPECT_EQ(m_Data.m_RoomTables[0]["type"].asString(), "begin");

    m_Lobby.ClearCalls();
    Send(R"({"proto":"roomtables","type":"upd","list":[{"id":3,"status":1}]})");
    EXPECT_TRUE(m_Lobby.CallsOf("UpdateRoomTables").empty());  // the dialog is closed
    m_Lobby.m_RoomDialogOpen = true;
    Send(R"({"proto":"roomtables","type":"upd","list":[{"id":3,"status":1}]})");
    EXPECT_EQ(m_Lobby.CallsOf("UpdateRoomTables"),
              std::vector<std::string>{R"(UpdateRoomTables([{"id":3,"status":1}]))"});
    EXPECT_EQ(m_Data.m_RoomTables.size(), 1u);
}

}  // namespace
