// What the lobby says of a player at a table, end to end: bob (a lobby peer
// that plays its own turns) and cyd (a main window whose table records what
// it is told) play a hand at a room table, partners. ann's main window shows
// bob's status as the server holds it in her lobby list and player menu,
// and bob's rank reads the same in her lobby list, in the details she asks
// for and in cyd's partner panel. bob is at level 0 with a hand won: no
// rank, in all three.

#include "LobbyWindows.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CPlayerPopupMenu.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "server/account_store.h"
#include "table_peer.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"
#include "tests/client/support/CRecordingTableServices.h"

#include <QAction>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The lobby's status codes the server gives a person at a table.
constexpr int AtNoTable = 0;
constexpr int PlayingWithOthers = 14;

class LobbyStatusEndToEnd : public ::testing::Test {
protected:
    LobbyStatusEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return 1; });
        for (const char* name : {"ann", "bob", "cyd", "dan"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        {
            // dan leads the ranking; bob, at level 0 with a hand won, has no rank.
            CAccountStore accounts;
            std::string error;
            ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
            const std::vector<std::pair<const char*, std::vector<std::pair<const char*, int64_t>>>> seeds = {
                {"dan", {{"dw", 1}, {"jf", 50}, {"wi", 3}}}, {"bob", {{"dw", 0}, {"jf", 5}, {"wi", 1}}}};
            for (const auto& [name, items] : seeds) {
                const std::optional<AccountRecord> account = accounts.FindAccount(name);
                ASSERT_TRUE(account.has_value()) << name;
                for (const auto& [code, value] : items)
                    ASSERT_TRUE(accounts.SetGameData(account->uid, code, value));
            }
        }
        // The hand waits a minute at cyd's turn: it runs while the test looks.
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0", "--table-tick", "2",
                                    "--turn-time-first", "60", "--turn-time", "60"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        m_Ann = OpenLobbyWindow(m_Server, "ann");
        TFormMainFrameOptions options = LoginOptions(m_Server.WriteLoginFile("cyd", "pw-cyd"));
        options.makeTable = [this](TFormMainFrame&) {
            auto made = std::make_unique<CRecordingTableServices>();
            m_CydTable = made.get();
            return made;
        };
        m_Cyd = std::make_unique<TFormMainFrame>(std::move(options));
        m_Cyd->show();
        m_Bob = std::make_unique<CTablePeer>("bob", "pw-bob");
        m_Bob->Connect(m_Server.Ports().game);
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && IsLoggedIn(*m_Cyd) && m_Bob->LoggedIn(); }))
            << m_Server.ReadOutput();
    }

    void TearDown() override
    {
        CloseLobbyWindows({&m_Ann, &m_Cyd});
        m_Bob.reset();
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    static std::string SitCommand(int table, int seat)
    {
        return R"({"proto":"sitclk","id":)" + std::to_string(table) + R"(,"sit":)" + std::to_string(seat) + "}";
    }
    static void Picture(QWidget& widget, const char* name)
    {
        EXPECT_TRUE(widget.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/") + QString::fromUtf8(name)));
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Ann;
    std::unique_ptr<TFormMainFrame> m_Cyd;
    CRecordingTableServices* m_CydTable = nullptr;  // owned by m_Cyd
    std::unique_ptr<CTablePeer> m_Bob;
};

}  // namespace

TEST_F(LobbyStatusEndToEnd, APlayerAtATableShowsTheServersStatusAndOneRankEverywhere)
{
    const uint32_t bob = m_Bob->Uid();
    const CPlayerList& annPlayers = *m_Ann->GetPlayerList();
    const auto bobInLobby = [&] { return annPlayers.FindPlayer(bob); };
    ASSERT_TRUE(ProcessUntil([&] { return LobbyRowOf(*m_Ann, bob) >= 0 && bobInLobby(); }));
    EXPECT_EQ(bobInLobby()->m_Rank, 0);
    EXPECT_EQ(bobInLobby()->m_Status, AtNoTable);

    // bob at seat 0 of the first table, cyd his partner at seat 2; both ready.
    ASSERT_TRUE(m_Bob->SendJson(SitCommand(0, 0)));
    ASSERT_TRUE(ProcessUntil([&] { return m_Bob->Seat() == 0; })) << m_Server.ReadOutput();
    ASSERT_TRUE(m_Cyd->GetGameSocket()->SendJSON(0, SitCommand(0, 2) + "\n"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Cyd->GetPlayerList()->InTable(); })) << m_Server.ReadOutput();
    qnp::CGameClientStart start;
    start.uid = bob;
    ASSERT_TRUE(m_Bob->Send(start));
    start.uid = OwnUid(*m_Cyd);
    ASSERT_TRUE(m_Cyd->SendGameMsg(&start));
    ASSERT_TRUE(ProcessUntil([&] { return m_Bob->Deal().has_value(); })) << m_Server.ReadOutput();

    // ann's lobby: the status mark of bob's row and his menu's status line.
    EXPECT_TRUE(ProcessUntil([&] { return bobInLobby()->m_Status == PlayingWithOthers; })) << m_Server.ReadOutput();
    const int row = LobbyRowOf(*m_Ann, bob);
    QAbstractItemModel& list = *m_Ann->panelRight->listviewUser->model();
    EXPECT_FALSE(list.data(list.index(row, 0), Qt::DecorationRole).isNull());
    EXPECT_EQ(list.data(list.index(row, 4)).toString(), QStringLiteral(" "));
    RightClickRow(*m_Ann, row);
    auto* menu = m_Ann->panelRight->listviewUser->findChild<CPlayerPopupMenu*>(QStringLiteral("PopupMenuUserList"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(menu->miStatus->text(), QStringLiteral("正在桌上与他人对局"));
    Picture(*m_Ann, "i46-e2e-lobby-status.png");
    Picture(*menu, "i46-e2e-lobby-status-menu.png");
    menu->hide();

    // cyd's partner panel is given bob's rank: none.
    const auto partnerRank = [&] {
        for (const std::string& call : m_CydTable->CallsOf("ShowPartnerInfo"))
            if (call.find("\"username\":\"bob\"") != std::string::npos)
                return call.find("\"ranking\":0") != std::string::npos;
        return false;
    };
    EXPECT_TRUE(ProcessUntil(partnerRank)) << m_Server.ReadOutput();

    // bob's details as ann asks for them.
    QString details;
    ModalScript script({[&](QWidget& top) {
        auto* dialog = dynamic_cast<TFormWebDlg*>(&top);
        ASSERT_NE(dialog, nullptr);
        details = dialog->cwbMain->toPlainText();
        Picture(*dialog, "i46-e2e-details-rank.png");
        dialog->reject();
    }});
    ASSERT_TRUE(m_Ann->GetGameSocket()->SendJSON(
        0, R"({"proto":"req_user_details","destuid":)" + std::to_string(bob) + "}\n"));
    ASSERT_TRUE(ProcessUntil([&] { return script.Done() && !details.isEmpty(); })) << m_Server.ReadOutput();
    EXPECT_TRUE(details.contains(QStringLiteral("排名：无排名"))) << details.toStdString();

    // bob leaves the table: at no table again.
    ASSERT_TRUE(m_Bob->SendJson(R"({"proto":"leave_table"})"));
    EXPECT_TRUE(ProcessUntil([&] { return bobInLobby()->m_Status == AtNoTable; })) << m_Server.ReadOutput();
}
