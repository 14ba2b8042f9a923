/*
 * Runs the main window's timer ticks against the client data, the player list, the table and lobby
 * services, the clock and the host. OnTimer drops every tick while the host is closing, and drops
 * every tick except TIMER_TICK10 while there is no game socket. OnTick10 advances the 10-ms
 * counter, starts the login once, sends keep-alives, shows the wait notice and switches its own
 * timer between the 10-ms and resting paces. The other handlers poll server info, count down the
 * turn, end the previous-trick view, step the deal, and run the one-shot speed test and
 * auto-start.
 */
#include "client/main/MainWindowTimers.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/DealStep.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/JsonToString.h"
#include "platform/net/IClientSocket.h"
#include "util/format.h"

#include <json/value.h>

namespace {

constexpr const wchar_t* DealSound = L"pai\\deal.wav";
constexpr const char* CountdownSoundFormat = "common\\r%d.wav";
constexpr const wchar_t* PlayButton = L"button out";
constexpr const wchar_t* StartButton = L"button start";

}  // namespace

CMainWindowTimers::CMainWindowTimers(CClientData& data, CPlayerList& players, ITableServices& table,
                                     ILobbyServices& lobby, IClock& clock, IMainWindowTimerHost& host)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby), m_Clock(clock), m_Host(host)
{
}

void CMainWindowTimers::OnTimer(UINT_PTR id)
{
    if (m_Host.IsClosing())
        return;
    if (!m_Data.m_GameSocket && id != TIMER_TICK10)
        return;
    switch (id) {
    case TIMER_TICK10: OnTick10(); break;
    case TIMER_TICK100: OnTick100(); break;
    case TIMER_SINFO: OnServerInfo(); break;
    case TIMER_TURN: OnTurn(); break;
    case TIMER_PREV_TRICK: OnPreviousTrick(); break;
    case TIMER_DEAL: OnDeal(); break;
    case TIMER_SPEEDTEST: OnSpeedTest(); break;
    case TIMER_AUTOSTART: OnAutoStart(); break;
    default: break;
    }
}

void CMainWindowTimers::OnTick10()
{
    const uint32_t before = m_Data.m_Tick10;
    // At rest one tick adds ten steps, which keeps the counter in 10-ms units.
    m_Data.m_Tick10 += m_Tick10Steps;
    // The first show leaves the counter at 1, so 2 is the first tick after
    // it; the single value keeps a re-entered tick from logging in twice.
    if (m_Data.m_Tick10 == 2)
        m_Host.StartLogin();
    if (m_Host.IsClosing())
        return;
    // The keep-alive fires when the counter crosses a multiple of 100, even when a ten-step jump
    // skips the exact multiple, e.g. from 195 to 205.
    if (m_Data.m_Tick10 / KeepAliveEveryTicks != before / KeepAliveEveryTicks && m_Data.m_GameSocket)
        m_Data.m_GameSocket->SendCheckAct();
    // An m_ConnectTick of 0 means no connection attempt is running. After 5000 ms of an attempt,
    // the wait notice is raised again on every tick while the attempt lasts.
    if (m_Data.m_ConnectTick != 0 && m_Clock.GetTickCount() - m_Data.m_ConnectTick > WaitConnectNoticeAfterMs) {
        m_Lobby.SetWaitConnectTag(1);
        m_Lobby.ShowWaitConnectDlg();
    }
    // The resting pace requires the counter to be past the login step and no connection attempt to
    // be running; otherwise the timer goes back to 10 ms.
    const uint32_t steps = m_Data.m_Tick10 > 2 && m_Data.m_ConnectTick == 0 ? RestingTick10Steps : 1;
    // The timer is restarted only when the pace changes.
    if (steps != m_Tick10Steps) {
        m_Tick10Steps = steps;
        m_Host.SetTimer(TIMER_TICK10, steps * TIMER_TICK10_INTERVAL);
    }
}

void CMainWindowTimers::OnTick100()
{
    m_Data.m_LocalGame.OnTimer();
}

void CMainWindowTimers::OnServerInfo()
{
    // Only an administrator whose server-info view is visible sends the request, once per tick.
    if (!m_Players.IsSelfAdmin() || !m_Lobby.IsSInfoVisible())
        return;
    Json::Value request(Json::objectValue);
    request["proto"] = "reqsinfo";
    request["self"] = true;
    IClientSocket* game = m_Data.m_GameSocket;
    if (game && game->IsConnected())
        game->SendJSON(0, JsonToString(request));
}

void CMainWindowTimers::OnTurn()
{
    if (m_Data.m_Countdown < 1)
        return;
    const bool atTable = m_Players.InTable();
    // Offline, the own turn has no time limit; a replay's clock stands still.
    if (!m_Data.IsReplayMode() && (atTable || m_Data.m_TurnSeat != 0))
        --m_Data.m_Countdown;
    if (!atTable)
        return;
    // Sounds for the last five seconds play only while the play button is visible. The seconds
    // select the file, e.g. 3 plays common\r3.wav.
    if (m_Data.m_Countdown >= 1 && m_Data.m_Countdown <= 5 && m_Table.IsVisible(PlayButton)) {
        const std::string sound = FormatString(CountdownSoundFormat, m_Data.m_Countdown);
        // The narrow file name is widened byte by byte, which matches its ASCII-only format.
        PlaySound(std::wstring(sound.begin(), sound.end()).c_str());
    }
    // When the countdown reaches zero at the table, the turn is passed through AutoPass.
    if (m_Data.m_Countdown == 0)
        m_Table.AutoPass();
}

void CMainWindowTimers::OnPreviousTrick()
{
    m_Data.m_PrevTrickShown = false;
    m_Host.KillTimer(TIMER_PREV_TRICK);
    m_Table.SetTurnControlsAlpha(255);
    m_Table.LayoutCards();
}

void CMainWindowTimers::OnDeal()
{
    if (ShowDealProgress(m_Data, m_Players))
        PlaySound(DealSound);
    m_Table.LayoutDealDeck();
    m_Table.LayoutCards();
    m_Table.UpdatePlayerInfo();
    // A true result from AdvanceDealCounter ends the deal: the timer is killed first, then
    // FinishDeal runs.
    if (AdvanceDealCounter(m_Data)) {
        m_Host.KillTimer(TIMER_DEAL);
        m_Table.FinishDeal();
    }
}

void CMainWindowTimers::OnSpeedTest()
{
    m_Host.KillTimer(TIMER_SPEEDTEST);
    // Only a test of kind 0 is sent, and sending sets the kind to 1. Any other kind just ends the
    // one-shot.
    if (m_Data.m_TestSpeed.kind != 0)
        return;
    IClientSocket* game = m_Data.m_GameSocket;
    if (game && game->IsConnected()) {
        game->SendProtocol(m_Data.m_TestSpeed);
        m_Data.m_TestSpeed.kind = 1;
    }
}

void CMainWindowTimers::OnAutoStart()
{
    m_Host.KillTimer(TIMER_AUTOSTART);
    // Starts the game only when auto-start is on and the start button is both visible and enabled.
    if (m_Data.m_AutoStart && m_Table.IsVisible(StartButton) && m_Table.IsEnabled(StartButton))
        m_Table.StartGame(0);
}

void CMainWindowTimers::PlaySound(const wchar_t* sound)
{
    // Looks the effect up by file name and plays it through the table service with fixed
    // arguments.
    m_Table.PlayEffect(m_Table.GetEffect(sound), 100, 0, 1.0f, false);
}
