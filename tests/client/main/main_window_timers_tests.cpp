// The main window's timer steps, run without a window: recording table and
// lobby, a recording connection and a manual clock.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/MainWindowTimers.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Records what the timers ask of the window: kills and starts in call order, and the number of
// login starts. With m_CloseOnLogin set, StartLogin also makes IsClosing true, so a test can watch
// a login close the window in the middle of a tick.
class CRecordingTimerHost : public IMainWindowTimerHost {
public:
    bool IsClosing() const override { return m_Closing; }
    void KillTimer(UINT_PTR id) override { m_Killed.push_back(id); }
    void SetTimer(UINT_PTR id, UINT interval) override { m_Started.push_back({id, interval}); }
    void StartLogin() override
    {
        ++m_Logins;
        if (m_CloseOnLogin)
            m_Closing = true;
    }

    bool m_Closing = false;
    bool m_CloseOnLogin = false;
    int m_Logins = 0;
    std::vector<UINT_PTR> m_Killed;
    std::vector<std::pair<UINT_PTR, UINT>> m_Started;
};

class MainWindowTimers : public ::testing::Test {
protected:
    MainWindowTimers()
        : m_Data(m_Clock, L"/nonexistent/"),
          m_Timers(m_Data, m_Players, m_Table, m_Lobby, m_Clock, m_Host)
    {
        // Each test starts with a game connection; tests that need none clear the pointer.
        m_Data.m_GameSocket = &m_Socket;
        m_Data.m_Tick10 = 1;  // as the first show leaves it
        // The deal sound gets id 50 and the countdown sounds r1..r5 ids 101..105, the numbers the
        // PlayEffect checks below expect.
        m_Table.m_Effects = {{L"pai\\deal.wav", 50},    {L"common\\r1.wav", 101}, {L"common\\r2.wav", 102},
                             {L"common\\r3.wav", 103},  {L"common\\r4.wav", 104}, {L"common\\r5.wav", 105}};
    }

    // OnTimer is called directly, so time moves only when a test advances the manual clock.
    void Tick(UINT_PTR id, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            m_Timers.OnTimer(id);
    }
    // Admin rights here use the high byte 0xFF; the server-information case below shows that
    // 0x01000000 also qualifies.
    void MakeSelfAdmin()
    {
        m_Players.m_Self->m_Info.right = 1;
        m_Players.m_Self->m_Info.adminright = 0xFF000000u;
    }
    void SitAtTable() { m_Players.m_TableIndex = 3; }
    std::vector<std::string> Sounds() const { return m_Table.CallsOf("PlayEffect"); }
    size_t Count(const std::vector<UINT_PTR>& ids, UINT_PTR id) const
    {
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
    }

    // Members are built in declaration order: the clock comes before m_Data, which takes it, and
    // m_Timers is last because it takes references to all the others.
    CManualClock m_Clock{1000, 1700000000};
    CClientData m_Data;
    CPlayerList m_Players;
    CRecordingTableServices m_Table;
    CRecordingLobbyServices m_Lobby;
    CRecordingClientSocket m_Socket;
    CRecordingTimerHost m_Host;
    CMainWindowTimers m_Timers;
};

// m_Tick10 starts at 1, so 250 ticks bring it to 251. The login runs once, on the first call, the
// keep-alive goes out as the counter reaches 100 and 200, and because a connection attempt is
// running no SetTimer call ever slows the clock.
TEST_F(MainWindowTimers, TheLoginStartsOnceOnTheSecondTickAndTheKeepAliveRunsEveryHundredTicks)
{
    // A connection attempt keeps the 10-ms pace.
    m_Data.m_ConnectTick = m_Clock.GetTickCount();
    Tick(TIMER_TICK10, 250);
    EXPECT_EQ(m_Host.m_Logins, 1);
    EXPECT_EQ(m_Data.m_Tick10, 251u);
    // Ticks 100 and 200.
    EXPECT_EQ(m_Socket.CallsOf("SendCheckAct").size(), 2u);
    EXPECT_TRUE(m_Host.m_Started.empty());
}

// With no connection attempt the second call resets the timer to 100 ms, and from then on each
// call adds ten steps.
TEST_F(MainWindowTimers, AtRestTheTenMillisecondClockTicksEveryHundredAndCountsTenSteps)
{
    using Started = std::vector<std::pair<UINT_PTR, UINT>>;
    // The login's tick still comes at 10 ms; the next one slows the clock.
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Host.m_Logins, 1);
    EXPECT_TRUE(m_Host.m_Started.empty());
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Data.m_Tick10, 3u);
    EXPECT_EQ(m_Host.m_Started, (Started{{TIMER_TICK10, 100}}));
    // 3 + 10 x 25 = 253 ten-ms steps: the counter passed 100 and 200.
    Tick(TIMER_TICK10, 25);
    EXPECT_EQ(m_Data.m_Tick10, 253u);
    EXPECT_EQ(m_Socket.CallsOf("SendCheckAct").size(), 2u);
    EXPECT_EQ(m_Host.m_Logins, 1);
    // A reconnection brings the 10-ms pace back at the next tick, and the
    // wait notice still comes 5000 ms into it.
    m_Data.m_ConnectTick = m_Clock.GetTickCount();
    // This tick sees the new m_ConnectTick and restarts the timer at 10 ms.
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Host.m_Started, (Started{{TIMER_TICK10, 100}, {TIMER_TICK10, 10}}));
    m_Clock.Advance(5001);
    Tick(TIMER_TICK10);
    // The reconnection's tick still counts ten steps and the one after 5001 ms counts one: 253 +
    // 10 + 1 = 264.
    EXPECT_EQ(m_Data.m_Tick10, 264u);
    EXPECT_EQ(m_Lobby.CallsOf("ShowWaitConnectDlg").size(), 1u);
}

// Once StartLogin marks the window closing, that tick stops and the next 200 do nothing: the
// counter stays at 2 and not even the keep-alive at 100 reaches the socket.
TEST_F(MainWindowTimers, ALoginThatClosesTheWindowEndsItsTick)
{
    m_Host.m_CloseOnLogin = true;
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Host.m_Logins, 1);
    Tick(TIMER_TICK10, 200);
    EXPECT_EQ(m_Data.m_Tick10, 2u);
    EXPECT_TRUE(m_Socket.m_Calls.empty());
}

// With no game socket every id except TIMER_TICK10 is ignored, the unknown 4242 included, even
// though an administrator, a shown server-information window, a seat, a countdown and a ready
// start button are all set up.
TEST_F(MainWindowTimers, WithoutAGameConnectionOnlyTheTenMillisecondTimerRuns)
{
    m_Data.m_GameSocket = nullptr;
    MakeSelfAdmin();
    m_Lobby.m_SInfoVisible = true;
    SitAtTable();
    m_Data.m_Countdown = 3;
    m_Data.m_AutoStart = true;
    m_Table.m_Visible = {L"button out", L"button start"};
    m_Table.m_Enabled = {L"button start"};
    for (UINT_PTR id : {TIMER_TICK100, TIMER_SINFO, TIMER_TURN, TIMER_PREV_TRICK, TIMER_DEAL, TIMER_SPEEDTEST,
                        TIMER_AUTOSTART, UINT_PTR(4242)})
        Tick(id);
    EXPECT_TRUE(m_Table.m_Calls.empty());
    EXPECT_TRUE(m_Host.m_Killed.empty());
    EXPECT_EQ(m_Data.m_Countdown, 3);
    // The 10-ms timer still runs, and its first call starts the login.
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Host.m_Logins, 1);
}

// Closing is set before any call: the 10-ms timer neither counts nor logs in, and the turn timer
// leaves a running countdown alone.
TEST_F(MainWindowTimers, NoTimerActsWhileTheWindowCloses)
{
    m_Host.m_Closing = true;
    Tick(TIMER_TICK10, 3);
    m_Data.m_Countdown = 3;
    SitAtTable();
    Tick(TIMER_TURN);
    EXPECT_EQ(m_Data.m_Tick10, 1u);
    EXPECT_EQ(m_Host.m_Logins, 0);
    EXPECT_EQ(m_Data.m_Countdown, 3);
}

// The gap must exceed 5000 ms: 6000 - 1000 = 5000 shows nothing, 6001 shows the notice, tag first
// and then the dialog.
TEST_F(MainWindowTimers, TheWaitNoticeComesOnceAReconnectionHasRunMoreThanFiveSeconds)
{
    m_Data.m_Tick10 = 5;
    m_Data.m_ConnectTick = 1000;
    m_Clock.SetTickCount(6000);
    Tick(TIMER_TICK10);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    m_Clock.SetTickCount(6001);
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Lobby.m_Calls, (std::vector<std::string>{"SetWaitConnectTag(1)", "ShowWaitConnectDlg()"}));
    // The tick count wraps: the difference is unsigned.
    m_Lobby.ClearCalls();
    m_Data.m_ConnectTick = 0xFFFFFF00u;  // 256 ms before the wrap
    m_Clock.SetTickCount(4744);           // 5000 ms later
    Tick(TIMER_TICK10);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
    // In unsigned 32-bit arithmetic 4745 - 0xFFFFFF00 is 5001, so this millisecond is the first to
    // bring the notice.
    m_Clock.SetTickCount(4745);
    Tick(TIMER_TICK10);
    EXPECT_EQ(m_Lobby.CallsOf("ShowWaitConnectDlg").size(), 1u);
}

TEST_F(MainWindowTimers, TheServerInformationRequestGoesOnlyFromAnAdministratorWithTheWindowShownWhileConnected)
{
    struct Case {
        const char* name;
        bool admin;
        bool visible;
        bool connected;
        bool sent;
    };
    const Case cases[] = {
        {"administrator, shown, connected", true, true, true, true},
        {"not an administrator", false, true, true, false},
        {"window hidden", true, false, true, false},
        {"connection down", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own players, lobby, socket and host so recorded calls do not carry
        // over; m_Data is shared, so its socket pointer is set again every case.
        CPlayerList players;
        CRecordingLobbyServices lobby;
        CRecordingClientSocket socket;
        CRecordingTimerHost host;
        CMainWindowTimers timers(m_Data, players, m_Table, lobby, m_Clock, host);
        if (c.admin) {
            players.m_Self->m_Info.right = 1;
            players.m_Self->m_Info.adminright = 0x01000000u;
        }
        lobby.m_SInfoVisible = c.visible;
        socket.m_Connected = c.connected;
        m_Data.m_GameSocket = &socket;
        timers.OnTimer(TIMER_SINFO);
        // The request is one JSON line ending in a newline; nothing is sent when any condition
        // fails.
        EXPECT_EQ(socket.m_SentJson,
                  c.sent ? std::vector<std::string>{"{\"proto\":\"reqsinfo\",\"self\":true}\n"}
                         : std::vector<std::string>{});
    }
}

// Each of six ticks lowers the count by one; reaching 5 through 1 plays r5 down to r1 (ids
// 105..101), and reaching 0 passes once.
TEST_F(MainWindowTimers, AtATableTheCountdownSoundsFiveToOneAndPassesAtZero)
{
    SitAtTable();
    m_Table.m_Visible = {L"button out"};
    m_Data.m_Countdown = 6;
    Tick(TIMER_TURN, 6);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"PlayEffect(105,100,0,1,0)", "PlayEffect(104,100,0,1,0)",
                                                  "PlayEffect(103,100,0,1,0)", "PlayEffect(102,100,0,1,0)",
                                                  "PlayEffect(101,100,0,1,0)"}));
    EXPECT_EQ(m_Table.CallsOf("AutoPass").size(), 1u);
    EXPECT_EQ(m_Data.m_Countdown, 0);
    // At 0 the timer keeps ticking without effect until the turn moves on.
    Tick(TIMER_TURN, 3);
    EXPECT_EQ(m_Table.CallsOf("AutoPass").size(), 1u);
    EXPECT_EQ(m_Data.m_Countdown, 0);
}

TEST_F(MainWindowTimers, TheCountdownRulesOffTheTableInReplaysAndWithoutThePlayButton)
{
    struct Case {
        const char* name;
        bool atTable;
        int turnSeat;
        bool replay;
        bool playButton;
        int countdownAfterFive;  // from 5
        size_t sounds;
        size_t passes;
    };
    // Off the table the own seat 0 has no limit while another seat counts down to 0 without sound
    // or pass; a replay file stops the count; at a table with the play button hidden the count
    // ends in one pass but no sound.
    const Case cases[] = {
        {"offline, own turn: no limit", false, 0, false, true, 5, 0, 0},
        {"offline, another seat: counts, silent", false, 2, false, true, 0, 0, 0},
        {"replay: stands still", false, 1, true, true, 5, 0, 0},
        {"at a table, play button hidden: silent pass", true, 0, false, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fixture state carries over between cases, so the calls, seat, turn, replay file and
        // visible buttons are reset each time.
        m_Table.ClearCalls();
        m_Players.m_TableIndex = c.atTable ? 1 : -1;
        m_Data.m_TurnSeat = c.turnSeat;
        m_Data.m_ReplayFile = c.replay ? L"a.sjs" : L"";
        m_Table.m_Visible.clear();
        if (c.playButton)
            m_Table.m_Visible.insert(L"button out");
        m_Data.m_Countdown = 5;
        Tick(TIMER_TURN, 5);
        EXPECT_EQ(m_Data.m_Countdown, c.countdownAfterFive);
        EXPECT_EQ(Sounds().size(), c.sounds);
        EXPECT_EQ(m_Table.CallsOf("AutoPass").size(), c.passes);
    }
}

// One tick clears the view flag, kills its own timer, and restores the turn controls to alpha 255
// before laying the cards out again.
TEST_F(MainWindowTimers, ThePreviousTrickTimerEndsTheViewOnce)
{
    m_Data.m_PrevTrickShown = true;
    Tick(TIMER_PREV_TRICK);
    EXPECT_FALSE(m_Data.m_PrevTrickShown);
    EXPECT_EQ(m_Host.m_Killed, std::vector<UINT_PTR>{TIMER_PREV_TRICK});
    EXPECT_EQ(m_Table.m_Calls, (std::vector<std::string>{"SetTurnControlsAlpha(255)", "LayoutCards()"}));
}

// The checks fit card i going to hand i % 4 at slot i / 4: card 105 lands in hand 1 slot 26 and
// card 106 in hand 2 slot 26. The sound plays every twelfth tick, 108 / 12 = 9 times.
TEST_F(MainWindowTimers, ThePlainDealTakes108TicksWithTheSoundEveryTwelfth)
{
    for (int i = 0; i < CClientData::DEAL_CARDS; ++i)
        m_Data.m_StartPai.cards[i] = static_cast<uint8_t>(i % 54 + 1);
    m_Data.m_DealtCount = 0;
    Tick(TIMER_DEAL, 107);
    EXPECT_TRUE(m_Table.CallsOf("FinishDeal").empty());
    // The last tick shows cards 0..106; FinishDeal then puts the whole deal.
    EXPECT_EQ(m_Data.m_Hands[2][26], 0);
    EXPECT_EQ(m_Data.m_Hands[1][26], m_Data.m_StartPai.cards[105]);
    Tick(TIMER_DEAL);
    EXPECT_EQ(m_Data.m_Hands[2][26], m_Data.m_StartPai.cards[106]);
    // Card 107 would fill hand 3 slot 26; after the recorded FinishDeal that slot is still empty.
    EXPECT_EQ(m_Data.m_Hands[3][26], 0);
    EXPECT_EQ(m_Table.CallsOf("FinishDeal").size(), 1u);
    EXPECT_EQ(Count(m_Host.m_Killed, TIMER_DEAL), 1u);
    EXPECT_EQ(Sounds().size(), 9u);  // ticks 0, 12, ..., 96
    EXPECT_EQ(Sounds().front(), "PlayEffect(50,100,0,1,0)");
    EXPECT_EQ(m_Table.CallsOf("LayoutDealDeck").size(), 108u);
    EXPECT_EQ(m_Table.CallsOf("UpdatePlayerInfo").size(), 108u);
}

// A face-up card doubles the deal to 216 ticks, which gives 216 / 12 = 18 sounds; the cards stay
// zero since only the counts are checked.
TEST_F(MainWindowTimers, ADealWithAFaceUpCardTakes216Ticks)
{
    m_Data.m_StartPai.faceUp = 1;
    m_Data.m_StartPai.faceUpIndex = 50;
    m_Data.m_DealtCount = 0;
    Tick(TIMER_DEAL, 215);
    EXPECT_TRUE(m_Table.CallsOf("FinishDeal").empty());
    Tick(TIMER_DEAL);
    EXPECT_EQ(m_Table.CallsOf("FinishDeal").size(), 1u);
    EXPECT_EQ(Sounds().size(), 18u);  // ticks 0, 12, ..., 204
}

// The first tick sends the frame and sets kind to 1, the second sends nothing more, and both kill
// the timer. Disconnected, a tick sends nothing and leaves kind at 0.
TEST_F(MainWindowTimers, TheSpeedTestReturnsItsFrameOnceWhileConnected)
{
    Tick(TIMER_SPEEDTEST);
    Tick(TIMER_SPEEDTEST);
    EXPECT_EQ(m_Socket.CallsOf("SendProtocol").size(), 1u);
    EXPECT_EQ(m_Data.m_TestSpeed.kind, 1);
    EXPECT_EQ(Count(m_Host.m_Killed, TIMER_SPEEDTEST), 2u);

    m_Data.m_TestSpeed.kind = 0;
    m_Socket.m_Connected = false;
    Tick(TIMER_SPEEDTEST);
    EXPECT_EQ(m_Socket.CallsOf("SendProtocol").size(), 1u);
    EXPECT_EQ(m_Data.m_TestSpeed.kind, 0);
}

// All three conditions are needed to call StartGame(0), and the timer is killed in every case
// whether or not the game starts.
TEST_F(MainWindowTimers, TheAutomaticStartNeedsTheFlagAndAVisibleEnabledStartButton)
{
    struct Case {
        const char* name;
        bool flag;
        bool visible;
        bool enabled;
        bool starts;
    };
    const Case cases[] = {
        {"all set", true, true, true, true},
        {"flag off", false, true, true, false},
        {"button hidden", true, false, true, false},
        {"button disabled", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Table.ClearCalls();
        m_Host.m_Killed.clear();
        m_Data.m_AutoStart = c.flag;
        m_Table.m_Visible.clear();
        m_Table.m_Enabled.clear();
        if (c.visible)
            m_Table.m_Visible.insert(L"button start");
        if (c.enabled)
            m_Table.m_Enabled.insert(L"button start");
        Tick(TIMER_AUTOSTART);
        EXPECT_EQ(m_Table.CallsOf("StartGame"),
                  c.starts ? std::vector<std::string>{"StartGame(0)"} : std::vector<std::string>{});
        EXPECT_EQ(m_Host.m_Killed, std::vector<UINT_PTR>{TIMER_AUTOSTART});
    }
}

}  // namespace
