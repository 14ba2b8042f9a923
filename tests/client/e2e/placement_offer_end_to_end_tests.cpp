// A new player's start, end to end: the real main window (offscreen)
// logged in to tessoran-server, the templates of the build's program
// folder. The start offers the placement match; its page says what
// declining does, and does it: declined, nothing starts, and the next start
// offers the match again.

#include "LobbyWindows.h"
#include "ServerProcess.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/lobby/CWebView.h"
#include "client/main/CClientData.h"
#include "client/main/ITableServices.h"
#include "platform/core/messagebox.h"
#include "tests/client/kavrel/main_window_fixture.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class PlacementOfferEndToEnd : public ::testing::Test {
protected:
    PlacementOfferEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return IDOK; });
        // The placement page is read as it shows and declined by its link.
        m_DialogWatch.setInterval(20);
        QObject::connect(&m_DialogWatch, &QTimer::timeout, [this] {
            auto* page = dynamic_cast<TFormWebDlg*>(QApplication::activeModalWidget());
            if (!page || !page->isVisible() || page->Url.find(L"newbiedingjisai.html") == std::wstring::npos)
                return;
            m_Offers.push_back(page->cwbMain->toPlainText());
            bool cancel = false;
            page->cwbMainBeforeNavigate2(L"qnclose:cancel", cancel);
        });
        m_DialogWatch.start();
    }

    void TearDown() override
    {
        m_DialogWatch.stop();
        CloseLobbyWindows({&m_Ann});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Ann;
    QTimer m_DialogWatch;
    std::vector<QString> m_Offers;  // the placement pages' texts, as shown
};

}  // namespace

TEST_F(PlacementOfferEndToEnd, TheDeclinedOfferSaysAndDoesThatNothingStartsAndItReturnsAtTheNextStart)
{
    ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
    ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0"})) << m_Server.Output();
    m_Server.WriteGameAreas(m_Server.Ports().game);
    m_Ann = OpenLobbyWindow(m_Server, "ann");
    CClientData& data = *m_Ann->GetClientData();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && data.m_Placement.m_InitJf > 0; })) << m_Server.ReadOutput();

    for (size_t start = 1; start <= 2; ++start) {
        m_Ann->GetTable()->StartGame(0);
        ASSERT_TRUE(ProcessUntil([&] { return m_Offers.size() == start; })) << "offered at start " << start;
        ProcessUntil([] { return false; }, 1000);
        EXPECT_EQ(data.m_GameState, 0) << "declined, nothing started";
    }
    const QString& page = m_Offers.front();
    EXPECT_FALSE(page.contains(QStringLiteral("直接从最低等级开始游戏"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("不会开始任何对局"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("都会再次显示本页"))) << page.toStdString();
}
