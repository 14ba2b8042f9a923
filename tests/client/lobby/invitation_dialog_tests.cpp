// The invitation dialogs: the countdown without a window, the answer dialog
// and the waiting dialog under the offscreen platform, run through the lobby
// services and the invitation commands, and a picture of each.

#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/InviteCountdown.h"
#include "client/lobby/TFormInviteDlg.h"
#include "client/lobby/TFormWaitInviteDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CInvitationCommands.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <json/value.h>

#include <gtest/gtest.h>

#include "ModalScript.h"
#include "LobbyServicesFixture.h"

namespace {

// Each fixture builds its own lobby, so its socket starts with nothing sent.
struct InviteFixture : LobbyServicesParts {
    InviteFixture() { MakeLobby(); }
};

// Widget texts are QStrings, so the UTF-8 literals are converted before being compared with them.
QString Caption(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

TEST(InviteCountdown, TwentySecondsShowTwentyDownToOneThenRefuseAtTheTwentyFirstTick)
{
    int seconds = TFormInviteDlg::DefaultCountdownSeconds;
    for (int shown = 20; shown >= 1; --shown) {
        // Each step shows the value before decrementing it: 20 shows "20s" and leaves 19. After
        // twenty steps seconds is 0, and the twenty-first step refuses and leaves it at 0.
        const InviteCountdownStep step = StepInviteCountdown(seconds);
        EXPECT_FALSE(step.m_Refuse) << shown;
        EXPECT_EQ(step.m_Caption, L"拒绝(&C) " + std::to_wstring(shown) + L"s");
        EXPECT_EQ(seconds, shown - 1);
    }
    EXPECT_TRUE(StepInviteCountdown(seconds).m_Refuse);
    EXPECT_EQ(seconds, 0);
}

TEST(InviteDialog, ControlsAndTheCountdownOnTheButton)
{
    EnsureFonts();
    TFormInviteDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), Caption("邀请"));
    EXPECT_EQ(dialog.size(), QSize(753, 250));
    EXPECT_EQ(dialog.btOK->text(), Caption("同意邀请(&O)"));
    EXPECT_EQ(dialog.btCancel->text(), Caption("拒绝(&C)"));
    EXPECT_EQ(dialog.m_Countdown, 20);

    // A name is plain text, also when it looks like markup.
    dialog.SetText(QStringLiteral("<b>ann</b> 邀请您一起 对战, 是否同意?"));
    EXPECT_EQ(dialog.panelMain->textFormat(), Qt::PlainText);

    dialog.m_Countdown = 2;
    dialog.open();
    EXPECT_TRUE(dialog.timerMain->isActive());
    // Opening starts the timer but leaves the caption bare. Seconds appear only from the first
    // tick.
    EXPECT_EQ(dialog.btCancel->text(), Caption("拒绝(&C)"));
    dialog.rbRefuse->setChecked(true);
    // The tick slot is called directly, so the test does not wait on the real timer.
    dialog.timerMainTimer();
    // With m_Countdown 2, the first tick shows 2s, the second 1s, and the third refuses, closing
    // as Rejected and stopping the timer.
    EXPECT_EQ(dialog.btCancel->text(), Caption("拒绝(&C) 2s"));
    EXPECT_TRUE(dialog.timerMain->isActive());
    dialog.timerMainTimer();
    EXPECT_EQ(dialog.btCancel->text(), Caption("拒绝(&C) 1s"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.timerMainTimer();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.timerMain->isActive());
    // The choice stays for a refusal by time-out.
    EXPECT_TRUE(dialog.rbRefuse->isChecked());
}

TEST(InviteDialog, NoCountdownWaitsForThePlayer)
{
    EnsureFonts();
    TFormInviteDlg dialog(nullptr);
    // A countdown of 0 never starts the timer, so the dialog waits for the player.
    dialog.m_Countdown = 0;
    dialog.open();
    EXPECT_FALSE(dialog.timerMain->isActive());
    // The test rejects the dialog itself so it is not left open.
    dialog.reject();
}

// Each row: what the player does in the dialog, what the services report.
TEST(InviteDialog, ServicesReportAgreementAndRefuseKinds)
{
    struct Case {
        const char* name;
        ModalScript::Action action;
        bool ok;
        bool refuse;
        bool refuseAll;
    };
    // Each choice is made and then rejected as Esc would be, which shows the services read the
    // radio buttons even on a rejection.
    auto clickRadio = [](const char* radio) {
        return [radio](QWidget& top) {
            top.findChild<QRadioButton*>(radio)->setChecked(true);
            static_cast<QDialog&>(top).reject();  // Esc
        };
    };
    const std::vector<Case> cases = {
        {"agree", [](QWidget& top) { top.findChild<QPushButton*>("btOK")->click(); }, true, false, false},
        {"esc without a choice", [](QWidget& top) { static_cast<QDialog&>(top).reject(); }, false, false, false},
        {"refuse this player", clickRadio("rbRefuse"), false, true, false},
        {"refuse all players", clickRadio("rbRefuseAll"), false, false, true},
    };
    for (const Case& c : cases) {
        InviteFixture f;
        bool openInside = false;
        ModalScript script({[&](QWidget& top) {
            openInside = f.lobby->IsInviteDialogOpen() && f.lobby->GetInviteDlg() == &top;
            // The second argument of RunInviteDialog, 0 here, becomes the dialog's countdown.
            EXPECT_EQ(static_cast<TFormInviteDlg&>(top).m_Countdown, 0) << c.name;
            c.action(top);
        }});
        const InviteDialogResult result = f.lobby->RunInviteDialog(L"ann 邀请您一起 合作, 是否同意?", 0);
        EXPECT_TRUE(openInside) << c.name;
        EXPECT_FALSE(f.lobby->IsInviteDialogOpen()) << c.name;
        EXPECT_EQ(result.m_Ok, c.ok) << c.name;
        EXPECT_EQ(result.m_Refuse, c.refuse) << c.name;
        EXPECT_EQ(result.m_RefuseAll, c.refuseAll) << c.name;
    }
}

TEST(InviteDialog, AskInviteThroughTheServicesSendsTheAnswer)
{
    InviteFixture f;
    CInvitationCommands commands(f.data, *f.lobby);
    QString text;
    ModalScript script({[&](QWidget& top) {
        text = top.findChild<QLabel*>("panelMain")->text();
        top.findChild<QRadioButton*>("rbRefuseAll")->setChecked(true);
        static_cast<QDialog&>(top).reject();
    }});
    Json::Value ask(Json::objectValue);
    // A time of 0 keeps the countdown from closing the dialog before the script acts.
    ask["time"] = 0;
    ask["fromusername"] = "ann";
    ask["type"] = "fight";
    ask["fromuid"] = 1001;
    commands.OnAskInvite(ask);
    // The "fight" type appears in the text as a word, not as the raw value.
    EXPECT_EQ(text, Caption("ann 邀请您一起 对战, 是否同意?"));
    ASSERT_EQ(f.socket.m_SentJson.size(), 1u);
    // Refusing everyone is answered with agree false and refusetype 2, echoing the inviter's uid
    // and type.
    EXPECT_EQ(f.socket.m_SentJson[0],
              R"({"agree":false,"fromuid":1001,"proto":"resp_ask_invite","refusetype":2,"type":"fight"})" "\n");
}

TEST(WaitInviteDialog, CloseMessageToItsOwnWindowEndsTheWaitAndSendsNothing)
{
    InviteFixture f;
    CInvitationCommands commands(f.data, *f.lobby);
    QString label;
    // Starting at true makes the check fail if the script never ran.
    bool closeVisible = true;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = static_cast<TFormWaitInviteDlg&>(top);
        label = dialog.Label1->text();
        // The close button counts as visible when it has any size. The waiting dialog is expected
        // to give it none.
        closeVisible = dialog.btClose->width() > 0 || dialog.btClose->height() > 0;
        EXPECT_TRUE(IsWindow(dialog.GetHandle()));
        // The close message goes to the dialog's own window, and the modal run ends once the
        // script returns.
        commands.OnInviteResult();  // posts the close message
    }});
    Json::Value wait(Json::objectValue);
    wait["waituid"] = 1002;
    commands.OnWaitInvite(wait);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(label, Caption("正在等待对方接受邀请"));
    EXPECT_FALSE(closeVisible);
    EXPECT_FALSE(f.lobby->IsWaitInviteDialogOpen());
    // The wait ended from the other side, so no cancel is sent.
    EXPECT_TRUE(f.socket.m_SentJson.empty());
}

TEST(WaitInviteDialog, GivingUpSendsTheCancelAndALateCloseIsDropped)
{
    InviteFixture f;
    CInvitationCommands commands(f.data, *f.lobby);
    QString label;
    HWND handle = nullptr;
    ModalScript script({[&](QWidget& top) {
        auto& dialog = static_cast<TFormWaitInviteDlg&>(top);
        label = dialog.Label1->text();
        // The handle is kept so the test can check afterwards that the window is gone.
        handle = dialog.GetHandle();
        dialog.btCancel->click();
    }});
    // Without "waituid", the label reads as waiting for any player.
    commands.OnWaitInvite(Json::Value(Json::objectValue));  // no "waituid": any player
    EXPECT_EQ(label, Caption("正在等待其他玩家加入"));
    ASSERT_EQ(f.socket.m_SentJson.size(), 1u);
    EXPECT_EQ(f.socket.m_SentJson[0], R"({"proto":"cancel_invite"})" "\n");
    // The dialog's window is gone with it: a close message finds nothing.
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, WM_WAITINVITE_CLOSE, 0, 0));
    // With no waiting dialog left, a late result sends nothing more.
    commands.OnInviteResult();
    EXPECT_EQ(f.socket.m_SentJson.size(), 1u);
}

TEST(InvitationDialogs, Pictures)
{
    EnsureFonts();
    TFormInviteDlg invite(nullptr);
    invite.SetText(QStringLiteral("令狐冲 邀请您一起 华山论剑, 是否同意?"));
    invite.m_Countdown = 20;
    invite.show();
    // One tick puts the 20s caption on the button, and stopping the timer keeps it from counting
    // down or closing the dialog before the grab.
    invite.timerMainTimer();
    invite.timerMain->stop();
    QApplication::processEvents();
    EXPECT_TRUE(invite.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h33-invite.png")));
    invite.hide();

    TFormWaitInviteDlg wait(nullptr);
    wait.m_WaitUid = 1002;
    wait.show();
    QApplication::processEvents();
    EXPECT_TRUE(wait.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h33-wait-invite.png")));
    wait.hide();
}
