#pragma once
// The table's account, page, market and prop commands without a scene: the
// real table services over a model the test fills, recording lobby services
// and a recording game connection, a per-user store and the settings file
// in a temporary folder that is also the program folder (its
// "gameareas_force.json" is the area list) and holds the templates.

#include "client/main/CClientData.h"
#include "client/main/CKeyValueDB.h"
#include "client/main/CPlayerList.h"
#include "client/table/CTableServices.h"
#include "platform/core/clock.h"
#include "scene/CHgeData.h"
#include "tests/client/main/TempFolder.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CallRecorder.h"
#include "table_fixture.h"
#include "util/textconv.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The table services with the market's opening recorded (the props offer it).
class CMarketWatchTable : public CTableServices, public CCallRecorder {
public:
    using CTableServices::CTableServices;
    void ShowEnergyMarket() override
    {
        Record("ShowEnergyMarket");
        if (m_RunMarket)
            CTableServices::ShowEnergyMarket();
    }
    bool m_RunMarket = false;
};

struct AccountFixture {
    static constexpr uint32_t OwnUid = 1234;

    AccountFixture()
    {
        std::filesystem::create_directories(folder.Path() + "/templates");
        std::filesystem::create_directories(folder.Path() + "/config");
        setenv("XDG_CONFIG_HOME", (folder.Path() + "/config").c_str(), 1);
        clientData.m_TemplateFolder = Utf8ToWide(folder.Path() + "/templates/");
        clientData.m_GameSocket = &game;
        clientData.m_Online = true;
        clientData.m_AreaName = L"一区";
        keyValues.Open(Utf8ToWide(folder.File("kvdb.json")));
        players.m_Self = players.GetOrCreatePlayer(OwnUid);
        players.m_Self->m_ShowName = L"alice";
    }
    ~AccountFixture()
    {
        hgeData.m_Buttons.fill(nullptr);
        DestroyWindow(mainHandle);
    }
    AccountFixture(const AccountFixture&) = delete;
    AccountFixture& operator=(const AccountFixture&) = delete;

    std::wstring ProgramFolder() const { return Utf8ToWide(folder.Path() + "/"); }
    void WriteTemplate(const std::string& name, const std::string& text) const
    {
        TempFolder::Write(folder.Path() + "/templates/" + name, text);
    }
    int Counter(const char* name) const
    {
        for (size_t i = 0; i < UsageCounterNames.size(); ++i) {
            if (std::string(UsageCounterNames[i]) == name)
                return clientData.m_Usage.m_Counters[i];
        }
        return -99999;
    }
    int64_t& Own(int item) { return players.m_Self->m_GameData.m_Items[item]; }

    bool application = (EnsureApplication(), true);
    TempFolder folder;
    HWND mainHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CManualClock clock{100000};
    CClientData clientData{clock, ProgramFolder()};
    CPlayerList players;
    CHgeData hgeData;
    CRecordingLobbyServices lobby;
    CRecordingClientSocket game;
    CKeyValueDB keyValues;
    CMarketWatchTable table{CTableContext{hgeData, clientData, players, lobby, clock,
                                          CTableWindow{mainHandle, nullptr, {}, {}, {}}, &keyValues}};
};
