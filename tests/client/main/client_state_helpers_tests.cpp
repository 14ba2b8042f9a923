// The client-state helpers: the reset before a login (model, drawing data and
// lobby list emptied, the felt put back when a page replaced it, the room
// page shown), the reset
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
    // The right side as a login at no table finds it, whatever table the
    // connection before had.
    EXPECT_EQ(lobby.m_Calls,
              (std::vector<std::string>{"SetUserListCaption(1,用户名)", "SetUserListCount(0)", "RefreshUserList()",
                                        "SetTableUserListCount(0)", "RefreshTableUserList()", "ShowTableTab(0)",
                                        "SetActivePage(Room)", "ShowRichEdit(reChatLobby,1)",
                                        "ShowRichEdit(reChatTable,0)", "UpdatePlayerButtons()"}));

    // The felt already there is not loaded again.
    table.ClearCalls();
    ResetClientState(data, players, table, lobby);
    EXPECT_TRUE(table.CallsOf("LoadPicture").empty());
}

// A hand under way at the own seat keeps its prop buttons' switches and the
// own cards over the reset, and over the resets that follow before the next
// login; another player's hand, or none, holds nothing.
TEST(ResetClientState, HoldsTheRunningHandsPropButtons)
{
    CManualClock clock;
    CClientData data(clock, L"/prog/");
    CPlayerList players;
    CRecordingTableServices table;
    CRecordingLobbyServices lobby;
    table.SetButtonSwitch(ITableServices::ButtonSwitch::Redeal, true);
    table.SetButtonSwitch(ITableServices::ButtonSwitch::SwapCard, true);
    const auto held = [&data] { return data.m_HeldPropButtons.redeal || data.m_HeldPropButtons.swapCard; };

    for (const auto& [state, master] : {std::pair{2, 5000u}, std::pair{0, 0u}}) {
        data.m_Hands[0] = {1, 2, 3};
        data.m_GameState = state;
        players.m_MasterUid = master;
        ResetClientState(data, players, table, lobby);
        EXPECT_FALSE(held()) << state << " " << master;
    }

    data.m_Hands[0] = {1, 2, 3};
    data.m_GameState = 2;
    ResetClientState(data, players, table, lobby);
    EXPECT_TRUE(data.m_HeldPropButtons.redeal);
    EXPECT_TRUE(data.m_HeldPropButtons.swapCard);
    EXPECT_EQ(data.m_HeldPropButtons.hand, (CClientData::CardRow{1, 2, 3}));
    EXPECT_EQ(data.m_Hands[0], CClientData::CardRow{});
    ResetClientState(data, players, table, lobby);
    EXPECT_TRUE(held()) << "kept by a reset without a hand";
    EXPECT_EQ(data.m_HeldPropButtons.hand, (CClientData::CardRow{1, 2, 3}));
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
