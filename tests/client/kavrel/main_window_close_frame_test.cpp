// The wait notice's cancel closes the main window: hidden while the window
// waits for a reconnection it posts WM_CLOSE_FRAME, and the window closes
// through its close query with the teardown from the top-level loop; hidden
// otherwise it leaves the window open.

#include "main_window_fixture.h"

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/TFormWaitConnectDlg.h"

#include <QPushButton>

#include <gtest/gtest.h>

TEST(MainWindowCloseFrame, TheWaitNoticesCancelClosesTheWindowOnlyWhileItWaits)
{
    EnsureApplication();
    TempHome home;
    TFormMainFrameOptions options = OfflineOptions();
    options.startFramePump = false;
    TFormMainFrame form(options);
    form.show();
    ASSERT_TRUE(ProcessUntil([&] { return form.GetClientData()->m_Tick10 >= 2; }));
    auto& lobby = dynamic_cast<CLobbyServices&>(*form.GetLobby());
    TFormWaitConnectDlg& notice = *lobby.GetWaitConnectDlg();

    lobby.SetWaitConnectTag(0);
    lobby.ShowWaitConnectDlg();
    notice.btCancel->click();
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    EXPECT_FALSE(form.IsClosing());
    EXPECT_TRUE(form.isVisible());

    lobby.SetWaitConnectTag(1);
    lobby.ShowWaitConnectDlg();
    notice.btCancel->click();
    EXPECT_FALSE(form.IsClosing());  // posted, not yet handled
    ASSERT_TRUE(ProcessUntil([&] { return form.IsTornDown(); }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.GetClientData(), nullptr);
}
