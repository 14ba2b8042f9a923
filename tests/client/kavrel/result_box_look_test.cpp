// The result box as the program shows it after a hand: the real main window
// offline, a hand result handed to its packet switch as the local rules
// engine would, the box faded in over a second of frames, the engine's frame
// saved: once after a won za hand, once after a lost challenge.

#include "main_window_fixture.h"

#include "client/main/CClientData.h"
#include "client/main/ITableServices.h"
#include "client/main/MainWindowTimers.h"
#include "qnp/messages_game.h"
#include "qnp/streams.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Package(const qnp::IProtocol& message)
{
    std::vector<uint8_t> buffer(1 << 12);
    qnp::bostream out(buffer.data(), buffer.size());
    out << message.id();
    message.write(out);
    buffer.resize(static_cast<size_t>(out.tell()));
    return buffer;
}

// Dark text inside the box: pixels far darker than the box's light face.
int DarkPixels(const QImage& frame, const QRect& area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = frame.pixel(x, y);
            if (qRed(pixel) < 90 && qGreen(pixel) < 90 && qBlue(pixel) < 90)
                ++dark;
        }
    }
    return dark;
}

void ShootResult(const qnp::CGameKavrelResult& result, const char* file)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    TFormMainFrame form(options);
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 800);
    form.show();
    KillTimer(form.GetHandle(), TIMER_TICK10);
    QApplication::processEvents();
    form.GetTable()->ResizeScene();

    CHgeData& hge = *form.GetHgeData();
    const std::vector<uint8_t> bytes = Package(result);
    form.GetPacketSwitch().HandlePacket(nullptr, bytes.data(), bytes.size());
    ASSERT_TRUE(hge.m_ResultBox->IsVisible());
    for (int frame = 0; frame < 45; ++frame) {
        QThread::msleep(30);
        hge.m_Engine->System_Start();
    }

    const std::wstring path = QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR "/").toStdWString() +
                              QString::fromUtf8(file).toStdWString();
    ASSERT_TRUE(hge.m_Engine->System_Snapshot(path.c_str()));
    const QImage frame(QString::fromStdWString(path));
    ASSERT_FALSE(frame.isNull());
    const CHgeWindow& box = *hge.m_ResultBox;
    const QRect area = QRect(int(box.GetScreenX()), int(box.GetScreenY()), int(box.GetScreenWidth()),
                             int(box.GetScreenHeight()))
                           .intersected(frame.rect());
    ASSERT_FALSE(area.isEmpty());
    // The title and the verdict are written in black: plenty of dark pixels.
    EXPECT_GT(DarkPixels(frame, area), 300) << file;
    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 10000);
}

}  // namespace

TEST(ResultBoxLook, AWonZaHand)
{
    qnp::CGameKavrelResult result;
    result.resultKind = 2;
    result.won = 1;
    result.scoreChange = 5;
    result.extra = 517;
    result.info = {1280, 3, 0, 0};
    result.seatValue = {1290, 3, 0, 0};
    ShootResult(result, "result-box-won-za.png");
}

TEST(ResultBoxLook, ALostChallenge)
{
    qnp::CGameKavrelResult result;
    result.resultKind = 1;
    result.won = 0;
    result.challenge = 0x0100;
    result.scoreChange = 4;
    result.info = {1500, 3, 2, 1};
    result.seatValue = {1496, 3, 0, 0};
    ShootResult(result, "result-box-lost-challenge.png");
}
