// The account buttons, the page panel and the administrators' windows end to
// end: the real main window (offscreen) logged in to tessoran-server. The
// password is changed through the change-password button's dialog (a wrong
// old one first); an administrator's help button opens the command window,
// which runs a command line and a Lua script while a normal account's same
// attempts are refused; the server information counts up; the links of the
// server's page open a page of the server in a dialog and the level list.
// Dialogs are driven from inside their own loops; boxes answer yes.

#include "BoxLog.h"
#include "Administrator.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/TFormChgPwdDlg.h"
#include "client/lobby/TFormCmdWnd.h"
#include "client/lobby/TFormSInfo.h"
#include "client/lobby/TFormWebDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "command_peer.h"
#include "lobby_peer.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A page dialog as it showed.
struct ShownPage {
    std::wstring html;
    std::wstring url;
    QString text;  // what its browser shows
    QSize size;
};

class AccountWindowsEndToEnd : public ::testing::Test {
protected:
    AccountWindowsEndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request.m_Text);
            return IDYES;
        });
        // Page dialogs are noted and closed once they show; the
        // change-password dialog is the scripts' own.
        m_DialogWatch.setInterval(20);
        QObject::connect(&m_DialogWatch, &QTimer::timeout, [this] {
            auto* page = dynamic_cast<TFormWebDlg*>(QApplication::activeModalWidget());
            if (!page || !page->isVisible())
                return;
            m_Pages.push_back({page->Html, page->Url, page->cwbMain->toPlainText(), page->size()});
            page->reject();
        });
        m_DialogWatch.start();
    }

    void TearDown() override
    {
        m_DialogWatch.stop();
        CloseWindow();
        m_Server.Stop();
        SetMessageBoxAutoAnswer({});
    }

    // Accounts ann and cat, and boss, an administrator.
    void StartServer()
    {
        for (const char* name : {"ann", "boss", "cat"})
            ASSERT_TRUE(m_Server.AddAccount(name, std::string("pw-") + name));
        ASSERT_TRUE(MakeAdministrator(m_Server, "boss"));
        ASSERT_TRUE(m_Server.Start({"--pages-folder", std::string(TESSORAN_SOURCE_DIR) + "/assets/server-pages"}))
            << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }
    void Open(const std::string& account)
    {
        const std::string path = m_Home.root() + "/" + account + ".json";
        std::ofstream(path, std::ios::trunc) << R"({"username":")" << account << R"(","password":"pw-)" << account
                                             << R"(","gamearea":"测试区"})";
        m_Form = std::make_unique<TFormMainFrame>(LoginOptions(path));
        m_Form->resize(1100, 720);
        m_Form->show();
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*m_Form); })) << m_Server.ReadOutput();
        ASSERT_TRUE(ProcessUntil([&] { return !m_Form->GetPlayerList()->m_Self->ShowName().empty(); }));
    }
    void CloseWindow()
    {
        if (!m_Form)
            return;
        m_Form->close();
        ProcessUntil([&] { return m_Form->IsTornDown(); }, 10000);
        m_Form.reset();
    }
    CLobbyServices& Lobby() { return dynamic_cast<CLobbyServices&>(*m_Form->GetLobby()); }
    CRightPanel& Panel() { return *m_Form->panelRight; }

    std::string Boxes() const
    {
        std::string texts;
        for (const std::wstring& text : m_Boxes)
            texts += QString::fromStdWString(text).toStdString() + "\n";
        return texts;
    }
    bool BoxShowed(const std::wstring& part) const { return AnyTextHolds(m_Boxes, part); }
    // The change-password dialog filled in and confirmed by the button.
    static ModalScript::Action FillPasswords(const QString& oldPassword, const QString& newPassword)
    {
        return [oldPassword, newPassword](QWidget& top) {
            auto* dialog = dynamic_cast<TFormChgPwdDlg*>(&top);
            ASSERT_NE(dialog, nullptr);
            dialog->leOldPwd->setText(oldPassword);
            dialog->leNewPwd->setText(newPassword);
            dialog->leReNewPwd->setText(newPassword);
            dialog->ButtonOK->click();
        };
    }
    std::unique_ptr<CCommandPeer> Join(const std::string& account, const std::string& password)
    {
        auto peer = std::make_unique<CCommandPeer>(account, password);
        peer->Connect(m_Server.Ports().game);
        return peer;
    }

    TempHome m_Home;
    CServerProcess m_Server;
    std::unique_ptr<TFormMainFrame> m_Form;
    QTimer m_DialogWatch;
    std::vector<ShownPage> m_Pages;
    std::vector<std::wstring> m_Boxes;
};

}  // namespace

TEST_F(AccountWindowsEndToEnd, APasswordChangedThroughTheButtonLogsInAndAWrongOldOneIsRefused)
{
    StartServer();
    Open("ann");

    {
        ModalScript script({FillPasswords("not-my-password", "NewPass2026")});
        Panel().sbChgPwd->click();
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(ProcessUntil([&] { return BoxShowed(L"所输入的旧登录密码错误！"); })) << Boxes();
    {
        ModalScript script({FillPasswords("pw-ann", "NewPass2026")});
        Panel().sbChgPwd->click();
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(ProcessUntil([&] { return BoxShowed(L"登录密码修改成功！"); })) << Boxes();
    CloseWindow();

    auto old = Join("ann", "pw-ann");
    ASSERT_TRUE(ProcessUntil([&] { return old->LoginResult() >= 0; })) << m_Server.ReadOutput();
    EXPECT_FALSE(old->LoggedIn());
    old.reset();
    auto renewed = Join("ann", "NewPass2026");
    EXPECT_TRUE(ProcessUntil([&] { return renewed->LoggedIn(); })) << m_Server.ReadOutput();
}

// ann's password, made on the command line, holds a mark; the one rule of
// every password lets her change it to another such password. A new
// password too short is refused by the dialog itself: its box, the focus on
// the new password, the dialog left open and nothing sent.
TEST_F(AccountWindowsEndToEnd, APasswordWithMarksChangesToAnotherAndTheDialogRefusesAShortOneItself)
{
    StartServer();
    Open("ann");
    bool refusedInPlace = false;
    {
        ModalScript script({FillPasswords("pw-ann", "short"), [&](QWidget& top) {
                                auto* dialog = dynamic_cast<TFormChgPwdDlg*>(&top);
                                ASSERT_NE(dialog, nullptr) << "the dialog stays open";
                                refusedInPlace = dialog->focusWidget() == dialog->leNewPwd &&
                                                 dialog->leNewPwd->text() == QStringLiteral("short");
                                FillPasswords("pw-ann", "new-pw.1")(top);
                            }});
        Panel().sbChgPwd->click();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(BoxShowed(L"新登录密码输入过短，至少6位。")) << Boxes();
    EXPECT_TRUE(refusedInPlace);
    ASSERT_TRUE(ProcessUntil([&] { return BoxShowed(L"登录密码修改成功！"); })) << Boxes() << m_Server.ReadOutput();
    CloseWindow();

    auto renewed = Join("ann", "new-pw.1");
    EXPECT_TRUE(ProcessUntil([&] { return renewed->LoggedIn(); })) << m_Server.ReadOutput();
}

TEST_F(AccountWindowsEndToEnd, AnAdministratorsCommandWindowRunsLinesAndScriptsAndANormalAccountIsRefused)
{
    StartServer();
    Open("boss");
    ASSERT_TRUE(ProcessUntil([&] { return Panel().sbHelp->text() == QStringLiteral("命令窗口"); }));

    Panel().sbHelp->click();
    TFormCmdWnd* window = Lobby().GetCmdWnd();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    const auto log = [window] { return window->RichEditMain->toPlainText(); };

    window->MemoCmd->setPlainText(QStringLiteral("/online"));
    window->sbRun->click();
    ASSERT_TRUE(ProcessUntil([&] { return log().contains(QStringLiteral("执行完毕")); })) << m_Server.ReadOutput();
    EXPECT_TRUE(log().contains(QStringLiteral("在线 1 人"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral(" boss"))) << log().toStdString();

    window->MemoCmd->setPlainText(QStringLiteral("print('脚本问候')"));
    window->sbExecLua->click();
    ASSERT_TRUE(ProcessUntil([&] { return BoxShowed(L"脚本成功运行完毕"); })) << m_Server.ReadOutput();
    EXPECT_TRUE(log().contains(QStringLiteral("脚本问候"))) << log().toStdString();

    // A normal account: the line stays ordinary chat, the script is refused.
    auto cat = Join("cat", "pw-cat");
    ASSERT_TRUE(ProcessUntil([&] { return cat->LoggedIn(); })) << m_Server.ReadOutput();
    cat->SendCommandLine("/online", 301);
    Json::Value script(Json::objectValue);
    script["proto"] = "req_exec_lua";
    script["id"] = 9;
    script["lua"] = "print('不该出现')";
    cat->SendJson(script);
    ASSERT_TRUE(ProcessUntil([&] { return cat->FindId("resp_exec_lua", 9) != nullptr; })) << m_Server.ReadOutput();
    EXPECT_NE(qnp::JsonString(*cat->FindId("resp_exec_lua", 9), "err"), "");
    EXPECT_TRUE(ProcessUntil([&] { return Panel().reChatLobby->toPlainText().contains(QStringLiteral("/online")); }))
        << Panel().reChatLobby->toPlainText().toStdString();
    EXPECT_EQ(cat->FindId("admin_cmd_complete", 301), nullptr);
    EXPECT_TRUE(cat->m_ConsoleLines.empty());
    EXPECT_FALSE(log().contains(QStringLiteral("不该出现")));
}

TEST_F(AccountWindowsEndToEnd, TheServerInformationCountsUpWithEachAnswer)
{
    StartServer();
    Open("boss");
    TFormSInfo* info = Lobby().GetSInfo();
    ASSERT_NE(info, nullptr);
    info->show();

    // The total of bytes the server sent, as the list shows it.
    const auto sentBytes = [info] {
        QAbstractItemModel& rows = *info->ListViewInfo->model();
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.index(row, 0).data().toString() == QStringLiteral("发送字节"))
                return rows.index(row, 1).data().toString().remove(',').toLongLong();
        }
        return -1LL;
    };
    ASSERT_TRUE(ProcessUntil([&] { return info->GetAnswerCount() == 1; })) << m_Server.ReadOutput();
    const long long first = sentBytes();
    EXPECT_GT(first, 0);
    ASSERT_TRUE(ProcessUntil([&] { return info->GetAnswerCount() == 2; })) << m_Server.ReadOutput();
    // The first answer itself went out in between.
    EXPECT_GT(sentBytes(), first);
}

TEST_F(AccountWindowsEndToEnd, TheServersPageOpensItsDialogPageAndTheLevelList)
{
    StartServer();
    Open("ann");
    CWebView& ad = *Panel().cwbAD;
    ASSERT_TRUE(ProcessUntil([&] { return ad.GetLocation().ends_with(L"_ad.html"); })) << m_Server.ReadOutput();
    ASSERT_TRUE(ad.toHtml().contains(QStringLiteral("qndlg560x420:rules.html")));

    // As a click on the link hands it over.
    EXPECT_FALSE(ad.Navigate(L"qndlg560x420:rules.html"));
    ASSERT_TRUE(ProcessUntil([&] { return !m_Pages.empty(); })) << m_Server.ReadOutput();
    EXPECT_TRUE(m_Pages[0].url.ends_with(L"_rules.html"));
    EXPECT_TRUE(m_Pages[0].text.contains(QStringLiteral("游戏规则"))) << m_Pages[0].text.toStdString();
    EXPECT_EQ(m_Pages[0].size, QSize(560, 420));

    EXPECT_FALSE(ad.Navigate(L"qn:about_dw"));
    ASSERT_EQ(m_Pages.size(), 2u);
    EXPECT_NE(m_Pages[1].html.find(L"<th>等级名称</th>"), std::wstring::npos);
    // The panel stays on the server's page.
    EXPECT_TRUE(ad.GetLocation().ends_with(L"_ad.html"));
}
