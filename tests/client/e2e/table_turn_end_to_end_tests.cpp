// What a seated player sees of her turn and of her partner, end to end: real
// main windows (offscreen) against tessoran-server. Alone with computers at
// a room's table her first turn shows her own clock counting the server's
// limit down (the props, which would take its place, belong to a single
// game). At an invited table the partner's record shows in the notice box
// before the hand, and the box is gone while the hand is played.

#include "LobbyWindows.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_style.h"
#include "qnp/messages_game.h"
#include "rules/card_codes.h"
#include "scene/CHWABox.h"
#include "scene/CHgeData.h"
#include "scene/CHgeFont.h"
#include "scene/CHgeWindow.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class TableTurnEndToEnd : public ::testing::Test {
protected:
    TableTurnEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        // The quit question at the end is answered yes, so the windows close.
        SetMessageBoxAutoAnswer([](const MessageBoxRequest& request) {
            return (request.m_Style & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
        });
        for (const char* name : {"carol", "bob"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        // Computers play at once; a person's turn runs out after four seconds.
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0", "--turn-time-first", "4",
                                    "--turn-time", "4", "--turn-time-short", "4", "--deal-seed", "4646"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    void TearDown() override
    {
        CloseLobbyWindows({&m_Carol, &m_Bob});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    static int OwnCards(TFormMainFrame& window)
    {
        const CClientData::CardRow& own = window.GetClientData()->m_Hands[0];
        return CountCards(own.data(), CClientData::SEAT_CARDS);
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Carol;
    std::unique_ptr<TFormMainFrame> m_Bob;
};

}  // namespace

TEST_F(TableTurnEndToEnd, AloneWithComputersAtARoomTableTheFirstTurnShowsTheClockTheServerCountsDown)
{
    m_Carol = OpenLobbyWindow(m_Server, "carol");
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Carol); })) << m_Server.ReadOutput();
    ASSERT_TRUE(m_Carol->GetGameSocket()->SendJSON(0, R"({"proto":"sitclk","id":1,"sit":0})"
                                                      "\n"));
    const CPlayerList& players = *m_Carol->GetPlayerList();
    ASSERT_TRUE(ProcessUntil([&] { return players.InTable() && players.m_SeatAiLevel[1] != 0; }))
        << m_Server.ReadOutput();
    ASSERT_TRUE(SendStart(*m_Carol));

    const CClientData& data = *m_Carol->GetClientData();
    const CHgeData& hge = *m_Carol->GetHgeData();
    ASSERT_TRUE(ProcessUntil([&] { return data.m_GameState == 2 && data.m_TurnSeat == 0; }, 30000))
        << m_Server.ReadOutput();
    // Her own clock counts the first play's seconds down; no prop buttons.
    m_Carol->GetTable()->UpdateButtons();
    EXPECT_FALSE(hge.m_ShowRedealButton);
    EXPECT_FALSE(hge.m_Buttons[CHgeData::ButtonRedeal]->IsVisible());
    EXPECT_TRUE(hge.m_TurnClocks[0]->IsVisible());
    const int shown = data.m_Countdown;
    EXPECT_GT(shown, 0);
    ASSERT_TRUE(ProcessUntil([&] { return data.m_Countdown < shown || data.m_TurnSeat != 0; }, 3000));
    EXPECT_TRUE(ShootTable(*m_Carol, "own-clock-first-turn.png"));

    // The server's limit is the clock's: when it has run out she has played
    // (a pass, or her lowest card when she leads) and her turn is over.
    EXPECT_TRUE(ProcessUntil([&] { return data.m_TurnSeat != 0 || data.m_PlaysThisHand > 0; }, 10000))
        << m_Server.ReadOutput();
}

TEST_F(TableTurnEndToEnd, ThePartnersRecordShowsBeforeTheHandAndLeavesTheTableClearWhilePlaying)
{
    m_Carol = OpenLobbyWindow(m_Server, "carol");
    m_Bob = OpenLobbyWindow(m_Server, "bob");
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Carol) && IsLoggedIn(*m_Bob); })) << m_Server.ReadOutput();
    ASSERT_TRUE(InviteTogether(*m_Carol, *m_Bob)) << m_Server.ReadOutput();

    // Partners meet: each window's notice box shows the other's record.
    const auto boxShows = [](TFormMainFrame& window) { return window.GetHgeData()->m_ResultBox->IsVisible(); };
    EXPECT_TRUE(ProcessUntil([&] { return boxShows(*m_Carol) && boxShows(*m_Bob); }, 5000))
        << m_Server.ReadOutput();
    EXPECT_FALSE(CHWABox::FromWindow(m_Bob->GetHgeData()->m_ResultBox)->GetTitleFont()->IsEmpty());
    ProcessUntil([] { return false; }, 1200);  // faded in
    EXPECT_TRUE(ShootTable(*m_Bob, "partner-box-before-hand.png"));

    // The hand: dealt, and played by the computers and the turn limits.
    ASSERT_TRUE(SendStart(*m_Carol));
    ASSERT_TRUE(SendStart(*m_Bob));
    const auto playing = [](TFormMainFrame& window) {
        const CClientData& data = *window.GetClientData();
        return data.m_GameState == 2 && data.m_PlaysThisHand >= 2;
    };
    ASSERT_TRUE(ProcessUntil([&] { return playing(*m_Carol) && playing(*m_Bob); }, 30000))
        << m_Server.ReadOutput();
    // The trick and the clocks are clear on both screens, and stay so.
    ProcessUntil([] { return false; }, 1000);
    EXPECT_FALSE(boxShows(*m_Carol));
    EXPECT_FALSE(boxShows(*m_Bob));
    EXPECT_GT(OwnCards(*m_Bob), 0);
    EXPECT_TRUE(ShootTable(*m_Bob, "partner-box-during-hand.png"));
}
