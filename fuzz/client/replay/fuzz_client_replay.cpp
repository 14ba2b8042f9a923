// Saved-game files on the replay: the input is written to a ".qns" and to a
// ".sjs" file in a private temporary folder and each is loaded as the main
// window loads the file it was started on. A file that does not load must
// leave the empty record. A file that loads is replayed on the card table
// without a scene (restart, steps forward and back, to the end, back from
// the end, restart) and after every control the model must hold: the turn
// seat -1..3, the game state 0..3, the position 0..plays, every row packed
// with codes up to 55, no seat over 27 cards, and no card code held more
// often than the deal gave it.
#include <QApplication>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/table/CTableServices.h"
#include "platform/core/clock.h"
#include "platform/core/win32.h"
#include "scene/CHgeData.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "util/textconv.h"

namespace {

std::string g_Folder;

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_Folder, ignored);
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "replay invariant broken: %s\n", what);
        std::abort();
    }
}

// The table without a scene, over a model of its own.
struct HeadlessTable {
    HeadlessTable()
        : clientData(clock, L"/nonexistent/"),
          mainWindow(CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; })),
          table(CTableContext{hgeData, clientData, players, lobby, clock, CTableWindow{mainWindow, nullptr, {}, {}, {}}})
    {
    }
    ~HeadlessTable() { DestroyWindow(mainWindow); }

    CManualClock clock{100000};
    CClientData clientData;
    CPlayerList players;
    CHgeData hgeData;
    CRecordingLobbyServices lobby;
    HWND mainWindow;
    CTableServices table;
};

bool IsPacked(const CClientData::CardRow& row)
{
    bool ended = false;
    for (uint8_t card : row) {
        if (card > 55 || (ended && card != 0))
            return false;
        ended = ended || card == 0;
    }
    return true;
}

void CheckModel(const CClientData& data)
{
    const CFPData& replay = data.m_Replay;
    Check(data.m_TurnSeat >= -1 && data.m_TurnSeat <= 3, "turn seat");
    Check(data.m_GameState >= 0 && data.m_GameState <= 3, "game state");
    Check(replay.m_ReplayPosition >= 0 &&
              replay.m_ReplayPosition <= static_cast<int64_t>(replay.m_Plays.size()),
          "position");
    std::array<int, 56> dealt{};
    for (uint8_t card : replay.m_Deal.cards)
        ++dealt[card <= 55 ? card : 0];
    std::array<int, 56> held{};
    for (int seat = 0; seat < 4; ++seat) {
        Check(IsPacked(data.m_Hands[seat]), "hand row");
        Check(IsPacked(data.m_Played[seat]), "played row");
        Check(IsPacked(data.m_PrevPlayed[seat]), "previous-trick row");
        for (uint8_t card : data.m_Hands[seat])
            ++held[card];
    }
    for (int code = 1; code <= 54; ++code)
        Check(held[code] <= dealt[code], "a card held more often than dealt");
}

void Replay(const std::string& path)
{
    HeadlessTable t;
    CClientData& data = t.clientData;
    data.m_ReplayFile = Utf8ToWide(path);
    data.m_Replay.Load(data.m_ReplayFile);
    const CFPData& replay = data.m_Replay;
    if (replay.m_Plays.empty() && replay.m_Deal.cards[0] == 0)
        Check(replay.m_RawText.empty() && replay.m_RecordLength == 0, "a refused file left part of a record");

    CTableServices& table = t.table;
    table.ReplayRestart();
    CheckModel(data);
    for (int i = 0; i < 3; ++i) {
        table.ReplayStep();
        CheckModel(data);
    }
    table.ReplayStepBack();
    CheckModel(data);
    table.ReplayToEnd();
    CheckModel(data);
    Check(replay.m_ReplayPosition == static_cast<int64_t>(replay.m_Plays.size()), "to the end");
    table.ReplayStepBack();
    CheckModel(data);
    table.ReplayRestart();
    CheckModel(data);
    Check(replay.m_ReplayPosition == 0, "restart");
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kavrel-replay-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    g_Folder = pattern;
    std::atexit(RemoveFolder);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_client_replay";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* name : {"/input.qns", "/input.sjs"}) {
        const std::string path = g_Folder + name;
        WriteFile(path, data, size);
        Replay(path);
    }
    return 0;
}
