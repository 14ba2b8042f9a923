// Lobby life against tessoran-server: Kavrel's main window logged in, other
// players as lobby peers. The list follows arrivals and departures with the
// server's level titles; chat lines (with a forged sender) show under the
// sender's real name; a beep; the login notice answered; the password
// change. A picture of the lobby with players and chat is written.

#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "lobby_peer.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

// Message boxes answered at once; the login notice with IDYES (6) so the
// answer is told from a plain OK.
struct AnsweredBoxes {
    AnsweredBoxes()
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            texts.push_back(request.m_Text);
            return request.m_Caption == L"系统公告" ? 6 : 1;
        });
    }
    ~AnsweredBoxes() { SetMessageBoxAutoAnswer({}); }
    bool Has(const std::wstring& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    std::vector<std::wstring> texts;
};

class LobbyEndToEnd : public ::testing::Test {
protected:
    LobbyEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        for (const char* name : {"ann", "bob", "cyd"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
    }

    void StartServer(const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(m_Server.Start(extra)) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    // The main window logged in as ann from a login file.
    std::unique_ptr<TFormMainFrame> OpenAnn(bool framePump)
    {
        const std::string path = m_Server.WriteLoginFile("ann", "pw-ann");
        TFormMainFrameOptions options = OfflineOptions();
        options.startFramePump = framePump;
        options.startupLogin = true;
        options.arguments.push_back(QString::fromStdString(path).toStdWString());
        auto window = std::make_unique<TFormMainFrame>(std::move(options));
        window->resize(1100, 720);
        window->show();
        return window;
    }

    std::unique_ptr<CLobbyPeer> JoinPeer(const std::string& name)
    {
        auto peer = std::make_unique<CLobbyPeer>(name, "pw-" + name);
        peer->Connect(m_Server.Ports().game);
        return peer;
    }

    static bool InOrder(TFormMainFrame& window, uint32_t uid)
    {
        const std::vector<uint32_t>& order = window.GetPlayerList()->m_Order;
        return std::find(order.begin(), order.end(), uid) != order.end();
    }
    static bool ChatHas(TFormMainFrame& window, const QString& text)
    {
        return window.panelRight->reChatLobby->toPlainText().contains(text);
    }

    TempHome m_Home;
    CServerProcess m_Server;
    AnsweredBoxes m_Boxes;
};

}  // namespace

TEST_F(LobbyEndToEnd, PlayersChatBeepsAndTheLoginNoticeReachTheLobby)
{
    StartServer({"--login-notice", "今晚八点维护", "--fly-message", "系统消息：欢迎来到测试区"});
    auto window = OpenAnn(true);
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.ReadOutput();
    const uint32_t ann = window->GetPlayerList()->m_Self->m_Uid;

    auto bob = JoinPeer("bob");
    auto cy = JoinPeer("cyd");
    ASSERT_TRUE(ProcessUntil([&] { return bob->LoggedIn() && cy->LoggedIn(); })) << m_Server.ReadOutput();
    ASSERT_TRUE(ProcessUntil([&] { return InOrder(*window, bob->Uid()) && InOrder(*window, cy->Uid()); }));

    // Every row shows a player with the server's level title.
    CUserListModel& list = *window->panelRight->listviewUserModel;
    ASSERT_TRUE(ProcessUntil([&] { return list.rowCount() == 3; }));
    QStringList names;
    for (int row = 0; row < 3; ++row) {
        names << list.data(list.index(row, 1), Qt::DisplayRole).toString();
        EXPECT_EQ(list.data(list.index(row, 2), Qt::DisplayRole).toString(), QStringLiteral("新兵")) << row;
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"ann", "bob", "cyd"}));

    // The login notice was answered with the pressed button, and the fly
    // message came as a system line.
    EXPECT_TRUE(m_Boxes.Has(L"今晚八点维护"));
    const std::string answered = "pop-up 1 of " + std::to_string(ann) + " answered with 6";
    EXPECT_TRUE(ProcessUntil([&] { return m_Server.ReadOutput().find(answered) != std::string::npos; }))
        << m_Server.ReadOutput();
    EXPECT_TRUE(ProcessUntil([&] { return ChatHas(*window, QStringLiteral("系统消息：欢迎来到测试区")); }));

    // A public and a private line whose sender bob forged as cy.
    qnp::CChatMsg line;
    line.channel = 0;
    line.scope = 3;
    line.fromUid = cy->Uid();
    line.fromName = "cyd";
    line.text = "大家好";
    ASSERT_TRUE(bob->Send(line));
    line.toUid = ann;
    line.toName = "ann";
    line.scope = 0;
    line.text = "悄悄话";
    ASSERT_TRUE(bob->Send(line));
    EXPECT_TRUE(ProcessUntil([&] { return ChatHas(*window, QStringLiteral("[bob]: 大家好")); }))
        << window->panelRight->reChatLobby->toPlainText().toStdString();
    EXPECT_TRUE(ProcessUntil([&] { return ChatHas(*window, QStringLiteral("[bob]私聊[ann]: 悄悄话")); }))
        << window->panelRight->reChatLobby->toPlainText().toStdString();
    EXPECT_FALSE(ChatHas(*window, QStringLiteral("[cyd]: 大家好")));

    // cy calls ann, paying the call's energy.
    {
        CAccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.Open(m_Home.root() + "/server/accounts.sqlite", error)) << error;
        ASSERT_TRUE(accounts.SetGameData(cy->Uid(), "en", 100));
    }
    qnp::CBeepMsg beep;
    beep.scope = 3;
    beep.uid = ann;
    ASSERT_TRUE(cy->Send(beep));
    EXPECT_TRUE(ProcessUntil([&] { return ChatHas(*window, QStringLiteral("[cyd]要找[ann].")); }));

    // The lobby as ann sees it, with players and chat.
    ProcessUntil([] { return false; }, 500);
    EXPECT_TRUE(window->grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/lobby-players-chat.png")));

    // cy leaves: the list drops the leaver.
    const uint32_t cyUid = cy->Uid();
    cy.reset();
    EXPECT_TRUE(ProcessUntil([&] { return !InOrder(*window, cyUid); }));
    EXPECT_TRUE(ProcessUntil([&] { return list.rowCount() == 2; }));
    EXPECT_TRUE(ChatHas(*window, QStringLiteral("[cyd]离开了.")));
}

TEST_F(LobbyEndToEnd, APasswordChangeIsConfirmedAndTheNewPasswordLogsIn)
{
    StartServer();
    auto window = OpenAnn(false);
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.ReadOutput();
    CClientData& data = *window->GetClientData();

    auto change = [&](const std::string& oldPassword, const std::string& newPassword) {
        qnp::CReqChangePwd request;
        request.oldPassword = oldPassword;
        request.newPassword = newPassword;
        data.m_NewPassword = QString::fromStdString(newPassword).toStdWString();
        return window->GetGameSocket()->SendProtocol(request);
    };
    ASSERT_TRUE(change("wrong-old", "newpass1"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Boxes.Has(L"所输入的旧登录密码错误！"); })) << m_Server.ReadOutput();
    EXPECT_EQ(data.m_Password, L"pw-ann");

    ASSERT_TRUE(change("pw-ann", "newpass1"));
    ASSERT_TRUE(ProcessUntil([&] { return m_Boxes.Has(L"登录密码修改成功！"); })) << m_Server.ReadOutput();
    EXPECT_EQ(data.m_Password, L"newpass1");

    // The new login kicks the window, which asks for a login again: cancelled.
    ModalScript relogin{{}};
    auto again = std::make_unique<CLobbyPeer>("ann", "newpass1");
    again->Connect(m_Server.Ports().game);
    ASSERT_TRUE(ProcessUntil([&] { return again->LoginResult() >= 0; })) << m_Server.ReadOutput();
    EXPECT_EQ(again->LoginResult(), 0);
}
