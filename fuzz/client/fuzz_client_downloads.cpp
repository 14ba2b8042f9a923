// The client's file downloads and pushed update on arbitrary message
// streams. The input is a sequence of records:
//
//   byte  what: % 6 picks 92, 94, 95, 108, 109, or 5 = the clock moves 61 s
//   byte  connection: % 3 picks the game, the update or no connection
//   u16   body length (little-endian), cut to what is left
//   ...   the message body
//
// Each record goes through the packet switch to the downloads, the
// finished-file dispatcher and the self-update, wired as the main window
// wires them over recording fakes. Files land in a private folder (the data,
// config and temporary folders all point there). No update key is set, so a
// setup never verifies. Nothing may crash, hang, leak or grow past the size
// caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/main/CClientData.h"
#include "client/main/CFileDownloads.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/CReceivedFiles.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/IProgramLauncher.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "tests/client/support/CRecordingConnectionHost.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CRecordingTableServices.h"

namespace {

std::string g_Folder;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_Folder, ignored);
}

class CNoLauncher final : public IProgramLauncher {
public:
    bool StartProgram(const std::wstring&, const std::vector<std::wstring>&) override { return false; }
};

// A clock the input moves.
class CInputClock final : public IClock {
public:
    DWORD GetTickCount() override { return static_cast<DWORD>(m_Now * 1000); }
    int64_t Now() override { return m_Now; }
    int64_t m_Now = 1700000000;
};

constexpr uint16_t Ids[] = {92, 94, 95, 108, 109};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    g_Folder = pattern;
    std::atexit(RemoveFolder);
    std::filesystem::create_directories(g_Folder + "/quenlo/kavrelL");
    setenv("XDG_DATA_HOME", g_Folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", g_Folder.c_str(), 1);
    setenv("TMPDIR", g_Folder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInputClock clock;
    CClientData client(clock, L"/nonexistent/");
    CPlayerList players;
    players.m_Self->m_Uid = 12345;
    CRecordingClientSocket game(L"GameSocket");
    CRecordingClientSocket update(L"UpdateSocket");
    client.m_GameSocket = &game;
    client.m_UpdateSocket = &update;
    CRecordingTableServices table;
    CRecordingLobbyServices lobby;
    CRecordingConnectionHost host;
    CNoLauncher launcher;
    CPacketSwitch packetSwitch;
    CJsonDispatcher json;
    json.RegisterWith(packetSwitch);
    CSelfUpdate selfUpdate(client, table, lobby, host, launcher, 0x01000001, [] { return std::string(); });
    selfUpdate.RegisterWith(packetSwitch);
    CReceivedFiles files(client, players, lobby, clock, selfUpdate, json);
    CFileDownloads downloads(client, clock, files);
    downloads.RegisterWith(packetSwitch);

    IClientSocket* const connections[] = {&game, &update, nullptr};
    size_t at = 0;
    std::vector<uint8_t> package;
    while (size - at >= 4) {
        const uint8_t what = data[at] % 6;
        IClientSocket* connection = connections[data[at + 1] % 3];
        size_t length = data[at + 2] | (data[at + 3] << 8);
        at += 4;
        length = std::min(length, size - at);
        if (what == 5) {
            clock.m_Now += 61;
            continue;
        }
        package.assign({static_cast<uint8_t>(Ids[what] & 0xFF), static_cast<uint8_t>(Ids[what] >> 8)});
        package.insert(package.end(), data + at, data + at + length);
        at += length;
        packetSwitch.HandlePacket(connection, package.data(), package.size());
        // The call records are not what is fuzzed; keep them from growing.
        table.ClearCalls();
        lobby.ClearCalls();
        game.ClearCalls();
        game.m_SentPackages.clear();
        update.ClearCalls();
        update.m_Connected = true;
    }
    return 0;
}
