#pragma once
// The handler families of client_main on one packet switch and JSON
// dispatcher over the recording fakes, as the main window wires them (the
// pending entries last), for the fuzz targets. One set is made per input so
// nothing grows from input to input; boxes answer IDOK at once. The file
// families (downloads, self-update, saved games) start programs and have a
// fuzz target of their own; here their ids stay pending.

#include <memory>

#include "client/main/CChangePasswordReply.h"
#include "client/main/CChatHandlers.h"
#include "client/main/CClientData.h"
#include "client/main/CGameMessageHandlers.h"
#include "client/main/CHandResult.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/LevelTables.h"
#include "client/main/CLobbyPresence.h"
#include "client/main/CLoginHandlers.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/CQuitCommands.h"
#include "client/main/CSpeedTest.h"
#include "client/main/CTableCommands.h"
#include "client/main/CloseQuery.h"
#include "client/main/ILoginRestart.h"
#include "client/main/MainWindowTimers.h"
#include "client/main/PendingRoutes.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingConnectionHost.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

class CNoLoginRestart : public ILoginRestart {
public:
    void LoginAgainAfterRefusal() override {}
};

class CNoWindowTimers : public IMainWindowTimerHost {
public:
    bool IsClosing() const override { return false; }
    void KillTimer(UINT_PTR) override {}
    void SetTimer(UINT_PTR, UINT) override {}
    void StartLogin() override {}
};

struct CClientHandlers {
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
          m_TableCommands(m_Data, m_Players, m_Table, m_Lobby)
    {
        m_Data.m_GameSocket = &m_Game;
        m_Data.m_UpdateSocket = &m_Update;
        m_Data.m_LoginSocket = &m_Game;
        m_Data.m_Online = true;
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
        RegisterPendingRoutes(m_Switch, m_Dispatcher);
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
};
