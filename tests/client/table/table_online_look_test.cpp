// The table of a player logged in to tessoran-server: the real main window
// logs in from a login file against the server on free loopback ports; the
// online button row shows along the table's top edge, right to left.

#include "client/kavrel/TFormMainFrame.h"
#include "client/main/CClientData.h"
#include "client/main/ITableServices.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "scene/CHgeData.h"
#include "scene/CHgeWindow.h"
#include "tests/client/e2e/ServerProcess.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

TEST(TableOnlineLook, LoggedInTheOnlineButtonsLineUpAlongTheTop)
{
    EnsureApplication();
    TempHome home;
    CServerProcess server(home.root());
    ASSERT_TRUE(server.AddAccount("ann", "pw-ann"));
    ASSERT_TRUE(server.Start()) << server.Output();
    server.WriteGameAreas(server.Ports().game);
    const std::string loginFile = home.root() + "/ann.json";
    std::ofstream(loginFile) << R"({"username":"ann","password":"pw-ann","gamearea":"测试区"})";

    TFormMainFrameOptions options = LoginOptions(loginFile);
    TFormMainFrame form(std::move(options));
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 800);
    form.show();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(form); })) << server.Output();
    ProcessUntil([] { return false; }, 600);  // the welcome's half second
    CHgeData& hge = *form.GetHgeData();
    form.GetTable()->UpdateButtons();
    hge.m_Engine->System_Start();

    // Right to left from the table's right edge: the right panel's button,
    // full screen, a gap, then ranking and the prop market.
    const CHgeData::ButtonIndex row[] = {CHgeData::ButtonRightHide, CHgeData::ButtonWindowRestore,
                                         CHgeData::ButtonRanking, CHgeData::ButtonUseEnergy};
    float x = hge.m_Root->GetWidth();
    for (CHgeData::ButtonIndex index : row) {
        const CHgeWindow* button = hge.m_Buttons[index];
        SCOPED_TRACE(QString::fromStdWString(button->GetName()).toStdString());
        ASSERT_TRUE(button->IsVisible());
        x -= button->GetScreenWidth() + 4;
        if (index == CHgeData::ButtonRanking)
            x -= 4;
        EXPECT_EQ(button->GetX(), std::trunc(x));
        EXPECT_EQ(button->GetY(), 4);
    }
    EXPECT_TRUE(hge.m_Buttons[CHgeData::ButtonStart]->IsVisible());
    EXPECT_FALSE(hge.m_Buttons[CHgeData::ButtonLogin]->IsVisible()) << "never shown";

    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(TESSORAN_TEST_OUTPUT_DIR "/table-online-1280x800.png"));
    form.close();
    ProcessUntil([&] { return form.IsTornDown(); }, 10000);
}
