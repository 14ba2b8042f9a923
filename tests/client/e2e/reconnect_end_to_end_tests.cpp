// Logging in again after the server restarted, end to end: real main windows
// (offscreen) against tessoran-server. A seated player and her watcher come
// back to the lobby as a fresh login shows it, the table tab gone. A single
// game lost to the restart is told in a box that waits for its button; when
// a second login of the account replaces the first at once, only the window
// that stays shows it.

#include "LobbyWindows.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormLoginDlg.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_style.h"
#include "server/account_store.h"
#include "server/running_single_games.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const QString LostToRestart = QStringLiteral("服务器重新启动，您上次的单机游戏未能继续，该局已经结束，成绩没有变化。");

// The right side as the player sees it.
struct RightSide {
    bool tableTab = false;
    bool roomPageActive = false;
    bool lobbyChat = false;
    bool tableChat = false;
    bool operator==(const RightSide&) const = default;
};

RightSide RightSideOf(TFormMainFrame& window)
{
    const CRightPanel& panel = *window.panelRight;
    return {panel.pagectrlMain->isTabVisible(panel.pagectrlMain->indexOf(panel.tabsheetTable)),
            panel.pagectrlMain->currentWidget() == panel.tabsheetRoom, !panel.reChatLobby->isHidden(),
            !panel.reChatTable->isHidden()};
}

class ReconnectEndToEnd : public ::testing::Test {
protected:
    ReconnectEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        for (const char* name : {"ann", "bob"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
    }

    void TearDown() override
    {
        CloseLobbyWindows({&m_Ann, &m_Bob, &m_AnnAgain});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    bool StartServer(ServerPorts ports = {})
    {
        if (!m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0"}, ports))
            return false;
        m_Server.WriteGameAreas(m_Server.Ports().game);
        return true;
    }

    uint32_t UidOf(const std::string& name)
    {
        CAccountStore accounts;
        std::string error;
        if (!accounts.Open(m_Server.DataFolder() + "/accounts.sqlite", error))
            return 0;
        const std::optional<AccountRecord> account = accounts.FindAccount(name);
        return account ? account->uid : 0;
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Ann;
    std::unique_ptr<TFormMainFrame> m_Bob;
    std::unique_ptr<TFormMainFrame> m_AnnAgain;
};

}  // namespace

TEST_F(ReconnectEndToEnd, ASeatedPlayerAndHerWatcherComeBackToTheLobbyAFreshLoginShows)
{
    SetMessageBoxAutoAnswer([](const MessageBoxRequest& request) {
        return (request.m_Style & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
    });
    ASSERT_TRUE(StartServer()) << m_Server.Output();
    m_Ann = OpenLobbyWindow(m_Server, "ann");
    m_Bob = OpenLobbyWindow(m_Server, "bob");
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && IsLoggedIn(*m_Bob); })) << m_Server.ReadOutput();
    const RightSide fresh = RightSideOf(*m_Bob);
    EXPECT_EQ(fresh, (RightSide{false, true, true, false}));

    // ann sits at a table of the room; bob watches her with the lobby's button.
    ASSERT_TRUE(m_Ann->GetGameSocket()->SendJSON(0, R"({"proto":"sitclk","id":1,"sit":0})"
                                                    "\n"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Ann->GetPlayerList()->InTable(); })) << m_Server.ReadOutput();
    ASSERT_TRUE(ProcessUntil([&] { return LobbyRowOf(*m_Bob, OwnUid(*m_Ann)) >= 0; }));
    m_Bob->panelRight->listviewUser->selectRow(LobbyRowOf(*m_Bob, OwnUid(*m_Ann)));
    ASSERT_TRUE(m_Bob->panelRight->sbLook->isEnabled());
    m_Bob->panelRight->sbLook->click();
    ASSERT_TRUE(ProcessUntil([&] { return m_Bob->GetPlayerList()->InTable(); })) << m_Server.ReadOutput();
    const RightSide atTable{true, false, false, true};
    EXPECT_EQ(RightSideOf(*m_Ann), atTable);
    EXPECT_EQ(RightSideOf(*m_Bob), atTable);

    // The server restarts, remembering no table: both log in again by
    // themselves and see the lobby as at their first login.
    const ServerPorts ports = m_Server.Ports();
    m_Server.Stop();
    ASSERT_TRUE(ProcessUntil([&] { return !IsLoggedIn(*m_Ann) && !IsLoggedIn(*m_Bob); }));
    ASSERT_TRUE(StartServer(ports)) << m_Server.Output();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && IsLoggedIn(*m_Bob); }, 30000))
        << m_Server.ReadOutput();
    ProcessUntil([] { return false; }, 500);
    for (TFormMainFrame* window : {m_Ann.get(), m_Bob.get()}) {
        EXPECT_FALSE(window->GetPlayerList()->InTable());
        EXPECT_EQ(RightSideOf(*window), fresh);
        EXPECT_EQ(window->panelRight->listviewTableUser->model()->rowCount(), 0);
    }
    EXPECT_TRUE(m_Bob->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/reconnected-watcher-lobby.png")));
    EXPECT_TRUE(m_Ann->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/reconnected-player-lobby.png")));
}

TEST_F(ReconnectEndToEnd, ALostSingleGameIsToldOnlyInTheWindowThatStaysAndWaitsForItsButton)
{
    // ann's single game was running when the server stopped.
    {
        CRunningSingleGames running;
        std::string error;
        ASSERT_TRUE(running.Open(m_Server.DataFolder() + "/accounts.sqlite", error)) << error;
        running.Mark(UidOf("ann"));
    }
    ASSERT_TRUE(StartServer()) << m_Server.Output();

    // Real boxes, watched from a timer, since they run nested loops: the lost
    // hand's box in each window; the replaced window's box about the other
    // login is confirmed and its login dialog cancelled.
    const auto lostBoxOf = [](TFormMainFrame* window) -> QMessageBox* {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == LostToRestart && box->parentWidget() == window)
                return box;
        }
        return nullptr;
    };
    bool firstShown = false;    // in the window that logged in first
    int firstLeftOpenTicks = 0; // ticks it stayed open once the second had it
    bool secondShown = false;
    bool pressed = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        firstShown = firstShown || lostBoxOf(m_Ann.get());
        QMessageBox* second = m_AnnAgain ? lostBoxOf(m_AnnAgain.get()) : nullptr;
        secondShown = secondShown || second;
        if (second && lostBoxOf(m_Ann.get()))
            ++firstLeftOpenTicks;
        // The second login, at once, while the first window's box is open.
        if (firstShown && !m_AnnAgain)
            m_AnnAgain = OpenLobbyWindow(m_Server, "ann");
        // Read, once the first window's box is gone (or has stayed too long).
        if (second && !pressed && (!lostBoxOf(m_Ann.get()) || firstLeftOpenTicks > 400)) {
            pressed = true;
            second->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/lost-hand-box.png"));
            second->button(QMessageBox::Ok)->click();
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* other = qobject_cast<QMessageBox*>(modal); other && other->text() != LostToRestart)
            other->button(QMessageBox::Ok)->click();
        if (auto* login = dynamic_cast<TFormLoginDlg*>(modal))
            login->reject();
    });
    watch.start();
    m_Ann = OpenLobbyWindow(m_Server, "ann");
    ASSERT_TRUE(ProcessUntil([&] { return pressed; }, 30000)) << m_Server.ReadOutput();
    EXPECT_TRUE(firstShown);
    EXPECT_TRUE(secondShown);
    EXPECT_LT(firstLeftOpenTicks, 400) << "the replaced window still shows the box";
    // The button, not a time-out, answered it: the server tells it no more.
    EXPECT_TRUE(ProcessUntil([&] {
        return m_Server.ReadOutput().find("pop-up 2 of " + std::to_string(OwnUid(*m_AnnAgain)) +
                                          " answered with 1") != std::string::npos;
    }));
    watch.stop();
}
