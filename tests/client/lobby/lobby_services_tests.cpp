// The lobby's services over the main window's right column.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/CUserListModel.h"
#include "client/lobby/TFormLoginDlg.h"
#include "platform/core/messagebox.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "lobby_test_application.h"

namespace {

// The panel and the quit timer are children of the window, and the window deletes them. The close
// callback only counts calls.
struct LobbyFixture {
    LobbyFixture()
    {
        panel = new CRightPanel(&window);
        quitTimer = new QTimer(&window);
        lobby = std::make_unique<CLobbyServices>(window, *panel, *quitTimer, [this] { ++closes; });
    }
    // The auto answer is cleared on destruction so that a test's callback, which captures that
    // test's locals, is not left installed after the test ends.
    ~LobbyFixture() { SetMessageBoxAutoAnswer({}); }

    // Members are constructed in declaration order, so this first member makes the application
    // before the window or any widget exists.
    bool application = (EnsureApplication(), true);  // before any widget
    QMainWindow window;
    CRightPanel* panel;
    QTimer* quitTimer;
    std::unique_ptr<CLobbyServices> lobby;
    int closes = 0;
};

}  // namespace

TEST(LobbyServices, MessageBoxesKeepCaptionTextAndTimeOut)
{
    LobbyFixture f;
    std::vector<MessageBoxRequest> requests;
    SetMessageBoxAutoAnswer([&](const MessageBoxRequest& request) {
        requests.push_back(request);
        // A box shown with a timeout answers IDTIMEOUT and any other box answers IDYES, so each
        // return value shows which kind the services requested.
        return request.m_HasTimeout ? IDTIMEOUT : IDYES;
    });
    // A timeout of 0 gives a box without a timeout. 10000 is passed through as m_Timeout.
    EXPECT_EQ(f.lobby->ShowMessageBox(MB_YESNO, 0, L"za", L"确定要退出吗？"), IDYES);
    EXPECT_EQ(f.lobby->ShowMessageBox(MB_OK, 10000, L"标题", L"正文"), IDTIMEOUT);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].m_Caption, L"za");
    EXPECT_EQ(requests[0].m_Text, L"确定要退出吗？");
    EXPECT_FALSE(requests[0].m_HasTimeout);
    EXPECT_EQ(requests[1].m_Caption, L"标题");
    EXPECT_EQ(requests[1].m_Text, L"正文");
    EXPECT_TRUE(requests[1].m_HasTimeout);
    EXPECT_EQ(requests[1].m_Timeout, 10000u);
}

TEST(LobbyServices, ChatBoxesListsAndPanelsFollowTheCalls)
{
    LobbyFixture f;
    f.lobby->AppendRichText(RichEdit::reChatTable, 0, L"桌上", false, false, false, false);
    // RichEditMain has no box in the right panel, so text sent to it lands nowhere and the lobby
    // chat stays empty.
    f.lobby->AppendRichText(RichEdit::RichEditMain, 0, L"nowhere", false, false, false, false);
    EXPECT_EQ(f.panel->reChatTable->toPlainText(), QStringLiteral("桌上"));
    EXPECT_TRUE(f.panel->reChatLobby->toPlainText().isEmpty());

    f.panel->reChatTable->hide();
    EXPECT_TRUE(f.lobby->IsRichEditVisible(RichEdit::reChatLobby));
    EXPECT_FALSE(f.lobby->IsRichEditVisible(RichEdit::reChatTable));
    EXPECT_FALSE(f.lobby->IsRichEditVisible(RichEdit::RichEditMain));

    f.lobby->SetUserListCaption(1, L"用户名(12)");
    f.lobby->SetUserListCount(12);
    EXPECT_EQ(f.panel->listviewUserModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("用户名(12)"));
    EXPECT_EQ(f.panel->listviewUserModel->rowCount(), 12);
    f.lobby->SetHelpCaption(L"命令窗口");
    EXPECT_EQ(f.panel->sbHelp->text(), QStringLiteral("命令窗口"));
    f.lobby->ShowMatchInfoPanel(false);
    EXPECT_TRUE(f.panel->panelMatchInfo->isHidden());

    f.lobby->SetQuitTimerEnabled(true);
    EXPECT_TRUE(f.quitTimer->isActive());
    f.lobby->SetQuitTimerEnabled(false);
    EXPECT_FALSE(f.quitTimer->isActive());
    f.lobby->CloseMainWindow();
    EXPECT_EQ(f.closes, 1);
    // The offscreen platform reports 96 dots per inch.
    EXPECT_EQ(f.lobby->GetScreenDpi(), 96);
}

TEST(LobbyServices, OnlyAbsoluteHttpLinksAreOpened)
{
    LobbyFixture f;
    // Every link here is either not http or not absolute, so each is refused, including the empty
    // one.
    for (const wchar_t* link : {L"ftp://example.org/", L"javascript:alert(1)", L"/etc/passwd", L"file:///etc/passwd",
                                L"http:relative", L"qnclose:join", L""})
        EXPECT_FALSE(f.lobby->OpenLink(link)) << QString::fromWCharArray(link).toStdString();
}

TEST(LobbyServices, TheLoginDialogRunsModallyAndCanBeCancelledFromCode)
{
    LobbyFixture f;
    bool sawOpen = false;
    // The single shot fires inside the modal loop that RunLoginDialog runs. From there it checks
    // the open state, sets the caption and withdraws the dialog from code.
    QTimer::singleShot(50, [&] {
        sawOpen = f.lobby->IsLoginDialogOpen();
        f.lobby->SetLoginDialogCaption(L"登录游戏");
        f.lobby->CancelLoginDialog();
    });
    const LoginDialogResult withdrawn = f.lobby->RunLoginDialog();
    EXPECT_FALSE(withdrawn.m_Ok);
    EXPECT_TRUE(withdrawn.m_Withdrawn);
    EXPECT_TRUE(sawOpen);
    EXPECT_FALSE(f.lobby->IsLoginDialogOpen());
    // Without an open dialog these do nothing.
    f.lobby->CancelLoginDialog();
    f.lobby->LoginDialogRefreshAreaButtons();
    // The player's own cancel is not a withdrawal.
    QTimer::singleShot(0, [&] { f.lobby->GetLoginDlg()->ButtonCancel->click(); });
    const LoginDialogResult cancelled = f.lobby->RunLoginDialog();
    EXPECT_FALSE(cancelled.m_Ok);
    EXPECT_FALSE(cancelled.m_Withdrawn);
}

TEST(LobbyServices, TheWaitNoticeClosesTheMainWindowOnlyWithItsTagSet)
{
    EnsureApplication();
    QMainWindow window;
    auto* panel = new CRightPanel(&window);
    auto* quitTimer = new QTimer(&window);
    int posts = 0;
    // The second callback counts posts of the main window's close. It fires only when the notice
    // is hidden with tag 1.
    CLobbyServices lobby(window, *panel, *quitTimer, [] {}, [&] { ++posts; });
    lobby.SetWaitConnectTag(0);
    lobby.ShowWaitConnectDlg();
    EXPECT_TRUE(lobby.IsWaitConnectDlgVisible());
    lobby.HideWaitConnectDlg();
    EXPECT_EQ(posts, 0);
    lobby.SetWaitConnectTag(1);
    lobby.ShowWaitConnectDlg();
    lobby.HideWaitConnectDlg();
    EXPECT_FALSE(lobby.IsWaitConnectDlgVisible());
    EXPECT_EQ(posts, 1);
}

TEST(LobbyServices, DialogsOfLaterWorkAnswerNotShown)
{
    LobbyFixture f;
    // The waiting dialog is built (invitation_dialog_tests.cpp): closed
    // until it runs.
    EXPECT_FALSE(f.lobby->IsWaitInviteDialogOpen());
    EXPECT_FALSE(f.lobby->IsSInfoVisible());
    EXPECT_FALSE(f.lobby->IsRoomDialogOpen());
}
