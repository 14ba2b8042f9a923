/*
 * Turns table button clicks into commands and holds the short commands. OnTableButton filters the
 * click, clears the F12 count and passes the button's tag to RunCommand. RunCommand calls the
 * matching CTableServices method, or the lobby for full screen. The short commands change client
 * data, such as usage counters and the previous-trick flag, and then ask the table services to lay
 * out or show things again.
 */
#include "client/table/CTableButtonCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CUsageRecord.h"
#include "client/main/ILobbyServices.h"
#include "client/main/MainWindowTimers.h"
#include "client/table/CTableServices.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <string_view>

namespace {

// These are indices into the usage counters, checked against their names at compile time.
constexpr int LookPreviousCounter = 9;
constexpr int HideRightCounter = 17;
constexpr int ShowRightCounter = 18;
static_assert(std::string_view(UsageCounterNames[LookPreviousCounter]) == "btn_lookprev");
static_assert(std::string_view(UsageCounterNames[HideRightCounter]) == "btn_hide_right");
static_assert(std::string_view(UsageCounterNames[ShowRightCounter]) == "btn_show_right");

}  // namespace

CTableButtonCommands::CTableButtonCommands(CTableContext& context, CTableServices& table)
    : m_Context(context), m_Table(table)
{
}

void CTableButtonCommands::OnTableButton(CHgeWindow* window)
{
    // The tag is read only from windows whose id marks them as buttons.
    if (m_Context.clientData.m_Updating || !window || window->GetId() != CHgeWindow::ButtonKind)
        return;
    m_Context.hgeData.m_F12Count = 0;
    RunCommand(window->GetTag());
}

void CTableButtonCommands::RunCommand(int command)
{
    CTableServices& t = m_Table;
    switch (command) {
    // A number that is not listed falls through to the default and does nothing. The bool result
    // of Relogin is ignored here.
    case 151: t.StartGame(0); break;
    case 152: t.Challenge(); break;
    case 153: t.Resign(); break;
    case 154: t.PlayCards(); break;
    case 155: t.PassTurn(); break;
    case 156: t.ShowHint(); break;
    case 157: t.AnalyseCards(); break;
    case 163: t.ShowPreviousTrick(); break;
    case 164: t.ShowUserSettings(); break;
    case 177: t.RequestRoomTables(); break;
    case 178: t.LeaveTable(); break;
    case 181: t.CloseWindow(); break;
    case 182: m_Context.lobby.ToggleFullScreen(); break;
    case 183: t.MinimizeWindow(); break;
    case 184: t.RequestRankingList(); break;
    case 185: t.ChangePassword(); break;
    case 186: t.Relogin(true); break;
    case 187: t.ShowRightPanelButton(); break;
    case 188: t.HideRightPanelButton(); break;
    case 189: t.ShowHelp(); break;
    case 190: t.ShowWebAccount(); break;
    case 191: t.ShowEnergyMarket(); break;
    case 192: t.ConvertReferrerScore(); break;
    case 194: t.ReplayRestart(); break;
    case 195: t.ReplayStepBack(); break;
    case 196: t.ReplayStep(); break;
    case 197: t.ReplayToEnd(); break;
    case 198: t.RequestUserDetails(); break;
    case 199: t.RequestSaveList(); break;
    case 200: t.UseRedealProp(); break;
    case 201: t.UseSwapCardProp(); break;
    // 158-162, 165-176, 179, 180 and 193 are empty commands.
    default: break;
    }
}

void CTableButtonCommands::ShowPreviousTrick()
{
    CClientData& data = m_Context.clientData;
    data.m_PrevTrickShown = true;
    const HWND main = m_Context.window.mainWindow;
    // The timer is killed before it is set, so a second click restarts the full PreviousTrickMs (3
    // s) instead of keeping the earlier deadline.
    KillTimer(main, TIMER_PREV_TRICK);
    SetTimer(main, TIMER_PREV_TRICK, PreviousTrickMs);
    // The turn controls are dimmed to alpha 64 while the previous trick is on view.
    m_Table.SetTurnControlsAlpha(PreviousTrickAlpha);
    ++data.m_Usage.m_Counters[LookPreviousCounter];
    // The cards are laid out again after the flag is set, so the layout sees the previous trick.
    m_Table.LayoutCards();
}

void CTableButtonCommands::CloseWindow()
{
    // The close query decides; the teardown runs later from the top-level
    // loop, as after the window's own close message.
    m_Context.lobby.CloseMainWindow();
}

void CTableButtonCommands::MinimizeWindow()
{
    // The message is posted, so the window is minimised only after this handler and the current
    // input have finished.
    PostMessage(m_Context.window.mainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CTableButtonCommands::ShowRightPanelButton()
{
    // Each click is counted, even when the panel is already shown.
    ++m_Context.clientData.m_Usage.m_Counters[ShowRightCounter];
    m_Table.ShowRightPanel(true);
}

void CTableButtonCommands::HideRightPanelButton()
{
    // Each click is counted, even when the panel is already hidden.
    ++m_Context.clientData.m_Usage.m_Counters[HideRightCounter];
    m_Table.ShowRightPanel(false);
}
