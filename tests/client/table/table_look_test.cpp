// The table as the program shows it: the real main window (as kavrel builds
// it) under the offscreen platform, a hand in the middle of play set by the
// test, one tip hovered through the engine window's own procedure; the
// engine's frame and the whole window saved at two window sizes.

#include "table_fixture.h"
#include "table_texts_state.h"

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/MainWindowTimers.h"
#include "client/table/CTableServices.h"
#include "rules/card_codes.h"
#include "scene/CHWATextBox.h"
#include "tests/util/temp_home.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool ProcessUntil(const std::function<bool()>& done, int boundMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool IsCardWhite(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
}

// The real main window, as kavrel builds it, on a work area of the size
// given; no frame pump (the test draws the frames).
TFormMainFrameOptions LookOptions(int width, int height)
{
    TFormMainFrameOptions options;
    options.programFolder = BuiltProgramFolder();
    options.workArea = [width, height] { return PlacementRect{0, 0, width, height}; };
    options.startFramePump = false;
    return options;
}

void ShootTable(int width, int height)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrame form(LookOptions(width, height));
    form.setWindowState(Qt::WindowNoState);
    form.resize(width, height);
    form.show();
    // The start-up login waits for the second 10-ms tick: held back, so the
    // table shows the state the test sets.
    KillTimer(form.GetHandle(), TIMER_TICK10);
    ASSERT_EQ(form.GetClientData()->m_Tick10, 1u);
    QApplication::processEvents();

    CClientData& data = *form.GetClientData();
    CHgeData& hge = *form.GetHgeData();
    ITableServices& table = *form.GetTable();
    SetMidHand(data);
    SetTableTexts(data, *form.GetPlayerList(), table);
    table.ResizeScene();

    // The pointer rests on the previous-trick button: its tip fades in over
    // a few frames.
    const HWND engineWindow = hge.m_Engine->System_GetState(HGE_HWND);
    CHgeWindow* previous = hge.m_Buttons[CHgeData::ButtonLookPrevious];
    ASSERT_TRUE(previous->IsVisible());
    SendMessage(engineWindow, WM_MOUSEMOVE, 0, TableFixture::Over(previous));
    EXPECT_EQ(CHgeWindow::GetHoverWindow(), previous);
    for (int frame = 0; frame < 12; ++frame) {
        QThread::msleep(30);
        hge.m_Engine->System_Start();
    }

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::wstring frameFile =
        QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/table-frame-" + QByteArray::fromStdString(size) + ".png")
            .toStdWString();
    ASSERT_TRUE(hge.m_Engine->System_Snapshot(frameFile.c_str()));
    const QImage frame(QString::fromStdWString(frameFile));
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.width(), form.panelLeft->width());
    EXPECT_EQ(frame.height(), form.panelLeft->height());

    // A selected card stands 42 desktop units above its neighbours: its
    // white face shows where that of the card on its left does not.
    int raised = -1;
    for (int slot = 1; slot < 27 && raised < 0; ++slot) {
        if (data.m_Selected[0][slot] && !data.m_Selected[0][slot - 1])
            raised = slot;
    }
    ASSERT_GE(raised, 1);
    const CHgeWindow* card = hge.m_HandCards[0][raised];
    const CHgeWindow* neighbour = hge.m_HandCards[0][raised - 1];
    const int aboveRow = static_cast<int>(card->GetScreenY() + 30 * card->GetScale());
    EXPECT_TRUE(IsCardWhite(frame.pixel(static_cast<int>(card->GetScreenX() + 4), aboveRow)));
    EXPECT_FALSE(IsCardWhite(frame.pixel(static_cast<int>(neighbour->GetScreenX() + 4), aboveRow)));
    // The play row: usable play and pass buttons on one line.
    EXPECT_TRUE(hge.m_Buttons[CHgeData::ButtonOut]->IsEnabled());
    EXPECT_EQ(hge.m_Buttons[CHgeData::ButtonOut]->GetY(), hge.m_Buttons[CHgeData::ButtonCancel]->GetY());

    const QImage window = form.grab().toImage();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window.save(QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/table-window-") +
                            QString::fromStdString(size) + ".png"));

    // The engine widget takes the keys once clicked.
    QWidget* engineWidget = GetWindowWidget(engineWindow);
    ASSERT_NE(engineWidget, nullptr);
    EXPECT_TRUE(engineWidget->focusPolicy() & Qt::ClickFocus);
    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 5000);
}

}  // namespace

TEST(TableLook, MidHandAt1280x800)
{
    ShootTable(1280, 800);
}

TEST(TableLook, MidHandAt1920x1080)
{
    ShootTable(1920, 1080);
}

namespace {

struct Placed {
    std::string name;
    QRectF rect;
};

// What the card of a hand window covers: the picture is 300 of the
// window's 360 units, towards the middle when selected, away from it when
// not.
QRectF DrawnCard(const CHgeWindow* window, int seat, bool selected)
{
    const float cut = 60 * window->GetScale();
    QRectF rect(window->GetScreenX(), window->GetScreenY(), window->GetScreenWidth(), window->GetScreenHeight());
    const bool inner = seat == 0 || seat == 1 ? !selected : selected;  // the cut side: top (0, 2) or left (1, 3)
    if (seat == 0 || seat == 2)
        return inner ? rect.adjusted(0, cut, 0, 0) : rect.adjusted(0, 0, 0, -cut);
    return inner ? rect.adjusted(cut, 0, 0, 0) : rect.adjusted(0, 0, -cut, 0);
}

// No two of the visible table buttons, the name lines, the top-left
// information lines, the card-counter lines and the desktop message meet,
// and none of them lies over a card of a hand.
void ExpectNothingOverlaps(TFormMainFrame& form, const std::string& where)
{
    CHgeData& hge = *form.GetHgeData();
    const CClientData& data = *form.GetClientData();
    auto& table = dynamic_cast<CTableServices&>(*form.GetTable());
    // One frame: the text layer places the own line's buttons.
    hge.m_Engine->System_Start();

    std::vector<Placed> placed;
    for (const CHgeWindow* button : hge.m_Buttons) {
        if (button->IsVisible())
            placed.push_back({QString::fromStdWString(button->GetName()).toStdString(),
                              QRectF(button->GetScreenX(), button->GetScreenY(), button->GetScreenWidth(),
                                     button->GetScreenHeight())});
    }
    const auto names = table.NameLineRects();
    for (int seat = 0; seat < 4; ++seat) {
        if (names[seat].width > 0)
            placed.push_back({"name line " + std::to_string(seat),
                              QRectF(names[seat].x, names[seat].y, names[seat].width, names[seat].height)});
    }
    const auto information = table.InformationLineRects();
    for (size_t line = 0; line < information.size(); ++line) {
        const CTableTexts::TextRect& rect = information[line];
        placed.push_back({"information line " + std::to_string(line), QRectF(rect.x, rect.y, rect.width, rect.height)});
    }
    const auto counters = table.CardCounterLineRects();
    for (int seat = 0; seat < 4; ++seat) {
        const CTableTexts::TextRect& rect = counters[seat];
        if (rect.width > 0)
            placed.push_back(
                {"card-counter line " + std::to_string(seat), QRectF(rect.x, rect.y, rect.width, rect.height)});
    }
    const CHWATextBox* message = CHWATextBox::FromWindow(hge.m_BackgroundMessage);
    if (message && hge.m_BackgroundMessage->IsVisible() && !message->GetText().empty()) {
        const ScenePoint at = message->GetTextPos();
        const SceneSize size = message->GetTextSize();
        placed.push_back({"desktop message", QRectF(at.x, at.y, size.width, size.height)});
    }
    ASSERT_GE(placed.size(), 4u) << where;
    const QRectF root(0, 0, hge.m_Root->GetWidth(), hge.m_Root->GetHeight());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(root.contains(placed[i].rect)) << where << ": " << placed[i].name;
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].rect.intersects(placed[j].rect))
                << where << ": " << placed[i].name << " and " << placed[j].name;
    }
    for (int seat = 0; seat < 4; ++seat) {
        for (int slot = 0; slot < 27; ++slot) {
            const CHgeWindow* card = hge.m_HandCards[seat][slot];
            if (!card->IsVisible())
                continue;
            const QRectF drawn = DrawnCard(card, seat, data.m_Selected[seat][slot] != 0);
            for (const Placed& item : placed) {
                if (item.name != "desktop message") {
                    EXPECT_FALSE(drawn.intersects(item.rect))
                        << where << ": " << item.name << " over card " << slot << " of seat " << seat;
                }
            }
        }
    }
}

// A new player in the first hand of a placement match: "定级赛: 第 1 局" and
// "已得分: 0分[新兵]" in the top-left corner, no administrator's lines.
void SetPlacementMatch(CClientData& data, CPlayerList& players, CPlayer& shown)
{
    players.m_Self->m_Info.adminright = 0;
    players.m_Levels[0].title = "新兵";
    data.m_PlayType = 1;
    // A watched player's match is the one the watch brought, apart from the own.
    const bool watched = &shown != players.m_Self;
    CPlacementSettings& match = watched ? data.m_WatchedPlacement : data.m_Placement;
    if (watched)
        data.m_WatchedPlacementUid = shown.m_Uid;
    match.m_InitJf = 100;
    match.m_PlacementScores = {0, 300};
    match.m_PlacementDws = {0, 1};
    CGameData& own = shown.m_GameData;
    own.m_Items[CGameData::Dw] = 0;
    own.m_Items[CGameData::ChallengeSelf] = match.m_InitJf;
    own.m_Items[CGameData::ChallengeAdversary] = match.m_InitJf;
}

// Every card of a first deal in the hands: 27 each, the own face up.
void SetWholeHands(CClientData& data)
{
    SetMidHand(data);
    data.m_Selected = {};
    data.m_Played = {};
    for (int slot = 0; slot < 27; ++slot) {
        data.m_Hands[0][slot] = static_cast<uint8_t>(slot + 1);
        for (int seat = 1; seat < 4; ++seat)
            data.m_Hands[seat][slot] = 55;
    }
    SortCards(data.m_Hands[0].data(), CClientData::SEAT_CARDS, true);
    data.m_Selected[0][3] = 1;
}

}  // namespace

// The table at the main form's smallest size (its design size) and at
// larger ones, with and without the lobby column: in the lobby, during a
// whole hand at the own turn with both props offered, in a replay, while
// another player's whole hand is watched ("离开" shown), and in a placement
// match played or watched ("定级赛: 第 1 局", "已得分: 0分[新兵]"), the
// buttons, name lines, information lines, card-counter lines (the own one
// listing every card not in the own hand) and the welcome text never meet,
// and none lies over a hand.
TEST(TableLook, NothingOverlapsFromTheMinimumSizeUp)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrame form(LookOptions(1920, 1080));
    form.setWindowState(Qt::WindowNoState);
    form.show();
    KillTimer(form.GetHandle(), TIMER_TICK10);
    QApplication::processEvents();
    // The form goes no smaller than its design size.
    form.resize(640, 480);
    EXPECT_EQ(form.size(), QSize(TFormMainFrame::DesignClientWidth, TFormMainFrame::DesignClientHeight));

    CClientData& data = *form.GetClientData();
    CHgeData& hge = *form.GetHgeData();
    ITableServices& table = *form.GetTable();
    CPlayerList& players = *form.GetPlayerList();
    hge.SetDefaultDesktopBGMsg(L"欢迎来到本地游戏区", L"", L"楷体", 0, 0);
    struct State {
        const char* name;
        std::function<void()> set;
    };
    const State states[] = {
        {"the lobby", [&] { data.m_GameState = 0; }},
        {"a whole hand with both props", [&] {
             SetWholeHands(data);
             hge.m_ShowRedealButton = true;
             hge.m_ShowSwapCardButton = true;
         }},
        {"a replay", [&] {
             SetMidHand(data);
             data.m_ReplayFile = L"/tmp/x.qns";
         }},
        {"watching a whole hand", [&] {
             SetWholeHands(data);
             data.m_Selected = {};
             data.m_Online = true;
             players.m_TableIndex = 3;
             players.m_MasterUid = 4321;
         }},
        {"a placement match", [&] {
             SetWholeHands(data);
             SetPlacementMatch(data, players, *players.m_Self);
         }},
        {"watching a placement match", [&] {
             SetWholeHands(data);
             data.m_Selected = {};
             data.m_Online = true;
             players.m_MasterUid = 4321;
             CPlayer* watched = players.GetOrCreatePlayer(4321);
             watched->m_ShowName = L"新来的牌友";
             SetPlacementMatch(data, players, *watched);
         }},
    };
    const QSize sizes[] = {{TFormMainFrame::DesignClientWidth, TFormMainFrame::DesignClientHeight},
                           {1024, 768},
                           {1150, 760},
                           {1920, 1080}};
    for (const State& state : states) {
        data.ResetGame();
        data.m_ReplayFile.clear();
        data.m_Online = false;
        players.m_TableIndex = -1;
        players.m_MasterUid = 0;
        hge.m_ShowRedealButton = false;
        hge.m_ShowSwapCardButton = false;
        data.m_Placement = {};
        data.m_WatchedPlacement = {};
        SetTableTexts(data, players, table);
        players.m_Self->m_GameData.m_Items[CGameData::ChallengeSelf] = 0;
        players.m_Self->m_GameData.m_Items[CGameData::ChallengeAdversary] = 0;
        state.set();
        for (const QSize& size : sizes) {
            for (const bool column : {true, false}) {
                form.resize(size);
                table.ShowRightPanel(!column);
                table.ShowRightPanel(column);
                QApplication::processEvents();
                table.ResizeScene();
                table.UpdatePlayerInfo();
                const std::string where = std::string(state.name) + " at " + std::to_string(size.width()) + "x" +
                                          std::to_string(size.height()) +
                                          (column ? " with the lobby column" : " without");
                ExpectNothingOverlaps(form, where);
                CHgeWindow* leave = hge.m_Buttons[CHgeData::ButtonLeave];
                if (leave->IsVisible()) {
                    // Below the desktop too, the pointer finds it.
                    const int x = static_cast<int>(leave->GetScreenX() + leave->GetScreenWidth() / 2);
                    const int y = static_cast<int>(leave->GetScreenY() + leave->GetScreenHeight() / 2);
                    EXPECT_EQ(hge.m_Root->OnMouseMove(x, y), leave) << where;
                }
                if (column && size.width() != 1150) {
                    QString file = QString::fromStdString(where);
                    file.replace(QLatin1Char(' '), QLatin1Char('-'));
                    EXPECT_TRUE(form.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/table-") + file + ".png"));
                }
            }
        }
    }
    // A placement match that begins at a table laid out for the lobby: its
    // first frame already has the lines clear of the hands.
    data.ResetGame();
    SetTableTexts(data, players, table);
    players.m_Self->m_Info.adminright = 0;
    form.resize(1024, 768);
    table.ShowRightPanel(true);
    QApplication::processEvents();
    table.ResizeScene();
    SetWholeHands(data);
    SetPlacementMatch(data, players, *players.m_Self);
    table.UpdateButtons();
    ExpectNothingOverlaps(form, "a placement match begun at 1024x768 with the lobby column");

    form.resize(TFormMainFrame::DesignClientWidth, TFormMainFrame::DesignClientHeight);
    table.ShowRightPanel(true);
    QApplication::processEvents();
    table.ResizeScene();
    hge.m_Engine->System_Start();
    EXPECT_TRUE(form.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/table-window-smallest.png")));
    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 5000);
}
