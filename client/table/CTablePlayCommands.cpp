/*
 * Carries out the own seat's turn commands: play the selected cards, pass, and the automatic
 * time-out pass. Playing and passing check the button and turn conditions in CanAct, build a play
 * with view seats and hand it to PlayAndSend, which applies it locally first and only then sends a
 * copy with the table seat. When the send fails, PlayAndSend restores the client data snapshot
 * taken just before applying. The automatic pass skips the local apply and the undo and is only
 * sent.
 */
#include "client/table/CTablePlayCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CUsageRecord.h"
#include "client/main/MainWindowTimers.h"
#include "client/table/CTableServices.h"
#include "client/table/CTableTurns.h"
#include "qnp/log.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <string_view>

namespace {

constexpr int OwnSeat = 0;
constexpr int ButtonOutCounter = 6;
constexpr int ButtonCancelCounter = 7;
// These asserts tie the usage counter indices to their names, so a reordered name table stops the
// build instead of counting the wrong button.
static_assert(std::string_view(UsageCounterNames[ButtonOutCounter]) == "btn_out");
static_assert(std::string_view(UsageCounterNames[ButtonCancelCounter]) == "btn_cancel");

bool IsShownAndEnabled(const CHgeWindow* window)
{
    return window && window->IsVisible() && window->IsEnabled();
}

}  // namespace

CTablePlayCommands::CTablePlayCommands(CTableContext& context, CTableServices& table)
    : m_Context(context), m_Table(table)
{
}

// Acting needs all of these: the scene exists, the given button is visible and enabled, the turn
// is at view seat 0, and the player list's m_MasterUid is 0.
bool CTablePlayCommands::CanAct(int buttonIndex) const
{
    const CHgeData& hge = m_Context.hgeData;
    if (!hge.m_Root)
        return false;
    return IsShownAndEnabled(hge.m_Buttons[buttonIndex]) && m_Context.clientData.m_TurnSeat == OwnSeat &&
           m_Context.players.m_MasterUid == 0;
}

void CTablePlayCommands::PlayCards()
{
    if (!CanAct(CHgeData::ButtonOut))
        return;
    CClientData& data = m_Context.clientData;
    // A deliberate command resets the count of automatic passes that AutoPass increments.
    data.m_TimeoutCount = 0;
    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(data.m_TurnSeat);
    // GetSelectedCards writes the chosen cards into play.cards and returns how many; with none
    // selected nothing is sent, yet the button's usage counter below still counts the press.
    play.count = static_cast<uint8_t>(m_Table.GetSelectedCards(play.cards.data()));
    play.nextSeat = static_cast<int16_t>(m_Table.NextSeatWithCards(data.m_TurnSeat));
    if (play.count > 0)
        PlayAndSend(play, data.m_Selected[OwnSeat]);
    ++data.m_Usage.m_Counters[ButtonOutCounter];
}

void CTablePlayCommands::PassTurn()
{
    if (!CanAct(CHgeData::ButtonCancel))
        return;
    CClientData& data = m_Context.clientData;
    data.m_TimeoutCount = 0;
    // The selection is copied before ClearSelection empties it, so a failed send can give the
    // player back the cards they had marked.
    const CClientData::CardRow selection = data.m_Selected[OwnSeat];
    m_Table.ClearSelection(data.m_TurnSeat);
    qnp::CPaiOutPai play;
    play.seat = static_cast<int16_t>(data.m_TurnSeat);
    play.nextSeat = static_cast<int16_t>(m_Table.NextSeatWithCards(data.m_TurnSeat));
    play.count = 0;
    PlayAndSend(play, selection);
    ++data.m_Usage.m_Counters[ButtonCancelCounter];
}

// The play is taken by value because its seat fields are rewritten for sending after the local
// apply. The state not covered by the backup rows is saved first, since ApplyPlay changes it.
void CTablePlayCommands::PlayAndSend(qnp::CPaiOutPai play, CClientData::CardRow selection)
{
    CClientData& data = m_Context.clientData;
    const int playsBefore = data.m_PlaysThisHand;
    const size_t historyBefore = data.m_PlayHistory.size();
    const int stateBefore = data.m_GameState;
    const int countdownBefore = data.m_Countdown;
    const uint32_t turnStartBefore = data.m_TurnStartTick;
    const uint32_t turnLengthBefore = data.m_TurnDeadline;
    const bool redealBefore = m_Context.hgeData.m_ShowRedealButton;
    const bool swapBefore = m_Context.hgeData.m_ShowSwapCardButton;
    // false applies this as the own play; replays pass true for a play coming from the server.
    m_Table.ApplyPlay(play, false);
    // The copy that goes out has no next seat and a table seat instead of the view seat; the local
    // apply above used the view seats.
    play.nextSeat = -1;
    play.seat = static_cast<int16_t>(m_Context.players.ViewToSeat(play.seat));
    if (m_Table.SendGameMsg(&play))
        return;
    // Not sent: the table goes back to the own turn as it was before.
    Log(6, "Table: the own play could not be sent; it is taken back");
    data.m_Hands = data.m_HandsBackup;
    data.m_Played = data.m_PlayedBackup;
    data.m_PrevPlayed = data.m_PrevPlayedBackup;
    data.m_Selected[OwnSeat] = selection;
    data.m_PendingPlay.nextSeat = 0;
    data.m_PlaysThisHand = playsBefore;
    data.m_PlayHistory.resize(historyBefore);
    data.m_GameState = stateBefore;
    m_Context.hgeData.m_ShowRedealButton = redealBefore;
    m_Context.hgeData.m_ShowSwapCardButton = swapBefore;
    // The turn comes back as it was, countdown included (the own seat's
    // played row was already moved to the previous trick when it got it).
    data.m_TurnSeat = OwnSeat;
    data.m_Countdown = countdownBefore;
    data.m_TurnStartTick = turnStartBefore;
    data.m_TurnDeadline = turnLengthBefore;
    // The turn timer is started again so the restored countdown keeps running.
    SetTimer(m_Context.window.mainWindow, TIMER_TURN, CTableTurns::TurnTimerMs);
    m_Table.LayoutCards();
    m_Table.UpdateButtons();
}

// Only visibility of the two buttons is checked here, not whether they are enabled, so a pass can
// still go out while they are shown but disabled.
void CTablePlayCommands::AutoPass()
{
    CClientData& data = m_Context.clientData;
    const CHgeData& hge = m_Context.hgeData;
    if (!hge.m_Root || !m_Context.players.InTable())
        return;
    const CHgeWindow* out = hge.m_Buttons[CHgeData::ButtonOut];
    const CHgeWindow* cancel = hge.m_Buttons[CHgeData::ButtonCancel];
    if (!out->IsVisible() || !cancel->IsVisible() || data.m_TurnSeat != OwnSeat ||
        m_Context.players.m_MasterUid != 0)
        return;
    qnp::CPaiOutPai pass;
    // The pass is sent without ApplyPlay, so nothing changes on the table until the server
    // answers; the send result is ignored.
    pass.seat = static_cast<int16_t>(m_Context.players.ViewToSeat(OwnSeat));
    pass.nextSeat = TimeOutMarker;
    pass.count = 0;
    m_Table.SendGameMsg(&pass);
    // Unlike the manual commands, which reset it, each automatic pass raises this count.
    ++data.m_TimeoutCount;
}
