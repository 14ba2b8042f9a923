// The main window's server-command families: settings, chat and
// administration, props and card analysis, the match-information panel
// that the task commands fill, ranking and records, pages and server
// notices, and matches, tasks, placement and timing.

#include "client/kavrel/TFormMainFrame.h"

#include "client/main/CClientData.h"
#include "client/main/CMatchInfoPanel.h"
#include "client/main/CMatchTaskCommands.h"
#include "client/main/CPageCommands.h"
#include "client/main/CPlayerList.h"
#include "client/main/CPropCommands.h"
#include "client/main/CSettingsCommands.h"
#include "client/main/CStandingCommands.h"

void TFormMainFrame::CreateServerCommandFamilies()
{
    m_MatchInfoPanel = std::make_unique<CMatchInfoPanel>(*m_ClientData, *m_Lobby);
    m_SettingsCommands = std::make_unique<CSettingsCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_SettingsCommands->RegisterWith(m_JsonDispatcher);
    m_PropCommands = std::make_unique<CPropCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_PropCommands->RegisterWith(m_JsonDispatcher);
    // Ranking, honour and records.
    m_StandingCommands = std::make_unique<CStandingCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_StandingCommands->RegisterWith(m_JsonDispatcher);
    // Pages, links and server notices.
    m_PageCommands = std::make_unique<CPageCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_PageCommands->RegisterWith(m_JsonDispatcher);
    // Matches, tasks, placement and timing; the panel above shows the tasks.
    m_MatchTaskCommands = std::make_unique<CMatchTaskCommands>(
        *m_ClientData, *m_PlayerList, *m_Table, *m_Lobby, [this] { m_MatchInfoPanel->ShowMatchInfo(); },
        [this] { m_MatchInfoPanel->ShowTodayTask(); });
    m_MatchTaskCommands->RegisterWith(m_JsonDispatcher);
}
