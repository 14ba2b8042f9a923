// The table as the program shows it: the real main window (as kavrel builds
// it) under the offscreen platform, a hand in the middle of play set by the
// test, one tip hovered through the engine window's own procedure; the
// engine's frame and the whole window saved at two window sizes.

#include "table_fixture.h"
#include "table_texts_state.h"

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/MainWindowTimers.h"
#include "tests/util/temp_home.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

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

void ShootTable(int width, int height)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrameOptions options;
    options.programFolder = BuiltProgramFolder();
    options.workArea = [width, height] { return PlacementRect{0, 0, width, height}; };
    options.startFramePump = false;
    TFormMainFrame form(options);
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
