#pragma once
// The card table over the offscreen platform: a left panel with its window
// handle, the model and drawing data filled by the test, recording lobby
// services and the real table services, whose calls into later table work
// are recorded. A mid-hand state for the layout and the pictures.

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/table/CTableServices.h"
#include "platform/core/clock.h"
#include "platform/hge/enginewindow.h"
#include "rules/card_codes.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/FontFaces.h"
#include "tests/client/support/CRecordingLobbyServices.h"
#include "tests/client/support/CallRecorder.h"

#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "client_table_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);  // lives until the process ends
        InstallFontSubstitutions();
    }
}

inline std::wstring BuiltProgramFolder()
{
    return QString::fromUtf8(TESSORAN_BIN_DIR "/").toStdWString();
}

// The table services with the operations of later table work recorded.
class CWatchedTable : public CTableServices, public CCallRecorder {
public:
    using CTableServices::CTableServices;
    void OnTableButton(CHgeWindow* window) override { Record("OnTableButton", window ? window->GetTag() : 0); }
    void ApplyHint() override { Record("ApplyHint"); }
    void ShowCardRecordDump() override { Record("ShowCardRecordDump"); }
    void SetTurnControlsAlpha(int alpha) override { Record("SetTurnControlsAlpha", alpha); }
};

// The fixture over a table class of the test's choice.
template <class Table>
struct TableFixtureOf {
    explicit TableFixtureOf(int width = 937, int height = 760, std::wstring programFolder = BuiltProgramFolder())
        : clientData(clock, programFolder)
    {
        panel.resize(width, height);
        SetWindowWidget(panelHandle, &panel);
    }
    ~TableFixtureOf()
    {
        table.DestroyScene();
        SetWindowWidget(panelHandle, nullptr);
        DestroyWindow(panelHandle);
        DestroyWindow(mainHandle);
    }
    TableFixtureOf(const TableFixtureOf&) = delete;
    TableFixtureOf& operator=(const TableFixtureOf&) = delete;

    // Builds and fits the scene; false when the engine did not start.
    bool Build()
    {
        if (table.CreateScene(L"") != 0)
            return false;
        table.ResizeScene();
        return true;
    }
    void Resize(int width, int height)
    {
        panel.resize(width, height);
        table.ResizeScene();
    }
    HWND EngineWindow() const { return hgeData.m_Engine ? hgeData.m_Engine->System_GetState(HGE_HWND) : nullptr; }
    // A window message to the table's procedure, as the engine window gets it.
    void Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        bool handled = false;
        table.HandleSceneMessage(EngineWindow(), message, handled, lParam, wParam);
    }
    static LPARAM Point(int x, int y) { return static_cast<LPARAM>((x & 0xFFFF) | (y & 0xFFFF) << 16); }
    // The pointer's place over the middle of a window's drawn rectangle (or
    // a point inside it at the given fractions).
    static LPARAM Over(const CHgeWindow* window, float fx = 0.5f, float fy = 0.5f)
    {
        return Point(static_cast<int>(window->GetScreenX() + window->GetScreenWidth() * fx),
                     static_cast<int>(window->GetScreenY() + window->GetScreenHeight() * fy));
    }
    CHgeWindow* Button(CHgeData::ButtonIndex index) const { return hgeData.m_Buttons[index]; }
    int Counter(const char* name) const
    {
        for (size_t i = 0; i < UsageCounterNames.size(); ++i) {
            if (std::string(UsageCounterNames[i]) == name)
                return clientData.m_Usage.m_Counters[i];
        }
        return -99999;
    }

    bool application = (EnsureApplication(), true);  // before any widget
    QWidget panel;
    HWND panelHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    HWND mainHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CManualClock clock{100000};
    CClientData clientData;
    CPlayerList players;
    CHgeData hgeData;
    CRecordingLobbyServices lobby;
    bool fullScreen = false;
    bool leftButtonDown = false;
    std::vector<bool> rightPanelCalls;
    Table table{CTableContext{hgeData, clientData, players, lobby, clock,
                                      CTableWindow{mainHandle, panelHandle, [this] { return fullScreen; },
                                                   [this](bool show) { rightPanelCalls.push_back(show); },
                                                   [this] { return leftButtonDown; }}}};
};

using TableFixture = TableFixtureOf<CWatchedTable>;

// Card codes: suit s (0..3), rank r (0 ace .. 12 king).
constexpr uint8_t Card(int suit, int rank)
{
    return static_cast<uint8_t>(suit * 13 + rank + 1);
}

// A hand in the middle of play, at the own turn: the own 20 cards sorted,
// the others' hands face down (17, 19 and 15 cards), the right seat's pair
// of nines to beat (the partner and the left seat passed), the own pair of
// jacks selected; the own last play (a pair of fives) in the previous trick.
inline void SetMidHand(CClientData& data)
{
    data.m_GameState = 2;
    data.m_TurnSeat = 0;
    data.m_Countdown = 17;
    data.m_Hands = {};
    data.m_Selected = {};
    data.m_Played = {};
    data.m_PrevPlayed = {};
    const uint8_t own[] = {kBigJoker, Card(0, 1), Card(2, 1), Card(1, 0),  Card(3, 12), Card(0, 12), Card(1, 11),
                           Card(2, 10), Card(3, 10), Card(0, 9), Card(1, 8), Card(2, 8), Card(3, 8),  Card(0, 7),
                           Card(1, 6), Card(2, 6), Card(0, 5), Card(3, 4), Card(1, 3), Card(2, 2)};
    std::copy(std::begin(own), std::end(own), data.m_Hands[0].begin());
    SortCards(data.m_Hands[0].data(), CClientData::SEAT_CARDS, true);
    const int others[] = {0, 17, 19, 15};
    for (int seat = 1; seat < 4; ++seat)
        std::fill_n(data.m_Hands[seat].begin(), others[seat], kHiddenCard);
    data.m_Played[1][0] = Card(1, 8);
    data.m_Played[1][1] = Card(3, 8);
    data.m_PrevPlayed[0][0] = Card(2, 4);
    data.m_PrevPlayed[0][1] = Card(3, 4);
    for (int slot = 0; slot < CClientData::SEAT_CARDS; ++slot) {
        if (CardRank(data.m_Hands[0][slot]) == 11)
            data.m_Selected[0][slot] = 1;
    }
}
