// What the lobby shows around a login, end to end: the real main window
// (offscreen) logged in to tessoran-server. A player without props sees no
// prop counts, and nobody a world record of nothing (a best record of the
// first level without points, as earlier servers kept it); a player who
// drops out of a running hand and comes back within the hold, or logs in
// again over its open connection, is not shown leaving and coming; rooms
// and tables read from 1 on every caption.

#include "LobbyWindows.h"
#include "RoomListing.h"
#include "ServerProcess.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormRoomDlg.h"
#include "client/main/CClientData.h"
#include "platform/core/messagebox.h"
#include "qnp/messages_game.h"
#include "server/account_store.h"
#include "server/player_values.h"
#include "table_peer.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace {

class LobbyGreetingEndToEnd : public ::testing::Test {
protected:
    LobbyGreetingEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return IDOK; });
        for (const char* name : {"ann", "bob"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
    }

    void TearDown() override
    {
        CloseLobbyWindows({&m_Ann});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    void StartServer(const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(m_Server.Start(extra)) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    // ann's window, logged in, its greeting through (the placement offer,
    // which a player without a level gets last but for the prop counts).
    void OpenAnn()
    {
        m_Ann = OpenLobbyWindow(m_Server, "ann");
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && m_Ann->GetClientData()->m_Placement.m_InitJf > 0; }))
            << m_Server.ReadOutput();
    }

    std::unique_ptr<CTablePeer> JoinPeer(const std::string& name)
    {
        auto peer = std::make_unique<CTablePeer>(name, "pw-" + name);
        peer->Connect(m_Server.Ports().game);
        EXPECT_TRUE(ProcessUntil([&] { return peer->LoggedIn(); })) << m_Server.ReadOutput();
        return peer;
    }

    QString AnnsChat() const { return m_Ann->panelRight->reChatLobby->toPlainText(); }

    // Lets the news of the last moments reach ann's window.
    static void Settle() { ProcessUntil([] { return false; }, 1500); }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Ann;
};

}  // namespace

TEST_F(LobbyGreetingEndToEnd, ALoginShowsNoPropCountsWithoutPropsAndNoWorldRecordOfNothing)
{
    // bob's best record as an earlier server kept it after a lost first hand.
    {
        const std::string path = m_Server.DataFolder() + "/accounts.sqlite";
        std::string error;
        CAccountStore accounts;
        CPlayerValues values;
        ASSERT_TRUE(accounts.Open(path, error) && values.Open(path, error)) << error;
        const std::optional<AccountRecord> bob = accounts.FindAccount("bob");
        ASSERT_TRUE(bob);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string insert = "INSERT INTO best_records(uid, dw, jf, recordtime) VALUES(" +
                                   std::to_string(bob->uid) + ", 0, 0, '2026-12-01 10:00:00')";
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    StartServer();
    OpenAnn();
    Settle();
    EXPECT_FALSE(AnnsChat().contains(QStringLiteral("道具剩余次数"))) << AnnsChat().toStdString();
    EXPECT_FALSE(AnnsChat().contains(QStringLiteral("世界纪录"))) << AnnsChat().toStdString();
    EXPECT_EQ(m_Ann->GetClientData()->m_WorldRecord.m_Uid, 0u);
}

TEST_F(LobbyGreetingEndToEnd, APlayerBackWithinTheHoldOrOverItsOpenConnectionIsNotShownLeavingAndComing)
{
    StartServer({"--computer-delay", "5", "--computer-deal-delay", "0"});
    OpenAnn();
    auto bob = JoinPeer("bob");
    ASSERT_TRUE(ProcessUntil([&] { return AnnsChat().contains(QStringLiteral("[bob]来了.")); }));
    // bob sits alone at a table; its hand runs with computers, slowly.
    ASSERT_TRUE(bob->SendJson(R"({"proto":"sitclk","id":0,"sit":0})"));
    ASSERT_TRUE(ProcessUntil([&] { return bob->Seat() == 0; })) << m_Server.ReadOutput();
    qnp::CGameClientStart start;
    start.uid = bob->Uid();
    ASSERT_TRUE(bob->Send(start));
    ASSERT_TRUE(ProcessUntil([&] { return bob->Deal().has_value(); })) << m_Server.ReadOutput();

    const struct {
        const char* name;
        bool closeFirst;
    } cases[] = {
        {"dropped, then back", true},
        {"back over its open connection", false},
    };
    for (const auto& c : cases) {
        if (c.closeFirst) {
            bob->Close();
            Settle();
        }
        auto again = JoinPeer("bob");
        bob = std::move(again);
        Settle();
        EXPECT_FALSE(AnnsChat().contains(QStringLiteral("[bob]离开了."))) << c.name;
        EXPECT_EQ(AnnsChat().count(QStringLiteral("[bob]来了.")), 1) << c.name;
        EXPECT_GE(LobbyRowOf(*m_Ann, bob->Uid()), 0) << c.name;
    }
}

TEST_F(LobbyGreetingEndToEnd, RoomAndTableCaptionsReadFromOneAsTheRoomTabBegins)
{
    StartServer();
    OpenAnn();
    QTabWidget& tabs = *m_Ann->panelRight->pagectrlMain;
    const int roomTab = tabs.indexOf(m_Ann->panelRight->tabsheetRoom);
    EXPECT_EQ(tabs.tabText(roomTab), QStringLiteral(" 房间 1 "));

    std::wstring firstTableText;
    {
        ModalScript script({[&](QWidget& top) {
            if (auto* room = dynamic_cast<TFormRoomDlg*>(&top); room && !room->m_Tables.empty())
                firstTableText = room->m_Tables.front().m_Text;
            if (auto* dialog = qobject_cast<QDialog*>(&top))
                dialog->reject();
        }});
        ASSERT_TRUE(m_Ann->GetGameSocket()->SendJSON(0, R"({"proto":"roomopt","opt":"open"})"
                                                        "\n"));
        ASSERT_TRUE(ProcessUntil([&] { return script.Done(); })) << m_Server.ReadOutput();
    }
    EXPECT_EQ(firstTableText, L"1");

    ASSERT_TRUE(m_Ann->GetGameSocket()->SendJSON(0, R"({"proto":"sitclk","id":0,"sit":0})"
                                                    "\n"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Ann->GetPlayerList()->InTable(); })) << m_Server.ReadOutput();
    EXPECT_EQ(tabs.tabText(roomTab).trimmed(), QStringLiteral("房间 1"));
    EXPECT_EQ(tabs.tabText(tabs.indexOf(m_Ann->panelRight->tabsheetTable)).trimmed(), QStringLiteral("牌桌 1"));
}
