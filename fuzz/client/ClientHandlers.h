/*
 * Builds, for a fuzz target, the full set of client handler families over recording fakes and stub
 * services, wired onto one CPacketSwitch and one CJsonDispatcher. The constructor connects the
 * fake sockets and registers every family on the switch or the dispatcher. It then registers the
 * remaining routes, keeps their count, and seeds a player seated at a table next to one other
 * table user. Members are built in declaration order, and every handler's constructor arguments
 * are members declared above it. RequireEveryRoute builds one set and aborts the process when any
 * route has no family.
 */
#pragma once
// The handler families of client_main on one packet switch and JSON
// dispatcher over the recording fakes, as the main window wires them (the
// pending entries last), for the fuzz targets. One set is made per input so
// nothing grows from input to input; boxes answer IDOK at once. Programs
// (setup, replay copies) are never started: the launcher refuses.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "client/main/CChangePasswordReply.h"
#include "client/main/CChatHandlers.h"
#include "client/main/CClientData.h"
#include "client/main/CGameMessageHandlers.h"
#include "client/main/CHandResult.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/LevelTables.h"
#include "client/main/CLobbyPresence.h"
#include "client/main/CFileDownloads.h"
#include "client/main/CInvitationCommands.h"
#include "client/main/CLoginHandlers.h"
#include "client/main/CMatchInfoPanel.h"
#include "client/main/CMatchTaskCommands.h"
#include "client/main/CPageCommands.h"
#include "client/main/CPlayStepCommands.h"
#include "client/main/CPropCommands.h"
#include "client/main/CReceivedFiles.h"
#include "client/main/CSavedGames.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/CSettingsCommands.h"
#include "client/main/CStandingCommands.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/CQuitCommands.h"
#include "client/main/CSpeedTest.h"
#include "client/main/CTableCommands.h"
#include "client/main/CloseQuery.h"
#include "client/main/ILoginRestart.h"
#include "client/main/IProgramLauncher.h"
#include "client/main/MainWindowTimers.h"
#include "client/main/PendingRoutes.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingConnectionHost.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

// A login refusal's request to log in again does nothing here.
class CNoLoginRestart : public ILoginRestart {
public:
    void LoginAgainAfterRefusal() override {}
};

class CNoLauncher : public IProgramLauncher {
public:
    bool StartProgram(const std::wstring&, const std::vector<std::wstring>&) override { return false; }
};

// Reports an open window and drops every timer and login start, so no timer set through this host
// ever fires, and a handler that checks IsClosing acts as it would on a live window.
class CNoWindowTimers : public IMainWindowTimerHost {
public:
    bool IsClosing() const override { return false; }
    void KillTimer(UINT_PTR) override {}
    void SetTimer(UINT_PTR, UINT) override {}
    void StartLogin() override {}
};

struct CClientHandlers {
    // The initialiser list follows declaration order, and each member is given references only to
    // members declared above it. The m_MatchTasks lambdas reach m_MatchInfoPanel through this, and
    // that member is also declared before it.
    explicit CClientHandlers(const std::wstring& programFolder)
        : m_Data(m_Clock, programFolder),
          m_Login(m_Data, m_Players, m_Table, m_Lobby, m_Clock, m_Host, m_System, m_Restart),
          m_CloseQuery(m_Data, m_Players, m_Clock),
          m_Quit(m_Data, m_Players, m_Table, m_Lobby, m_CloseQuery, m_Host),
          m_Presence(m_Players, m_Table, m_Lobby),
          m_Levels(m_Data, m_Players, m_Table),
          m_Chat(m_Data, m_Players, m_Table, m_Lobby),
          m_PasswordReply(m_Data, m_Players, m_Lobby),
          m_SpeedTest(m_Data, m_Lobby, m_Clock, [](UINT_PTR, UINT) {}),
          m_GameMessages(m_Data, m_Players, m_Table),
          m_HandResult(m_Data, m_Players, m_Table, m_Lobby, m_Timers),
          m_TableCommands(m_Data, m_Players, m_Table, m_Lobby),
          m_PlaySteps(m_Data, m_Players, m_Table, m_Lobby),
          m_Invitations(m_Data, m_Lobby),
          m_SelfUpdate(m_Data, m_Table, m_Lobby, m_Host, m_Launcher, 0x01000001, [] { return std::string(); }),
          m_ReceivedFiles(m_Data, m_Players, m_Lobby, m_Clock, m_SelfUpdate, m_Dispatcher),
          m_Downloads(m_Data, m_Clock, m_ReceivedFiles),
          m_SavedGames(m_Data, m_Players, m_Lobby, m_Launcher, m_Clock, programFolder + L"kavrel"),
          m_MatchInfoPanel(m_Data, m_Lobby),
          m_Settings(m_Data, m_Players, m_Table, m_Lobby),
          m_Props(m_Data, m_Players, m_Table, m_Lobby),
          m_Standing(m_Data, m_Players, m_Table, m_Lobby),
          m_Pages(m_Data, m_Players, m_Table, m_Lobby),
          m_MatchTasks(m_Data, m_Players, m_Table, m_Lobby, [this] { m_MatchInfoPanel.ShowMatchInfo(); },
                       [this] { m_MatchInfoPanel.ShowTodayTask(); })
    {
        // Game and login traffic both go to the game fake, and m_Online is set, so handlers that
        // send replies find a socket.
        m_Data.m_GameSocket = &m_Game;
        m_Data.m_UpdateSocket = &m_Update;
        m_Data.m_LoginSocket = &m_Game;
        m_Data.m_Online = true;
        // The dispatcher is attached to the switch first. Each family then attaches either to the
        // switch by packet id or to the dispatcher by JSON command; m_SavedGames attaches to both.
        m_Dispatcher.RegisterWith(m_Switch);
        m_Login.RegisterWith(m_Switch);
        m_Quit.RegisterWith(m_Dispatcher);
        m_Presence.RegisterWith(m_Switch);
        m_Levels.RegisterWith(m_Dispatcher);
        m_Chat.RegisterWith(m_Switch);
        m_PasswordReply.RegisterWith(m_Switch);
        m_SpeedTest.RegisterWith(m_Switch);
        m_GameMessages.RegisterWith(m_Switch);
        m_HandResult.RegisterWith(m_Switch);
        m_TableCommands.RegisterWith(m_Dispatcher);
        m_PlaySteps.RegisterWith(m_Dispatcher);
        m_Invitations.RegisterWith(m_Dispatcher);
        m_SelfUpdate.RegisterWith(m_Switch);
        m_Downloads.RegisterWith(m_Switch);
        m_SavedGames.RegisterWith(m_Switch, m_Dispatcher);
        m_Settings.RegisterWith(m_Dispatcher);
        m_Props.RegisterWith(m_Dispatcher);
        m_Standing.RegisterWith(m_Dispatcher);
        m_Pages.RegisterWith(m_Dispatcher);
        m_MatchTasks.RegisterWith(m_Dispatcher);
        // The pending routes are registered after every family, and the returned count is what
        // RequireEveryRoute checks.
        m_PendingCount = RegisterPendingRoutes(m_Switch, m_Dispatcher);
        // An own player at a table, so the table branches run too.
        CPlayer* self = m_Players.GetOrCreatePlayer(1);
        self->m_Info.username = "me";
        m_Players.m_Self = self;
        m_Players.m_TableIndex = 0;
        m_Players.m_Seat = 1;
        Json::Value user;
        user["uid"] = 2;
        user["sit"] = 3;
        m_Players.m_TableUsers.push_back(user);
        m_Players.GetOrCreatePlayer(2)->m_Info.username = "ann";
    }

    // The manual clock starts at a fixed value and moves only when told, so each input runs
    // against the same time.
    CManualClock m_Clock{5000};
    CClientData m_Data;
    CPlayerList m_Players;
    CRecordingClientSocket m_Game{L"GameSocket"};
    CRecordingClientSocket m_Update{L"UpdateSocket"};
    CRecordingTableServices m_Table;
    CRecordingLobbyServices m_Lobby;
    CRecordingConnectionHost m_Host;
    CFixedSystemInfo m_System;
    CNoLoginRestart m_Restart;
    CNoWindowTimers m_Timers;
    CNoLauncher m_Launcher;
    // The switch and dispatcher are declared before every family, so they are built before the
    // families register and destroyed after them.
    CPacketSwitch m_Switch;
    CJsonDispatcher m_Dispatcher;
    CLoginHandlers m_Login;
    CCloseQuery m_CloseQuery;
    CQuitCommands m_Quit;
    CLobbyPresence m_Presence;
    CLevelTables m_Levels;
    CChatHandlers m_Chat;
    CChangePasswordReply m_PasswordReply;
    CSpeedTest m_SpeedTest;
    CGameMessageHandlers m_GameMessages;
    CHandResult m_HandResult;
    CTableCommands m_TableCommands;
    CPlayStepCommands m_PlaySteps;
    CInvitationCommands m_Invitations;
    CSelfUpdate m_SelfUpdate;
    CReceivedFiles m_ReceivedFiles;
    CFileDownloads m_Downloads;
    CSavedGames m_SavedGames;
    CMatchInfoPanel m_MatchInfoPanel;
    CSettingsCommands m_Settings;
    CPropCommands m_Props;
    CStandingCommands m_Standing;
    CPageCommands m_Pages;
    CMatchTaskCommands m_MatchTasks;
    // Routes left without a family: none once every family is registered.
    int m_PendingCount = 0;
};

// Every id and command of the routing tables reaches its family: a route
// left pending would never be fuzzed, so the target refuses to start.
inline void RequireEveryRoute()
{
    // The program folder is a path that does not exist. This set is built only to count the routes
    // left pending.
    CClientHandlers client(L"/nonexistent/");
    if (client.m_PendingCount != 0) {
        std::fprintf(stderr, "%d routes have no handler family\n", client.m_PendingCount);
        std::abort();
    }
}
