// The main window's start: command line, login-file placement, full-screen
// setting, the scaled screen, display changes and the frame throttle.

#include "main_window_fixture.h"

#include "client/lobby/CRightPanel.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ITableServices.h"
#include "rules/card_codes.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "tests/client/support/CRecordingTableServices.h"
#include "util/settings.h"

#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

class MainWindowStart : public ::testing::Test {
protected:
    MainWindowStart() { EnsureApplication(); }

    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    // Options of a window whose frames come only when a test sends them, timed by clock.
    static TFormMainFrameOptions ClockedOptions(CManualClock& clock)
    {
        TFormMainFrameOptions options = OfflineOptions();
        options.startFramePump = false;
        options.clock = &clock;
        return options;
    }

    // A window of ClockedOptions, shown: its scene at the window's size.
    static std::unique_ptr<TFormMainFrame> ShownClockedWindow(CManualClock& clock)
    {
        auto form = std::make_unique<TFormMainFrame>(ClockedOptions(clock));
        form->show();
        QApplication::processEvents();
        return form;
    }

    // Sends the window one frame message; the engine frames drawn so far.
    static int SendFrame(TFormMainFrame& form)
    {
        SendMessage(form.GetHandle(), WM_HGE_FRAME, 0, 0);
        return form.GetHgeData()->m_FrameCount;
    }

    TempHome m_Home;
};

TEST_F(MainWindowStart, AReplayFromTheSaveFolderShowsItsCaptionThenTheVersionCaption)
{
    const std::string save = m_Home.dataFolder() + "kavrelL/save/";
    std::filesystem::create_directories(save);
    std::ofstream(save + "12-34-1.sjs") << "{}";
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    options.arguments = {L"12-34-1.sjs"};
    TFormMainFrame form(options);
    EXPECT_EQ(form.GetClientData()->m_ReplayFile, Wide(save + "12-34-1.sjs"));
    EXPECT_TRUE(form.GetClientData()->IsReplayMode());
    EXPECT_EQ(form.GetHgeData()->m_TableMessage.m_Text, L"复盘");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessoran - 12-34-1.sjs"));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessoran v1.0.0"));
}

TEST_F(MainWindowStart, TheLoginFilesAlignPlacesTheWindowAndWithoutOneItIsMaximised)
{
    const std::string loginFile = m_Home.root() + "/me.json";
    std::ofstream(loginFile) << R"({"align":"righttop","username":"u"})";
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    options.arguments = {Wide(loginFile)};
    TFormMainFrame placed(options);
    EXPECT_EQ(placed.GetClientData()->m_LoginFile, Wide(loginFile));
    EXPECT_FALSE(placed.windowState() & Qt::WindowMaximized);
    // The bounds are the outer frame's: the top-right quarter of the 1280 x
    // 800 work area, though it is smaller than what a resize by hand leaves.
    EXPECT_EQ(placed.frameGeometry(), QRect(640, 0, 640, 400));
    // "move_game_window" places by the same table.
    placed.PlaceWindowByName("leftbottom");
    EXPECT_EQ(placed.frameGeometry(), QRect(0, 400, 640, 400));
    // Once the window is as large as the design size again, a resize by
    // hand stops there.
    const QSize design(TFormMainFrame::DesignClientWidth, TFormMainFrame::DesignClientHeight);
    placed.show();
    placed.resize(design);
    EXPECT_EQ(placed.minimumSize(), design);
    placed.resize(600, 400);
    EXPECT_EQ(placed.size(), design);

    options.arguments.clear();
    TFormMainFrame full(options);
    EXPECT_TRUE(full.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowStart, TheFullScreenSettingMaximisesTheWindowAfterItsCreation)
{
    ASSERT_TRUE(WriteSetting("FullScreen", "1"));
    const std::string loginFile = m_Home.root() + "/left.json";
    std::ofstream(loginFile) << R"({"align":"left"})";
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    options.arguments = {Wide(loginFile)};
    TFormMainFrame form(options);
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    ASSERT_TRUE(ProcessUntil([&] { return bool(form.windowState() & Qt::WindowMaximized); }));

    // Only a non-zero integer switches it on.
    for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"-3", true}, {"0", false}, {"yes", false}, {"1x", false}, {"", false}}) {
        ASSERT_TRUE(WriteSetting("FullScreen", value));
        EXPECT_EQ(form.ReadFullScreenSetting(), on) << value;
    }
}

TEST_F(MainWindowStart, OnA144DpiScreenEveryListColumnAndTheChatFontScale)
{
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    options.screenDpi = 144;
    TFormMainFrame form(options);
    EXPECT_TRUE(form.IsDpiScaled());
    QHeaderView* header = form.panelRight->listviewUser->horizontalHeader();
    // 22, 91, 65 and 70 unscaled; the first column scales like the others.
    EXPECT_EQ(header->sectionSize(0), 33);
    EXPECT_EQ(header->sectionSize(1), 136);
    EXPECT_EQ(header->sectionSize(2), 97);
    EXPECT_EQ(header->sectionSize(3), 105);
    EXPECT_EQ(form.panelRight->listviewTableUser->horizontalHeader()->sectionSize(1), 174);
    EXPECT_EQ(form.panelRight->reChatLobby->font().pixelSize(), 12);

    TFormMainFrame normal(OfflineOptions());
    EXPECT_FALSE(normal.IsDpiScaled());
    EXPECT_EQ(normal.panelRight->listviewUser->horizontalHeader()->sectionSize(3), 70);
}

TEST_F(MainWindowStart, DisplayChangesAndPanelResizesFitTheSceneOnlyAfterTheFirstShow)
{
    CRecordingTableServices* table = nullptr;
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    options.makeTable = [&table](TFormMainFrame&) {
        auto made = std::make_unique<CRecordingTableServices>();
        table = made.get();
        return made;
    };
    TFormMainFrame form(options);
    SendMessage(form.GetHandle(), WM_DISPLAYCHANGE, 32, 1024 | 768 << 16);
    form.panelLeft->resize(500, 400);
    QApplication::processEvents();
    EXPECT_TRUE(table->CallsOf("ResizeScene").empty());
    EXPECT_EQ(table->CallsOf("CreateScene"), std::vector<std::string>{"CreateScene()"});
    EXPECT_EQ(table->CallsOf("ShowRightPanel"), std::vector<std::string>{"ShowRightPanel(0)"});

    form.show();
    const size_t afterShow = table->CallsOf("ResizeScene").size();
    EXPECT_GE(afterShow, 1u);
    SendMessage(form.GetHandle(), WM_DISPLAYCHANGE, 32, 1024 | 768 << 16);
    EXPECT_EQ(table->CallsOf("ResizeScene").size(), afterShow + 1);
}

// The table is drawn once, at the size it is shown at: nothing while the
// window is built and hidden.
TEST_F(MainWindowStart, TheFirstFrameIsDrawnWhenTheWindowIsShownNotWhileItIsBuilt)
{
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    TFormMainFrame form(options);
    EXPECT_EQ(form.GetHgeData()->m_FrameCount, 0);
    form.show();
    EXPECT_GE(form.GetHgeData()->m_FrameCount, 1);
    EXPECT_EQ(form.GetHgeData()->m_Engine->Gfx_GetFrame().size(), form.panelLeft->size());
}

TEST_F(MainWindowStart, FrameMessagesRunAtMostOneEngineFramePer15Milliseconds)
{
    CManualClock clock(100000);
    TFormMainFrame form(ClockedOptions(clock));
    const int before = form.GetHgeData()->m_FrameCount;
    EXPECT_EQ(SendFrame(form), before + 1);
    clock.Advance(14);
    EXPECT_EQ(SendFrame(form), before + 1);
    // The turn countdown's tick may change the table: the frame is wanted.
    SendMessage(form.GetHandle(), WM_TIMER, TIMER_TURN, 0);
    clock.Advance(1);
    EXPECT_EQ(SendFrame(form), before + 2);
}

TEST_F(MainWindowStart, AtRestNoFrameIsDrawnUntilSomethingChanges)
{
    CManualClock clock(100000);
    TFormMainFrame form(ClockedOptions(clock));
    CHgeData& data = *form.GetHgeData();
    const auto frame = [&] {
        clock.Advance(20);
        return SendFrame(form);
    };
    const int first = frame();
    // The clock timers change nothing on the table.
    for (UINT_PTR id : {TIMER_TICK100, TIMER_SINFO})
        SendMessage(form.GetHandle(), WM_TIMER, id, 0);
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(frame(), first);
    // A mouse button on the table does.
    const HWND engineWindow = data.m_Engine->System_GetState(HGE_HWND);
    SendMessage(engineWindow, WM_LBUTTONUP, 0, 5 | 5 << 16);
    EXPECT_EQ(frame(), first + 1);
    // A motion step keeps the frames coming until it lands.
    data.m_Root->AddAction(0.05f, CHgeAction::KeepPosition, CHgeAction::KeepPosition, -1, -1, -1);
    SendMessage(form.GetHandle(), WM_TIMER, TIMER_TURN, 0);
    int previous = frame();
    EXPECT_EQ(previous, first + 2);
    for (int i = 0; i < 1000 && data.m_Root->IsAnimating(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int now = frame();
        EXPECT_EQ(now, previous + 1) << "a frame on every tick while it moves";
        previous = now;
    }
    EXPECT_FALSE(data.m_Root->IsAnimating());
    EXPECT_EQ(frame(), previous) << "landed: at rest again";
}

// With only the turn clock running, the table looks different only when the
// clock's bar moves on by a pixel: a frame message draws a frame once that
// is due, not at every tick; a change of its own brings one at once.
TEST_F(MainWindowStart, WithOnlyTheClockRunningAFrameIsDrawnOnlyWhenItsBarIsDueToMove)
{
    CManualClock clock(100000);
    const std::unique_ptr<TFormMainFrame> shown = ShownClockedWindow(clock);
    TFormMainFrame& form = *shown;
    CClientData& data = *form.GetClientData();
    ITableServices& table = *form.GetTable();
    form.GetPlayerList()->m_TableIndex = 1;
    form.GetPlayerList()->m_Seat = 0;
    data.m_GameState = 2;
    for (CClientData::CardRow& hand : data.m_Hands)
        std::fill_n(hand.begin(), 10, kHiddenCard);
    table.SetTurn(0);
    ASSERT_GT(data.m_TurnDeadline, 0u);
    // A message of the window's own: the table changed.
    const auto changed = [&] { SendMessage(form.GetHandle(), WM_USER + 1, 0, 0); };
    changed();
    clock.Advance(20);
    int frames = SendFrame(form);
    uint32_t lastFrame = clock.GetTickCount();
    std::optional<uint32_t> due = table.NextSceneChangeIn();
    int drawn = 0, ticks = 0;
    for (; ticks < 150; ++ticks) {
        ASSERT_TRUE(due.has_value());
        ASSERT_GT(*due, 0u) << "the bar moves slowly, not at every frame";
        clock.Advance(20);
        const bool dueNow = clock.GetTickCount() - lastFrame >= *due;
        const int now = SendFrame(form);
        EXPECT_EQ(now, frames + (dueNow ? 1 : 0)) << "tick " << ticks << ", the bar due " << *due << " ms after the last frame";
        if (now != frames) {
            ++drawn;
            lastFrame = clock.GetTickCount();
            due = table.NextSceneChangeIn();
        }
        frames = now;
    }
    EXPECT_GE(drawn, 1);
    EXPECT_LT(drawn * 3, ticks) << "frames for most ticks";
    changed();
    clock.Advance(15);
    EXPECT_EQ(SendFrame(form), frames + 1) << "a change of its own";
}

TEST_F(MainWindowStart, APointerMoveWantsAFrameOnlyWhenItChangesWhatThePointerShows)
{
    CManualClock clock(100000);
    const std::unique_ptr<TFormMainFrame> shown = ShownClockedWindow(clock);
    TFormMainFrame& form = *shown;
    CHgeData& data = *form.GetHgeData();
    const HWND engineWindow = data.m_Engine->System_GetState(HGE_HWND);
    const auto frame = [&] {
        clock.Advance(20);
        return SendFrame(form);
    };
    // Frames until the scene rests (a button's tip fades in over real time).
    const auto settle = [&] {
        int last = frame();
        for (int i = 0; i < 2000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const int now = frame();
            if (now == last)
                return now;
            last = now;
        }
        return last;
    };
    const auto moveTo = [&](int x, int y) {
        SendMessage(engineWindow, WM_MOUSEMOVE, 0, x | y << 16);
        return CHgeWindow::GetHoverWindow();
    };
    CHgeWindow* button = nullptr;
    for (CHgeWindow* candidate : data.m_Buttons) {
        if (candidate && candidate->IsVisible() && candidate->IsEnabled() && candidate->GetScreenWidth() > 4
            && candidate->GetScreenHeight() > 4) {
            button = candidate;
            break;
        }
    }
    ASSERT_NE(button, nullptr);
    const int buttonX = int(button->GetScreenX() + button->GetScreenWidth() / 2);
    const int buttonY = int(button->GetScreenY() + button->GetScreenHeight() / 2);
    // A place of the felt with room around it: no button under the pointer.
    const auto overButton = [&](int x, int y) {
        const CHgeWindow* hovered = moveTo(x, y);
        return hovered && hovered->GetId() == CHgeWindow::ButtonKind;
    };
    int feltX = -1, feltY = -1;
    for (int y = 40; y < int(data.m_Root->GetHeight()) - 40 && feltX < 0; y += 37) {
        for (int x = 40; x < int(data.m_Root->GetWidth()) - 40 && feltX < 0; x += 41) {
            if (!overButton(x, y) && !overButton(x + 14, y + 6))
                feltX = x, feltY = y;
        }
    }
    ASSERT_GE(feltX, 0);

    moveTo(feltX, feltY);
    const int atRest = settle();
    for (int step = 0; step < 3; ++step) {
        ASSERT_FALSE(overButton(feltX + 7 * step, feltY + 3 * step));
        EXPECT_EQ(frame(), atRest) << "the pointer across the felt changes nothing shown, step " << step;
    }
    ASSERT_EQ(moveTo(buttonX, buttonY), button);
    EXPECT_EQ(frame(), atRest + 1) << "the button lights up";
    const int lit = settle();
    ASSERT_EQ(moveTo(buttonX + 1, buttonY + 1), button);
    EXPECT_EQ(frame(), lit) << "still over the same button";
    moveTo(feltX, feltY);
    EXPECT_EQ(frame(), lit + 1) << "the button goes dark";
}

// The pump's thread would share the processor with the first picture: it
// starts once the window has shown its first pixels, and from then on keeps
// the table getting frames.
TEST_F(MainWindowStart, ThePumpStartsOnceTheWindowHasPaintedAndKeepsTheTableGettingFrames)
{
    TFormMainFrame form(OfflineOptions());
    EXPECT_FALSE(form.HasFramePump());
    form.show();
    EXPECT_FALSE(form.HasFramePump());
    ASSERT_TRUE(ProcessUntil([&] { return form.HasFramePump(); }));
    // A motion step long enough for a slow build's frames: frames for as long
    // as it moves.
    CHgeData& data = *form.GetHgeData();
    data.m_Root->AddAction(30.0f, CHgeAction::KeepPosition, CHgeAction::KeepPosition, -1, -1, -1);
    SendMessage(form.GetHandle(), WM_TIMER, TIMER_TURN, 0);
    const int before = data.m_FrameCount;
    ASSERT_TRUE(ProcessUntil([&] { return form.GetHgeData()->m_FrameCount >= before + 3; }));
}

}  // namespace
