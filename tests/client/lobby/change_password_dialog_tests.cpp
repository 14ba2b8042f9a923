// The change-password dialog: its ordered checks and its close query.

#include "client/lobby/ChangePasswordChecks.h"
#include "client/lobby/TFormChgPwdDlg.h"
#include "platform/core/messagebox.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "lobby_test_application.h"

namespace {

using Field = ChangePasswordFailure::Field;

// One row of the check table: the three typed texts, the number of the check expected to fail (0
// when all pass), its message and the field that should get focus. Text and focus are only
// compared when check is nonzero, so the passing rows fill them with placeholders.
struct CheckCase {
    const char16_t* oldPassword;
    const char16_t* newPassword;
    const char16_t* repeat;
    int check;  // 0: all pass
    const char16_t* text;
    Field focus;
};

// Each failing row breaks only the check it names, and all the checks before it pass, so a match
// shows the checks run in order 1 to 8. Lengths count UTF-16 units: three "𝄞" are 6 units and
// reach the minimum, ten are exactly 20 and pass, and eleven are 22 and fail check 3.
TEST(ChangePasswordChecks, RunInOrderWithLengthsInUtf16Units)
{
    // "𝄞" is one character but two UTF-16 units.
    const CheckCase cases[] = {
        {u"", u"", u"", 1, u"当前登录密码不能为空。", Field::OldPassword},
        {u"abcde", u"newpass", u"newpass", 2, u"当前登录密码输入过短，至少6位。", Field::OldPassword},
        {u"abcdefghijklmnopqrstu", u"newpass", u"newpass", 3, u"当前登录密码输入过长，至多20位。",
         Field::OldPassword},
        {u"abcdef", u"", u"", 4, u"新登录密码不能为空。", Field::NewPassword},
        {u"abcdef", u"12345", u"12345", 5, u"新登录密码输入过短，至少6位。", Field::NewPassword},
        {u"abcdef", u"123456789012345678901", u"123456789012345678901", 6, u"新登录密码输入过长，至多20位。",
         Field::NewPassword},
        {u"abcdef", u"abcdef", u"abcdef", 7, u"新登录密码不能和当前登录密码相同。", Field::NewPassword},
        {u"abcdef", u"uvwxyz", u"uvwxyZ", 8, u"重复密码和新登录密码不符。", Field::RepeatPassword},
        // Exactly 6 and exactly 20 units pass; letter case makes a new password.
        {u"abcdef", u"12345678901234567890", u"12345678901234567890", 0, u"", Field::OldPassword},
        {u"abcdef", u"ABCDEF", u"ABCDEF", 0, u"", Field::OldPassword},
        // Three characters of two units each: 6 units, long enough.
        {u"𝄞𝄞𝄞", u"密码密码密码", u"密码密码密码", 0, u"", Field::OldPassword},
        // Ten of them: 20 units pass, 11 (22 units) are too long.
        {u"𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞", u"abcdefg", u"abcdefg", 0, u"", Field::OldPassword},
        {u"𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞", u"abcdefg", u"abcdefg", 3, u"当前登录密码输入过长，至多20位。", Field::OldPassword},
    };
    for (const CheckCase& c : cases) {
        const QString oldPassword = QString::fromUtf16(c.oldPassword);
        const auto failure = CheckChangePassword(oldPassword, QString::fromUtf16(c.newPassword),
                                                 QString::fromUtf16(c.repeat));
        // The trace names the old and new texts, so a failing row can be told apart in the output.
        SCOPED_TRACE(oldPassword.toStdString() + " / " + QString::fromUtf16(c.newPassword).toStdString());
        if (c.check == 0) {
            EXPECT_FALSE(failure.has_value());
            continue;
        }
        // ASSERT ends this row before the optional is dereferenced when no failure came back.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->m_Check, c.check);
        EXPECT_EQ(failure->m_Text, QString::fromUtf16(c.text));
        EXPECT_EQ(failure->m_Focus, c.focus);
    }
}

class ChangePasswordDialog : public ::testing::Test {
protected:
    ChangePasswordDialog()
    {
        EnsureFonts();
        // Every message box is recorded and answered with IDOK at once, so no modal box waits for
        // a click during a test.
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request);
            return IDOK;
        });
    }
    // The hook's lambda captures this, so it is cleared before the fixture goes and cannot reach a
    // destroyed m_Boxes from a later test.
    ~ChangePasswordDialog() override { SetMessageBoxAutoAnswer({}); }

    static void Fill(TFormChgPwdDlg& dialog, const QString& oldPassword, const QString& newPassword,
                     const QString& repeat)
    {
        dialog.leOldPwd->setText(oldPassword);
        dialog.leNewPwd->setText(newPassword);
        dialog.leReNewPwd->setText(repeat);
    }

    std::vector<MessageBoxRequest> m_Boxes;
};

TEST_F(ChangePasswordDialog, AFailedCheckWarnsFocusesAndStaysOpenWithTheTexts)
{
    TFormChgPwdDlg dialog(nullptr, L"玩家甲");
    // The title joins a fixed text with the user name passed to the constructor.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改登录密码 - 当前用户名: 玩家甲"));
    for (QLineEdit* edit : {dialog.leOldPwd, dialog.leNewPwd, dialog.leReNewPwd})
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    dialog.show();
    dialog.activateWindow();
    // Processing events lets show and activation take effect, so the focus check below sees the
    // dialog's real focus widget.
    QApplication::processEvents();
    // Old and new passwords are valid and differ, and only the repeat differs from the new one, so
    // check 8 is the one that fails.
    Fill(dialog, "secret1", "secret2", "secret3");
    dialog.ButtonOK->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].m_Caption, L"错误");
    EXPECT_EQ(m_Boxes[0].m_Text, L"重复密码和新登录密码不符。");
    EXPECT_EQ(m_Boxes[0].m_Style, MB_ICONWARNING | MB_OK);
    // Focus goes to the field named by the failed check, here the repeat field.
    EXPECT_EQ(QApplication::focusWidget(), dialog.leReNewPwd);
    EXPECT_EQ(dialog.leOldPwd->text(), QStringLiteral("secret1"));
    EXPECT_EQ(dialog.leReNewPwd->text(), QStringLiteral("secret3"));
    // The getters stay empty while the dialog stays open, so a failed try hands out no password.
    EXPECT_TRUE(dialog.GetOldPassword().empty());
    EXPECT_TRUE(dialog.GetNewPassword().empty());
    // The box never carries a password.
    EXPECT_EQ(m_Boxes[0].m_Text.find(L"secret"), std::wstring::npos);

    // With the repeat now equal to the new password every check passes, and the same click accepts
    // and closes the dialog.
    dialog.leReNewPwd->setText("secret2");
    dialog.ButtonOK->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetOldPassword(), L"secret1");
    EXPECT_EQ(dialog.GetNewPassword(), L"secret2");
}

TEST_F(ChangePasswordDialog, CancelAndEscCloseAtOnceWithEmptyResults)
{
    for (const bool escape : {false, true}) {
        TFormChgPwdDlg dialog(nullptr, L"ann");
        dialog.show();
        // An empty old password would fail check 1, so an empty m_Boxes at the end shows that
        // Cancel and reject skip the checks.
        Fill(dialog, "", "x", "y");  // would fail the first check
        if (escape)
            dialog.reject();  // what Esc and the window's close button do
        else
            dialog.ButtonCancel->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.GetOldPassword().empty());
        EXPECT_TRUE(dialog.GetNewPassword().empty());
    }
    EXPECT_TRUE(m_Boxes.empty());
}

TEST_F(ChangePasswordDialog, PictureOfTheDialog)
{
    TFormChgPwdDlg dialog(nullptr, L"玩家甲");
    Fill(dialog, "secret1", "secret2", "");
    dialog.show();
    QApplication::processEvents();
    // The laid-out size is expected to be exactly 618 by 227 pixels; the grab is saved to the test
    // output folder for viewing.
    EXPECT_EQ(dialog.size(), QSize(618, 227));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h32-change-password.png")));
}

}  // namespace
