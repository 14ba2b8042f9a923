#pragma once
// The connection and login families over recording fakes: client data with
// a temporary program folder, the game and update connections, the table,
// the lobby, the window host and fixed system facts. XDG_DATA_HOME and
// XDG_CONFIG_HOME point at a temporary home for the test (remembered
// accounts, the data folder's game-area list) and are restored afterwards.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "tests/client/main/TempFolder.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingConnectionHost.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"
#include "util/textconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

class LoginFixture : public ::testing::Test {
protected:
    LoginFixture()
        : m_DataHome("XDG_DATA_HOME", m_Home.File("data")),
          m_ConfigHome("XDG_CONFIG_HOME", m_Home.File("config")),
          m_Data(m_Clock, Utf8ToWide(m_Home.Path() + "/")),
          m_Game(L"GameSocket"),
          m_Update(L"UpdateSocket")
    {
        std::filesystem::create_directories(m_Home.File("data/quenlo/kavrelL"));
        m_Data.m_GameSocket = &m_Game;
        m_Data.m_UpdateSocket = &m_Update;
        m_Data.m_ImageFolder = L"images\\";
    }

    // The data folder's game-area list.
    void WriteGameAreas(const std::string& json) { TempFolder::Write(m_Home.File("data/quenlo/kavrelL/gameareas.json"), json); }

    TempFolder m_Home;
    ScopedEnvironment m_DataHome;
    ScopedEnvironment m_ConfigHome;
    CManualClock m_Clock{5000};
    CClientData m_Data;
    CPlayerList m_Players;
    CRecordingClientSocket m_Game;
    CRecordingClientSocket m_Update;
    CRecordingTableServices m_Table;
    CRecordingLobbyServices m_Lobby;
    CRecordingConnectionHost m_Host;
    CFixedSystemInfo m_System;
};

// An area list naming one area "东区" on 10.0.0.5:7000, a guest server on
// 10.0.0.9:7100 and the update server on 10.0.0.7:7200.
inline const char* const TwoServerAreas = R"({
  "anonymous_host": "10.0.0.9", "anonymous_port": 7100,
  "update_host": "10.0.0.7", "update_port": 7200,
  "areas": [
    {"caption": "东区", "host": "10.0.0.5", "port": 7000, "bgtext": "东区欢迎你", "bgtext_fontname": "黑体",
     "bgtext_fontcolor": 4294901760, "bgtext_fontsize": -20},
    {"caption": "西区", "host": "10.0.0.6", "port": 7001}
  ]
})";
