// The card table's frame at 1920 x 1080: the table's scene built from the
// program folder's images, a hand in the middle of play, and one engine frame
// (UpdateScene, then RenderScene) per iteration, against a plain copy of a
// 1920 x 1080 ARGB32 frame in the same run; and one ResizeScene (the layout
// of every window, the button states and one frame).
//
// The table at rest is the same picture frame after frame; a deal is not:
// BM_TableFrameDealing draws the deal as the deal display shows it (the deck
// in the middle, the cards dealt flying to their seats and fading, the hands
// filling), the deal steps of a frame's time run between frames (untimed).
// Every flying card is drawn at a new place each frame, and
// (BM_TableFrameDealing/1) all of them at a new scale each frame, between
// three quarters and five quarters of the deal's, never the size of the
// frame before: the renderer must take their samples anew every frame (the
// cards of one frame share one size, as the deal's do), where a deal at one
// window size draws every frame's cards at the same size
// (BM_TableFrameDealing/0, for comparison).
//
// The engine draws a frame only where it changed: every frame is drawn whole
// here, as the table is drawn when much of it moves. The summary gives the
// pixels drawn a frame and refuses a ratio of frames that drew none (and
// exits 1).
//
//   table_bench [--snapshot=FILE] [benchmark options]
//
// --snapshot: a frame of the deal, its fifth, is saved to FILE (PNG).
//
// The main window runs at most one frame every 15 ms: a table frame must
// stay well inside that.

#include "bench/common/ratio_report.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/DealStep.h"
#include "client/main/ILobbyServices.h"
#include "client/table/CTableServices.h"
#include "platform/core/clock.h"
#include "platform/hge/engineextras.h"
#include "platform/hge/enginewindow.h"
#include "rules/card_codes.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "scene/FontFaces.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

// The lobby as far as the table's frame needs it: nothing.
class CQuietLobby final : public ILobbyServices {
public:
    int ShowMessageBox(unsigned, unsigned, const std::wstring&, const std::wstring&) override { return 1; }
    bool OpenLink(const std::wstring&) override { return false; }
    void AppendRichText(RichEdit, uint32_t, const std::wstring&, bool, bool, bool, bool) override {}
    bool IsRichEditVisible(RichEdit) const override { return false; }
    void SetUserListCount(int) override {}
    void SetUserListCaption(int, const std::wstring&) override {}
    void RefreshUserList() override {}
    void SetTableUserListCount(int) override {}
    void UpdatePlayerButtons() override {}
    void ShowSeatHint(int, int, const std::wstring&, const std::wstring&) override {}
    int GetScreenDpi() override { return 96; }
    void SetWaitConnectTag(int) override {}
    void ShowWaitConnectDlg() override {}
    void HideWaitConnectDlg() override {}
    bool IsWaitConnectDlgVisible() const override { return false; }
    bool IsSInfoVisible() const override { return false; }
    void SInfoSetInfo(const std::string&, const Json::Value&, int) override {}
    bool IsCmdWndVisible() const override { return false; }
    void CmdWndSetUid(uint32_t) override {}
    void CmdWndOnCmdComplete(const Json::Value&) override {}
    void CmdWndOnLuaResult(const Json::Value&) override {}
    void SetQuitTimerEnabled(bool) override {}
    void ShowMatchInfoPanel(bool) override {}
    void SetHelpCaption(const std::wstring&) override {}
    void ToggleFullScreen() override {}
    void CloseMainWindow() override {}
    LoginDialogResult RunLoginDialog() override { return {}; }
    bool IsLoginDialogOpen() const override { return false; }
    void SetLoginDialogCaption(const std::wstring&) override {}
    void CancelLoginDialog() override {}
    void LoginDialogLoadGameAreas() override {}
    void LoginDialogRefreshAreaButtons() override {}
    void LoginDialogShowLoginPage() override {}
    std::wstring RunWebDialog(WebContent, const std::wstring&, int, int) override { return {}; }
    bool IsWebDialogOpen() const override { return false; }
    void ShowRankingLists(const std::string&) override {}
    void ShowUserDetails(const Json::Value&) override {}
    void ShowSaveList(uint32_t) override {}
    void ShowSaveListJson(uint32_t) override {}
    bool IsSaveListDialogOpen() const override { return false; }
    void ShowRoomDlg() override {}
    bool IsRoomDialogOpen() const override { return false; }
    InviteDialogResult RunInviteDialog(const std::wstring&, int) override { return {}; }
    bool IsInviteDialogOpen() const override { return false; }
    WaitInviteResult RunWaitInviteDialog(int) override { return WaitInviteResult::Cancel; }
    bool IsWaitInviteDialogOpen() const override { return false; }
    void CloseWaitInviteDialog() override {}
    bool IsChangePasswordDialogOpen() const override { return false; }
    bool IsEnergyTransferDialogOpen() const override { return false; }
    void SetMainWindowCaption(const std::wstring&) override {}
    // Table and room commands.
    void SetRoomTabCaption(const std::wstring&) override {}
    void SetTableTabCaption(const std::wstring&) override {}
    void ShowTableTab(bool) override {}
    void SetActivePage(LobbyPage) override {}
    void ClearRichEdit(RichEdit) override {}
    void ShowRichEdit(RichEdit, bool) override {}
    void RefreshTableUserList() override {}
    void CloseRoomDialog() override {}
    void UpdateRoomTables(const Json::Value&) override {}
    // Files from the servers.
    void NavigateAdBrowser(const std::wstring&) override {}
    bool OpenPageFile(const std::wstring&) override { return false; }
    void SetTransferEnergyCaption(const std::wstring&) override {}
    void NavigateMatchInfoBrowser(const std::wstring&) override {}
    int GetMainWindowWidth() const override { return 1024; }
    int GetMainWindowHeight() const override { return 768; }
    void PlaceMainWindow(int) override {}
    void ShowLevelList() override {}
    void ShowMatchList() override {}
    LoginDialogResult RunReloginDialog(bool) override { return {}; }
    ChangePasswordDialogResult RunChangePasswordDialog(const std::wstring&) override { return {}; }
    UserSettingsDialogResult RunUserSettingsDialog(const UserSettingsValues&) override { return {}; }
    void ShowCmdWnd() override {}
    void ExchangeEnergy() override {}
    bool IsControlKeyDown() const override { return false; }
};

constexpr uint8_t Card(int suit, int rank)
{
    return static_cast<uint8_t>(suit * 13 + rank + 1);
}

// The table at 1920 x 1080 in the middle of a hand: 20 own cards (two
// raised), the others' backs, two played rows, the turn clock.
class CBenchTable {
public:
    CBenchTable() : m_ClientData(m_Clock, QString::fromUtf8(TESSORAN_BIN_DIR "/").toStdWString())
    {
        m_Panel.resize(Width, Height);
        SetWindowWidget(m_PanelHandle, &m_Panel);
        m_Table = std::make_unique<CTableServices>(CTableContext{
            m_HgeData, m_ClientData, m_Players, m_Lobby, m_Clock,
            CTableWindow{m_MainHandle, m_PanelHandle, {}, {}, [] { return false; }}});
        m_Built = m_Table->CreateScene(L"") == 0;
        SetMidHand();
        m_HgeData.SetDesktopBGMsg(L"Tessoran", L"", L"", 0, 0);
        if (m_Built) {
            Gfx_SetPartialFrames(m_HgeData.m_Engine, false);
            m_Table->ResizeScene();
            m_DealScale = m_HgeData.m_DealCards[0]->GetOwnScale();
        }
    }
    ~CBenchTable()
    {
        m_Table.reset();
        SetWindowWidget(m_PanelHandle, nullptr);
        DestroyWindow(m_PanelHandle);
        DestroyWindow(m_MainHandle);
    }
    bool IsBuilt() const { return m_Built; }
    void Frame() { m_HgeData.m_Engine->System_Start(); }
    uint64_t GetDrawnPixels() { return Gfx_GetDrawnPixelCount(m_HgeData.m_Engine); }
    // The text layer's worst case: an online administrator at a known level
    // (name line with its bar and buttons, the level lines and bars, the
    // card counter, frame rate and latency) and four seat lines with the
    // card-counter lines inside the hands; without, no own player.
    void ShowTexts(bool show)
    {
        m_Players.m_Self = show ? m_Players.GetOrCreatePlayer(1001) : m_Players.m_DefaultSelf.get();
        m_Players.m_MaxLevel = show ? 10 : -1;
        m_ClientData.m_Online = show;
        if (show) {
            CPlayer& self = *m_Players.m_Self;
            self.m_ShowName = L"牌友^小明 一号";
            self.m_Info.right = 1;
            self.m_Info.adminright = 255u << 24;
            self.m_GameData.m_Items[CGameData::Dw] = 5;
            self.m_GameData.m_Items[CGameData::Jf] = 1234;
            for (int level = 0; level <= 10; ++level) {
                qnp::CGameKavrelSingleLevel& record = m_Players.m_Levels[level];
                record.level = static_cast<uint8_t>(level);
                record.title = "高手";
                record.score_up = (level + 1) * 1000;
                record.ai_self = record.ai_adversary = level / 2 + 1;
                record.basejf_self = level + 1;
                record.basejf_adversary = level + 2;
            }
            m_ClientData.m_CardCounterValue = 2;
            m_ClientData.m_CardCounterRound = 3;
            m_ClientData.m_PlayLatency = 42;
            m_ClientData.m_PlayHistory = {static_cast<uint8_t>(1 << 6 | Card(1, 8)),
                                          static_cast<uint8_t>(1 << 6 | Card(3, 8)),
                                          static_cast<uint8_t>(2 << 6 | Card(0, 5)),
                                          static_cast<uint8_t>(2 << 6 | Card(2, 5))};
        }
        m_Table->UpdateButtons();
        if (!show) {
            for (std::wstring& line : m_ClientData.m_SeatLines)
                line.clear();
            for (std::wstring& line : m_ClientData.m_SeatLines2)
                line.clear();
        }
    }
    void Resize() { m_Table->ResizeScene(); }

    // A deal begins: the deal display starts as a deal from the server
    // starts it (the deal timer itself never fires here: nothing runs the
    // event loop; DealFrame steps the deal instead).
    void StartDeal()
    {
        // Seen from table seat 0: the other seats' cards come face down.
        for (int card = 0; card < CHgeData::DealCards; ++card)
            m_ClientData.m_StartPai.cards[card] = card % 4 == 0 ? Card(card / 4 % 4, card / 16 % 13) : kHiddenCard;
        // A new round clears the selection and the played rows.
        m_ClientData.m_Selected = {};
        m_ClientData.m_Played = {};
        for (CHgeWindow* window : m_HgeData.m_DealCards)
            window->SetScale(m_DealScale);
        m_Flights.clear();
        m_Table->StartDeal(true);
    }
    // The deal's next frame: the deal steps of a frame's time (a new deal
    // once one is dealt), then every card in flight placed where its flight
    // has come, faded as far, at this frame's new scale when newScales
    // (else at the deal's). Then one engine frame.
    void DealFrame(benchmark::State* state, bool newScales)
    {
        if (state)
            state->PauseTiming();
        for (int tick = 0; tick < DealTicksPerFrame; ++tick)
            DealTick();
        m_Table->LayoutCards();
        m_Table->UpdatePlayerInfo();
        PlaceFlights(newScales);
        ++m_DealFrames;
        if (state)
            state->ResumeTiming();
        Frame();
    }
    // The table as it was before the deal.
    void EndDeal()
    {
        for (CHgeWindow* window : m_HgeData.m_DealCards) {
            window->FinishActions(false);
            window->SetVisible(false);
            window->SetScale(m_DealScale);
        }
        m_Flights.clear();
        m_Table->SetTurn(-1);
        SetMidHand();
        m_Table->UpdateButtons();
        m_Table->LayoutCards();
    }
    QImage GetFrame() { return m_HgeData.m_Engine->Gfx_GetFrame(); }

private:
    // The deal timer ticks every millisecond, the main window draws a frame
    // at most every 15 ms, and a card flies for the deal's 0.15 s.
    static constexpr int DealTicksPerFrame = 15;
    static constexpr int FlightFrames = 10;

    // A card dealt: its window, where it left the deck and where it lands,
    // and the deal frame it left in.
    struct CFlight {
        CHgeWindow* m_Window;
        float m_FromX, m_FromY, m_ToX, m_ToY;
        int m_Frame;
    };

    // The hand in the middle of play that the table shows.
    void SetMidHand()
    {
        m_ClientData.m_GameState = 2;
        m_ClientData.m_TurnSeat = 0;
        m_ClientData.m_Countdown = 17;
        m_ClientData.m_Hands = {};
        m_ClientData.m_Played = {};
        m_ClientData.m_Selected = {};
        for (int slot = 0; slot < 20; ++slot)
            m_ClientData.m_Hands[0][slot] = Card(slot % 4, 12 - slot / 2);
        SortCards(m_ClientData.m_Hands[0].data(), 27, true);
        m_ClientData.m_Selected[0][6] = m_ClientData.m_Selected[0][7] = 1;
        for (int seat = 1; seat < 4; ++seat)
            std::fill_n(m_ClientData.m_Hands[seat].begin(), 15 + seat, kHiddenCard);
        m_ClientData.m_Played[1][0] = Card(1, 8);
        m_ClientData.m_Played[1][1] = Card(3, 8);
        m_ClientData.m_Played[2][0] = Card(0, 5);
        m_ClientData.m_Played[2][1] = Card(2, 5);
    }

    // One tick of the deal timer, as the main window runs it; the card the
    // deck layout sends flying is taken from its motion step into m_Flights,
    // whose flights PlaceFlights moves frame by frame.
    void DealTick()
    {
        if (m_ClientData.m_DealtCount >= DealTicksPlain)
            StartDeal();
        const int dealt = m_ClientData.m_DealtCount;
        CHgeWindow* flying = dealt > 0 ? m_HgeData.m_DealCards[size_t(CHgeData::DealCards - dealt)] : nullptr;
        const float fromX = flying ? flying->GetX() : 0, fromY = flying ? flying->GetY() : 0;
        ShowDealProgress(m_ClientData, m_Players);
        m_Table->LayoutDealDeck();
        if (flying) {
            flying->FinishActions(true);
            m_Flights.push_back({flying, fromX, fromY, flying->GetX(), flying->GetY(), m_DealFrames});
        }
        AdvanceDealCounter(m_ClientData);
    }

    // Every card in flight where its straight flight has come, fading as it
    // goes; with newScales all at this frame's scale, a quarter smaller to a
    // quarter larger than the deal's, stepped by the golden ratio: a frame's
    // scale is at least 0.19 of the deal's away from the frame before's.
    void PlaceFlights(bool newScales)
    {
        constexpr double Golden = 0.6180339887498949;
        const double turn = double(m_DealFrames) * Golden;
        const float scale = m_DealScale * float(0.75 + 0.5 * (turn - std::floor(turn)));
        for (const CFlight& flight : m_Flights) {
            const float done = float(m_DealFrames - flight.m_Frame + 1) / float(FlightFrames);
            CHgeWindow& window = *flight.m_Window;
            if (done >= 1) {
                window.SetAlpha(0);
                continue;
            }
            window.SetPos(flight.m_FromX + (flight.m_ToX - flight.m_FromX) * done,
                          flight.m_FromY + (flight.m_ToY - flight.m_FromY) * done);
            window.SetAlpha(int(255 * (1 - done)));
            if (newScales)
                window.SetScale(scale);
        }
    }

    QWidget m_Panel;
    HWND m_PanelHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    HWND m_MainHandle = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CManualClock m_Clock{1000};
    CClientData m_ClientData;
    CPlayerList m_Players;
    CHgeData m_HgeData;
    CQuietLobby m_Lobby;
    std::unique_ptr<CTableServices> m_Table;
    bool m_Built = false;
    float m_DealScale = 1;
    std::vector<CFlight> m_Flights;
    int m_DealFrames = 0;
};

CBenchTable* g_Table = nullptr;  // made in main, before the benchmarks run

// Runs step once per iteration and counts the pixels the engine drew.
template <class Step>
void RunDrawing(benchmark::State& state, Step step)
{
    if (!g_Table->IsBuilt()) {
        state.SkipWithError("the table's engine did not start");
        return;
    }
    const uint64_t before = g_Table->GetDrawnPixels();
    for (auto _ : state)
        step();
    CRatioReporter::SetDrawnPixels(state, g_Table->GetDrawnPixels() - before);
}

void BM_TableFrame(benchmark::State& state)
{
    RunDrawing(state, [] { g_Table->Frame(); });
}

void BM_TableFrameWithTexts(benchmark::State& state)
{
    if (g_Table->IsBuilt())
        g_Table->ShowTexts(true);
    RunDrawing(state, [] { g_Table->Frame(); });
    if (g_Table->IsBuilt())
        g_Table->ShowTexts(false);
}

// A frame of a deal; with range 0 set, the flying cards at a new scale each
// frame (the deal itself keeps a card's size: range 0 clear).
void BM_TableFrameDealing(benchmark::State& state)
{
    if (g_Table->IsBuilt())
        g_Table->StartDeal();
    const bool newScales = state.range(0) != 0;
    RunDrawing(state, [&state, newScales] { g_Table->DealFrame(&state, newScales); });
    if (g_Table->IsBuilt())
        g_Table->EndDeal();
}

void BM_PlainFrameCopy(benchmark::State& state)
{
    const size_t pixels = size_t(Width) * size_t(Height);
    std::vector<uint32_t> source(pixels, 0xFF204060u), frame(pixels);
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), pixels * 4);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void BM_ResizeScene(benchmark::State& state)
{
    RunDrawing(state, [] { g_Table->Resize(); });
}

}  // namespace

int main(int argc, char** argv)
{
    const char* snapshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::string_view(argv[i]).starts_with("--snapshot="))
            continue;
        snapshot = argv[i] + std::strlen("--snapshot=");
        for (int k = i; k + 1 < argc; ++k)
            argv[k] = argv[k + 1];
        --argc;
        break;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InstallFontSubstitutions();
    CBenchTable table;
    g_Table = &table;
    CRatioReporter reporter;
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> benchmarks[] = {
        {"BM_TableFrame", BM_TableFrame}, {"BM_TableFrameWithTexts", BM_TableFrameWithTexts},
        {"BM_PlainFrameCopy", BM_PlainFrameCopy}, {"BM_ResizeScene", BM_ResizeScene}};
    for (auto [name, function] : benchmarks)
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_TableFrameDealing", BM_TableFrameDealing)
        ->Arg(1)
        ->Arg(0)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    reporter.AddComparison("table frame in plain 1920x1080 frame copies", "BM_TableFrame", "BM_PlainFrameCopy",
                           CRatioReporter::Kind::Cost);
    reporter.AddComparison("frame of a deal, cards at a new scale, in plain 1920x1080 frame copies",
                           "BM_TableFrameDealing/1", "BM_PlainFrameCopy", CRatioReporter::Kind::Cost);
    reporter.AddComparison("frame of a deal, cards at a new scale, in table frames at rest", "BM_TableFrameDealing/1",
                           "BM_TableFrame", CRatioReporter::Kind::Cost);
    reporter.AddComparison("frame of a deal at the deal's scale in plain 1920x1080 frame copies",
                           "BM_TableFrameDealing/0", "BM_PlainFrameCopy", CRatioReporter::Kind::Cost);
    reporter.AddComparison("resize in table frames", "BM_ResizeScene", "BM_TableFrame", CRatioReporter::Kind::Cost);
    reporter.AddComparison("table frame with the text layer in table frames", "BM_TableFrameWithTexts",
                           "BM_TableFrame", CRatioReporter::Kind::Cost);
    reporter.AddComparison("table frame with the text layer in plain 1920x1080 frame copies",
                           "BM_TableFrameWithTexts", "BM_PlainFrameCopy", CRatioReporter::Kind::Cost);
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool reported = reporter.PrintComparisons();
    if (snapshot && table.IsBuilt()) {
        table.StartDeal();
        for (int frame = 0; frame < 5; ++frame)
            table.DealFrame(nullptr, true);
        const bool saved = table.GetFrame().save(QString::fromLocal8Bit(snapshot));
        std::printf("%s %s\n", saved ? "deal frame saved to" : "could not save the deal frame to", snapshot);
        table.EndDeal();
    }
    benchmark::Shutdown();
    g_Table = nullptr;
    return reported ? 0 : 1;
}
