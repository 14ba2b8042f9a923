// The main window's file families: downloads on both connections, the
// finished-file dispatcher, the self-update and the saved games, with the
// launcher that starts the setup program and the replay copies.

#include "client/kavrel/CProgramLauncher.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/kavrel/TFormMainFrameConnectionHost.h"
#include "client/lobby/CLobbyServices.h"
#include "client/main/CClientData.h"
#include "client/main/CFileDownloads.h"
#include "client/main/CReceivedFiles.h"
#include "client/main/CSavedGames.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/CStartupLogin.h"
#include "scene/CHgeData.h"
#include "util/paths.h"
#include "util/settings.h"
#include "util/version.h"

#include <QTimer>

void TFormMainFrame::CreateFileFamilies()
{
    VersionBytes version;
    GetModuleVersion(version);
    m_Launcher = m_Options.makeLauncher ? m_Options.makeLauncher() : std::make_unique<CProgramLauncher>();
    // A cancelled or failed update gives the start-up login its turn again,
    // from the top of the event loop rather than inside the update
    // connection's notification.
    m_SelfUpdate = std::make_unique<CSelfUpdate>(
        *m_ClientData, *m_Table, *m_Lobby, *m_ConnectionHost, *m_Launcher, VersionToUInt32(version),
        [] { return ReadSetting("UpdatePublicKey").value_or(""); },
        [this] {
            QTimer::singleShot(0, this, [this] {
                if (m_StartupLogin && m_Options.startupLogin)
                    m_StartupLogin->LoginAfterCancelledUpdate();
            });
        });
    m_SelfUpdate->RegisterWith(m_PacketSwitch);
    m_ReceivedFiles = std::make_unique<CReceivedFiles>(*m_ClientData, *m_PlayerList, *m_Lobby, m_Clock,
                                                       *m_SelfUpdate, m_JsonDispatcher);
    m_FileDownloads = std::make_unique<CFileDownloads>(*m_ClientData, m_Clock, *m_ReceivedFiles);
    m_FileDownloads->RegisterWith(m_PacketSwitch);
    m_SavedGames = std::make_unique<CSavedGames>(*m_ClientData, *m_PlayerList, *m_Lobby, *m_Launcher, m_Clock,
                                                 m_Options.ownProgram.empty() ? GetModulePath()
                                                                              : m_Options.ownProgram);
    m_SavedGames->RegisterWith(m_PacketSwitch, m_JsonDispatcher);
    // The lobby's pages read the model; the saved-game list replays a file
    // with a second copy of the program, the path as its one argument.
    if (auto* lobby = dynamic_cast<CLobbyServices*>(m_Lobby.get())) {
        lobby->SetPageModel({m_ClientData.get(), m_PlayerList.get(), [this](const std::wstring& path) {
                                 const std::wstring program =
                                     m_Options.ownProgram.empty() ? GetModulePath() : m_Options.ownProgram;
                                 return m_Launcher->StartProgram(program, {path});
                             },
                             m_Table.get()});
        // The balloon hints at the table positions: the table's text size,
        // none while the table's engine is not made.
        lobby->SetSceneTextSize(
            [this] { return m_HgeData && m_HgeData->m_Engine ? m_HgeData->m_BaseFontSize : -1; });
    }
}
