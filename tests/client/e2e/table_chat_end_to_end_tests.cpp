// Table chat against tessoran-server with three main windows in one
// process: ann invites bob to play together with the player button, bob
// agrees in the invitation dialog, both sit at one table, and a line ann
// types on the table page reaches bob's table chat and not cy's. cy, an
// administrator, switches the client auto-start with its chat command. A
// beep costs ann energy until she has too little, and then says so. ann
// closing her window during their hand is asked whether to end bob's game.

#include "LobbyWindows.h"
#include "Administrator.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/ChatLine.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormInviteDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CGameData.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "platform/core/messagebox.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class TableChatEndToEnd : public ::testing::Test {
protected:
    TableChatEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([](const MessageBoxRequest&) { return 1; });
        for (const char* name : {"ann", "bob", "cyd"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        ASSERT_TRUE(MakeAdministrator(m_Server, "cyd"));
        ASSERT_TRUE(m_Server.Start({"--computer-delay", "0", "--computer-deal-delay", "0"})) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
        m_Ann = OpenLobbyWindow(m_Server, "ann");
        m_Bob = OpenLobbyWindow(m_Server, "bob");
        m_Cy = OpenLobbyWindow(m_Server, "cyd");
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Ann) && IsLoggedIn(*m_Bob) && IsLoggedIn(*m_Cy); }))
            << m_Server.ReadOutput();
    }

    void TearDown() override
    {
        CloseLobbyWindows({&m_Ann, &m_Bob, &m_Cy});
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    // Types text into the window's chat line and presses Enter.
    static void Say(TFormMainFrame& window, const QString& text)
    {
        QComboBox& line = *window.panelRight->comboboxChat;
        line.setEditText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(line.lineEdit(), &enter);
    }

    static bool Shows(const QTextEdit* box, const QString& text) { return box->toPlainText().contains(text); }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Ann;
    std::unique_ptr<TFormMainFrame> m_Bob;
    std::unique_ptr<TFormMainFrame> m_Cy;
};

}  // namespace

TEST_F(TableChatEndToEnd, AnInvitedPairsTableLineReachesOnlyThem)
{
    ASSERT_TRUE(InviteTogether(*m_Ann, *m_Bob)) << m_Server.ReadOutput();
    EXPECT_EQ(m_Ann->GetPlayerList()->m_TableIndex, m_Bob->GetPlayerList()->m_TableIndex);
    EXPECT_FALSE(m_Cy->GetPlayerList()->InTable());
    for (TFormMainFrame* seated : {m_Ann.get(), m_Bob.get()}) {
        CRightPanel& panel = *seated->panelRight;
        ASSERT_TRUE(ProcessUntil([&] { return panel.pagectrlMain->currentWidget() == panel.tabsheetTable; }));
        EXPECT_FALSE(panel.reChatTable->isHidden());
        EXPECT_TRUE(panel.reChatLobby->isHidden());
    }

    Say(*m_Ann, QStringLiteral("我们一桌了"));
    EXPECT_EQ(m_Ann->panelRight->comboboxChat->itemText(0), QStringLiteral("我们一桌了"));
    // A lobby line after it: once cy has that, cy would have had the table line.
    ASSERT_TRUE(m_Ann->GetGameSocket()->SendProtocol(MakeChatLine(ChatChannel::Lobby, OwnUid(*m_Ann), 0, L"大厅")));
    EXPECT_TRUE(ProcessUntil([&] { return Shows(m_Bob->panelRight->reChatTable, QStringLiteral("[ann]: 我们一桌了")); }))
        << m_Bob->panelRight->reChatTable->toPlainText().toStdString();
    EXPECT_TRUE(ProcessUntil([&] { return Shows(m_Ann->panelRight->reChatTable, QStringLiteral("[ann]: 我们一桌了")); }));
    ASSERT_TRUE(ProcessUntil([&] { return Shows(m_Cy->panelRight->reChatLobby, QStringLiteral("[ann]: 大厅")); }));
    EXPECT_FALSE(Shows(m_Cy->panelRight->reChatTable, QStringLiteral("我们一桌了")));
    EXPECT_FALSE(Shows(m_Cy->panelRight->reChatLobby, QStringLiteral("我们一桌了")));
    EXPECT_FALSE(Shows(m_Bob->panelRight->reChatLobby, QStringLiteral("我们一桌了")));

    // The administrator's command is run by cy's own client: nothing is sent.
    Say(*m_Cy, QStringLiteral("/clientautostart"));
    EXPECT_TRUE(m_Cy->GetClientData()->m_AutoStart);
    EXPECT_TRUE(Shows(m_Cy->panelRight->reChatLobby, QStringLiteral("客户端自动开始：打开")));
    // bob typing the same sends it as a line: he is no administrator.
    Say(*m_Bob, QStringLiteral("/clientautostart"));
    EXPECT_FALSE(m_Bob->GetClientData()->m_AutoStart);
    EXPECT_TRUE(ProcessUntil(
        [&] { return Shows(m_Ann->panelRight->reChatTable, QStringLiteral("[bob]: /clientautostart")); }));
}

TEST_F(TableChatEndToEnd, ABeepCostsTheCallerTenEnergyAndIsRefusedBelowThat)
{
    {
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
        ASSERT_TRUE(accounts.SetGameData(OwnUid(*m_Ann), "en", 15));
    }
    const uint32_t cy = OwnUid(*m_Cy);
    qnp::CBeepMsg beep;
    beep.scope = 3;
    beep.uid = cy;
    ASSERT_TRUE(m_Ann->GetGameSocket()->SendProtocol(beep));
    const CGameData& annData = m_Ann->GetPlayerList()->m_Self->m_GameData;
    EXPECT_TRUE(ProcessUntil([&] { return Shows(m_Cy->panelRight->reChatLobby, QStringLiteral("[ann]要找[cyd].")); }));
    EXPECT_TRUE(ProcessUntil([&] { return annData.m_Items[CGameData::Energy] == 5; }));

    ASSERT_TRUE(m_Ann->GetGameSocket()->SendProtocol(beep));
    EXPECT_TRUE(ProcessUntil(
        [&] { return Shows(m_Ann->panelRight->reChatLobby, QStringLiteral("内力不足，无法呼叫玩家。")); }));
    EXPECT_EQ(m_Cy->panelRight->reChatLobby->toPlainText().count(QStringLiteral("要找")), 1);
    EXPECT_EQ(annData.m_Items[CGameData::Energy], 5);
}

TEST_F(TableChatEndToEnd, LeavingAnInvitedTablesHandIsAskedAsTheEndOfThePartnersGame)
{
    ASSERT_TRUE(InviteTogether(*m_Ann, *m_Bob)) << m_Server.ReadOutput();
    // Both are ready: the hand runs (neither window plays its turns).
    for (TFormMainFrame* seated : {m_Ann.get(), m_Bob.get()}) {
        qnp::CGameClientStart start;
        start.uid = OwnUid(*seated);
        ASSERT_TRUE(seated->SendGameMsg(&start));
    }
    ASSERT_TRUE(ProcessUntil([&] {
        return m_Ann->GetClientData()->m_GameState != 0 && m_Bob->GetClientData()->m_GameState != 0;
    })) << m_Server.ReadOutput();

    // ann closes her window: the server's question says what it means for
    // bob, Yes quits, and bob's table tells him his game is over.
    std::vector<MessageBoxRequest> boxes;
    SetMessageBoxAutoAnswer([&](const MessageBoxRequest& request) {
        boxes.push_back(request);
        return (request.m_Style & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
    });
    m_Ann->close();
    ASSERT_TRUE(ProcessUntil([&] { return m_Ann->IsTornDown(); })) << m_Server.ReadOutput();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().m_Caption, L"退出游戏");
    EXPECT_EQ(boxes.front().m_Text, L"牌局正在进行，您退出后本局结束，同桌的玩家也无法继续游戏，确定退出吗？");
    const auto told = [&] {
        return std::any_of(boxes.begin(), boxes.end(), [](const MessageBoxRequest& box) {
            return box.m_Text == L"其他玩家已离开桌子，无法继续游戏！";
        });
    };
    EXPECT_TRUE(ProcessUntil([&] { return told() && !m_Bob->GetPlayerList()->InTable(); })) << m_Server.ReadOutput();
}
