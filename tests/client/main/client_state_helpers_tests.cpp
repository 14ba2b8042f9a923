// The client-state helpers: the reset before a login (model, drawing data and
// lobby list emptied, the felt put back when a page replaced it), the reset
// before a table, and the own-turn test.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ClientStateHelpers.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <gtest/gtest.h>

TEST(ResetClientState, EmptiesTheModelAndTheListsAndRestoresTheFelt)
{
    CManualClock clock;
    CClientData data(clock, L"/prog/");
    CPlayerList players;
    CRecordingTableServices table;
    CRecordingLobbyServices lobby;
    data.m_AutoStart = true;
    players.m_TableIndex = 4;
    table.m_PicturePaths[L"root"] = L"/prog/images\\backgrounds\\other.png";

    ResetClientState(data, players, table, lobby);

    EXPECT_FALSE(data.m_AutoStart);
    EXPECT_EQ(players.m_TableIndex, -1);
    EXPECT_EQ(table.m_Calls,
              (std::vector<std::string>{"ResetHgeData()", "ShowIcon(button user set,0)",
                                        "LoadPicture(root," + callrecorder::Text(data.m_ImageFolder) +
                                            "backgrounds\\bg.png)"}));
    EXPECT_EQ(lobby.m_Calls, (std::vector<std::string>{"SetUserListCaption(1,用户名)", "SetUserListCount(0)",
                                                       "RefreshUserList()", "UpdatePlayerButtons()"}));

    // The felt already there is not loaded again.
    table.ClearCalls();
    ResetClientState(data, players, table, lobby);
    EXPECT_TRUE(table.CallsOf("LoadPicture").empty());
}

TEST(ResetGameState, ResetsTheGameThenTheTable)
{
    CManualClock clock;
    CClientData data(clock, L"/prog/");
    CPlayerList players;
    CRecordingTableServices table;
    data.m_GameState = 2;
    ResetGameState(data, players, table);
    EXPECT_EQ(data.m_GameState, 0);
    EXPECT_EQ(table.m_Calls, std::vector<std::string>{"ResetTable()"});
}

TEST(IsMyTurn, NeedsPlayTheOwnSeatAndTheOwnHandShown)
{
    struct Case {
        int state;
        int turn;
        uint32_t watched;
        bool mine;
    };
    const Case cases[] = {{2, 0, 0, true}, {1, 0, 0, false}, {2, 1, 0, false}, {2, -1, 0, false}, {2, 0, 77, false}};
    for (const Case& c : cases) {
        CManualClock clock;
        CClientData data(clock, L"/prog/");
        CPlayerList players;
        data.m_GameState = c.state;
        data.m_TurnSeat = c.turn;
        players.m_MasterUid = c.watched;
        EXPECT_EQ(IsMyTurn(data, players), c.mine) << c.state << " " << c.turn << " " << c.watched;
    }
}
