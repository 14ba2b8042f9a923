// The login dialog and the wait-connect notice under the offscreen platform,
// in a temporary home: controls, the remembered accounts, the area choice,
// the web panel, the links of the login page; and a picture of each.

#include "client/lobby/CRegistrationLauncher.h"
#include "client/lobby/LoginPageLinks.h"
#include "client/lobby/TFormLoginDlg.h"
#include "client/lobby/TFormWaitConnectDlg.h"
#include "client/lobby/CWebView.h"
#include "client/main/CSavePwd.h"
#include "platform/core/messagebox.h"
#include "tests/util/temp_home.h"
#include "util/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "lobby_test_application.h"

#include <filesystem>
#include <fstream>

namespace {

class LoginDialog : public ::testing::Test {
protected:
    LoginDialog() { EnsureFonts(); }

    // Each test gets a fresh temporary home. The data subfolder is created there before any file
    // is written into it.
    void SetUp() override { std::filesystem::create_directories(m_Home.dataFolder() + "kavrelL"); }

    void WriteData(const std::string& name, const std::string& text)
    {
        // Truncating replaces any earlier content, so a test can overwrite a file such as the
        // login page partway through.
        std::ofstream(m_Home.dataFolder() + "kavrelL/" + name, std::ios::trunc) << text;
    }
    // Accounts are added from last to first, so the first account given is the one the dialog
    // shows when it opens, as the tests below expect.
    void Remember(const std::vector<CSPNode>& accounts)
    {
        CSavePwd file;
        for (auto it = accounts.rbegin(); it != accounts.rend(); ++it)
            file.Add(it->m_Account, it->m_Password, it->m_Area);
        ASSERT_TRUE(file.Save());
    }
    static std::wstring Text(const QString& text) { return text.toStdWString(); }

    TempHome m_Home;
};

// The second area has no hint, so its button hint falls back to its caption. The selected and
// unselected marks are put in front of the captions, and a guest host makes the guest button
// appear.
constexpr const char* TwoAreas = R"({"anonymous_host":"127.0.0.1","anonymous_port":6310,
  "buttonselected":" ◆ ","buttonunselected":" 　 ",
  "areas":[{"caption":"东区","hint":"东边的服务器","host":"h","port":1},{"caption":"西区","host":"h","port":2}]})";

TEST_F(LoginDialog, CancelReadsExitAtStartAndCancelForALoginAgain)
{
    TFormLoginDlg start(nullptr);
    EXPECT_EQ(start.ButtonCancel->text(), QStringLiteral("退出(&C)"));
    // A second constructor argument of true makes the dialog for logging in again. Only the cancel
    // button's text differs between the two dialogs.
    TFormLoginDlg again(nullptr, true);
    EXPECT_EQ(again.ButtonCancel->text(), QStringLiteral("取消(&C)"));
    EXPECT_EQ(start.windowTitle(), QStringLiteral("登录"));
    EXPECT_FALSE(start.SpeedButtonReg->isHidden());
    EXPECT_EQ(start.EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(start.EditPassword->maxLength(), 20);
    EXPECT_EQ(start.ComboBoxUsername->lineEdit()->maxLength(), 20);
}

TEST_F(LoginDialog, WithoutRememberedAccountsTheFirstAreaIsSelected)
{
    WriteData("gameareas.json", TwoAreas);
    TFormLoginDlg dialog(nullptr);
    EXPECT_EQ(dialog.ComboBoxUsername->count(), 0);
    EXPECT_TRUE(dialog.ComboBoxUsername->currentText().isEmpty());
    EXPECT_TRUE(dialog.EditPassword->text().isEmpty());
    EXPECT_FALSE(dialog.CheckBoxRememberPwd->isChecked());
    EXPECT_EQ(dialog.GetAreaIndex(), 0);
    EXPECT_EQ(dialog.GetSelectedAreaName(), L"东区");
    ASSERT_EQ(dialog.GetAreaButtons().size(), 2u);
    EXPECT_EQ(dialog.GetAreaButtons()[0].m_Caption, L" ◆ 东区");
    EXPECT_EQ(dialog.GetAreaButtons()[0].m_Hint, L"东边的服务器");
    EXPECT_EQ(dialog.GetAreaButtons()[1].m_Caption, L" 　 西区");
    EXPECT_EQ(dialog.GetAreaButtons()[1].m_Hint, L"西区");
}

TEST_F(LoginDialog, TheShownAccountBringsItsPasswordAndArea)
{
    WriteData("gameareas.json", TwoAreas);
    // Bob has no password and an area that the area file does not list.
    Remember({{L"ann", L"pw", L"西区"}, {L"bob", L"", L"北区"}});
    TFormLoginDlg dialog(nullptr);
    EXPECT_EQ(dialog.ComboBoxUsername->count(), 2);
    EXPECT_EQ(Text(dialog.ComboBoxUsername->currentText()), L"ann");
    EXPECT_EQ(Text(dialog.EditPassword->text()), L"pw");
    EXPECT_TRUE(dialog.CheckBoxRememberPwd->isChecked());
    EXPECT_EQ(dialog.GetSelectedAreaName(), L"西区");

    // Picking bob: no password, his area is gone, so the first.
    dialog.ComboBoxUsername->setCurrentIndex(1);
    emit dialog.ComboBoxUsername->activated(1);
    EXPECT_TRUE(dialog.EditPassword->text().isEmpty());
    EXPECT_FALSE(dialog.CheckBoxRememberPwd->isChecked());
    EXPECT_EQ(dialog.GetSelectedAreaName(), L"东区");

    // Typing an account nobody remembered clears the fields; setting the
    // text from code does not count as the player's edit.
    dialog.ComboBoxUsername->setCurrentIndex(0);
    EXPECT_TRUE(dialog.EditPassword->text().isEmpty());
    // setEditText does not emit textEdited, so the edit signal is emitted by hand. Matching a
    // remembered account brings back its password, and an unknown account clears it.
    dialog.ComboBoxUsername->setEditText(QStringLiteral("ann"));
    emit dialog.ComboBoxUsername->lineEdit()->textEdited(QStringLiteral("ann"));
    EXPECT_EQ(Text(dialog.EditPassword->text()), L"pw");
    dialog.ComboBoxUsername->setEditText(QStringLiteral("carl"));
    emit dialog.ComboBoxUsername->lineEdit()->textEdited(QStringLiteral("carl"));
    EXPECT_TRUE(dialog.EditPassword->text().isEmpty());
    EXPECT_FALSE(dialog.CheckBoxRememberPwd->isChecked());
}

// Ravinor's registration report: no remembered entry stays chosen, the
// account and password are filled in as far as the report has them, nothing
// is remembered, and the first area is chosen again.
TEST_F(LoginDialog, ARegisteredAccountIsFilledIn)
{
    WriteData("gameareas.json", TwoAreas);
    Remember({{L"ann", L"pw", L"西区"}});
    struct Case {
        std::wstring report;
        std::wstring account, password;
    };
    // The report is "account,password". Without a comma it carries only the account, and the
    // password field keeps the remembered "pw". An empty report leaves an empty account and the
    // remembered password.
    for (const Case& c : {Case{L"新玩家,secret1", L"新玩家", L"secret1"}, Case{L"solo", L"solo", L"pw"},
                          Case{L"", L"", L"pw"}}) {
        TFormLoginDlg dialog(nullptr);
        // Before the report arrives, ann's remembered area, the second one, is selected and
        // remembering is on.
        ASSERT_EQ(dialog.GetAreaIndex(), 1);
        ASSERT_TRUE(dialog.IsRememberPwd());
        const std::string bytes = WideToUtf16Le(c.report);
        // The report's bytes are UTF-16LE. An empty report is passed with a null data pointer and
        // a size of 0.
        COPYDATASTRUCT data{COPYDATA_REG_DONE, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
        dialog.GetRegistration().OnCopyData(0, &data);
        EXPECT_EQ(dialog.ComboBoxUsername->currentIndex(), -1);
        EXPECT_EQ(dialog.GetUserName(), c.account);
        EXPECT_EQ(dialog.GetPassword(), c.password);
        EXPECT_FALSE(dialog.IsRememberPwd());
        EXPECT_EQ(dialog.GetAreaIndex(), 0);
        EXPECT_EQ(dialog.GetSelectedAreaName(), L"东区");
    }
}

TEST_F(LoginDialog, ForgettingAccounts)
{
    Remember({{L"ann", L"pw", L""}, {L"bob", L"pw2", L""}, {L"cat", L"", L""}});
    TFormLoginDlg dialog(nullptr);
    // A text that is not the selected item: nothing.
    dialog.ComboBoxUsername->setEditText(QStringLiteral("an"));
    dialog.SpeedButtonDelClick();
    EXPECT_EQ(dialog.ComboBoxUsername->count(), 3);

    // The last of several: the new last is shown.
    dialog.ComboBoxUsername->setCurrentIndex(2);
    dialog.SpeedButtonDelClick();
    EXPECT_EQ(dialog.ComboBoxUsername->count(), 2);
    EXPECT_EQ(Text(dialog.ComboBoxUsername->currentText()), L"bob");
    EXPECT_EQ(Text(dialog.EditPassword->text()), L"pw2");
    EXPECT_EQ(CSavePwd().GetCount(), 2);

    // These two deletes remove bob and then ann. Every field is empty afterwards and the file
    // holds no accounts.
    dialog.SpeedButtonDelClick();
    dialog.SpeedButtonDelClick();
    EXPECT_EQ(dialog.ComboBoxUsername->count(), 0);
    EXPECT_TRUE(dialog.ComboBoxUsername->currentText().isEmpty());
    EXPECT_TRUE(dialog.EditPassword->text().isEmpty());
    EXPECT_FALSE(dialog.CheckBoxRememberPwd->isChecked());
    EXPECT_EQ(CSavePwd().GetCount(), 0);
}

TEST_F(LoginDialog, GuestButtonOnlyWithAGuestServerAndItLogsInAsAnonymous)
{
    {
        TFormLoginDlg dialog(nullptr);  // the built-in list has no guest server
        EXPECT_TRUE(dialog.ButtonAnonymous->isHidden());
    }
    WriteData("gameareas.json", TwoAreas);
    TFormLoginDlg dialog(nullptr);
    EXPECT_FALSE(dialog.ButtonAnonymous->isHidden());
    // Clicking the guest button accepts the dialog with the area name "Anonymous" rather than an
    // area taken from the file.
    dialog.ButtonAnonymous->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetSelectedAreaName(), L"Anonymous");
}

TEST_F(LoginDialog, TheLayoutWithAndWithoutTheLoginPage)
{
    {
        TFormLoginDlg dialog(nullptr);
        dialog.show();
        EXPECT_FALSE(dialog.IsWebPanelShown());
        // Without a login page, the buttons sit at 132 and the client height is 474 - 166 - 126 =
        // 182. Showing the page adds 126, giving 308.
        EXPECT_EQ(dialog.ButtonLogin->y(), 298 - 166);
        EXPECT_EQ(dialog.ButtonCancel->y(), 132);
        EXPECT_EQ(dialog.ButtonAnonymous->y(), 132);
        EXPECT_EQ(dialog.GetClientHeight(), 474 - 166 - 126);
        EXPECT_TRUE(dialog.GroupBoxSelectGameType->isHidden());
    }
    WriteData("loginstart.html", "<html><body>欢迎</body></html>");
    TFormLoginDlg dialog(nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.IsWebPanelShown());
    EXPECT_EQ(dialog.GetClientHeight(), 474 - 166);
    dialog.HideWebPanel();
    // Hiding twice shrinks the dialog only once, so hiding is idempotent.
    dialog.HideWebPanel();
    EXPECT_EQ(dialog.GetClientHeight(), 474 - 166 - 126);
    dialog.ShowWebPanel();
    EXPECT_EQ(dialog.GetClientHeight(), 474 - 166);

    // A page out of its time window hides the panel.
    WriteData("loginstart.html", "<!--html_file_time_end=1000--><html><body>old</body></html>");
    dialog.ShowLoginPage();
    EXPECT_FALSE(dialog.IsWebPanelShown());
}

TEST_F(LoginDialog, PasswordRecoveryNamesTheSupportMailSetting)
{
    std::wstring shown;
    SetMessageBoxAutoAnswer([&](const MessageBoxRequest& request) {
        shown = request.m_Caption + L"|" + request.m_Text;
        return 1;
    });
    // The recovery box quotes this setting's address, and the auto answer records caption and text
    // joined by "|".
    ASSERT_TRUE(WriteSetting("SupportMail", "help@example.net"));
    TFormLoginDlg dialog(nullptr);
    dialog.SpeedButtonPwd->click();
    // The auto answer is cleared right after the click, so later tests get real boxes again.
    SetMessageBoxAutoAnswer({});
    EXPECT_EQ(shown, L"找回密码|如您忘记登录密码，请向 help@example.net 发邮件申诉找回。");
}

struct SizedLinkCase {
    const wchar_t* link;  // after "iwhttp"
    bool valid;
    int width;
    int height;
};

TEST(LoginPageLinks, SizedLinks)
{
    const std::vector<SizedLinkCase> cases = {
        {L"800x600://host/page", true, 800, 600},
        {L"640://host/page", true, 640, 640},
        {L"640x0://host/page", true, 640, 640},
        {L"://host/page", true, 0, 0},
        {L"x://host/page", true, 0, 0},
        {L"0x0://host/page", true, 0, 0},
        {L"800x600", false, 0, 0},
    };
    for (const SizedLinkCase& row : cases) {
        const SizedLink link = ParseSizedLink(row.link);
        EXPECT_EQ(link.m_Valid, row.valid) << row.link;
        EXPECT_EQ(link.m_Width, row.width) << row.link;
        EXPECT_EQ(link.m_Height, row.height) << row.link;
    }
    // The parsed URL is "http" followed by everything after the size.
    EXPECT_EQ(ParseSizedLink(L"800x600://host/p?a=1").m_Url, L"http://host/p?a=1");
    EXPECT_EQ(ClassifyLoginLink(L"iwhttp800x600://h/p", false), LoginLinkAction::WebDialog);
    // An uppercase scheme still goes to the desktop browser. Only a path checked with the second
    // argument set is navigated within the panel.
    EXPECT_EQ(ClassifyLoginLink(L"HTTPS://h/p", false), LoginLinkAction::DesktopBrowser);
    EXPECT_EQ(ClassifyLoginLink(L"/data/kavrelL/a.html", true), LoginLinkAction::Navigate);
    EXPECT_EQ(ClassifyLoginLink(L"file:///etc/passwd", false), LoginLinkAction::Ignore);
    EXPECT_EQ(ClassifyLoginLink(L"qnclose:join", false), LoginLinkAction::Ignore);
    EXPECT_EQ(ClassifyLoginLink(L"javascript:alert(1)", false), LoginLinkAction::Ignore);
}

TEST_F(LoginDialog, LinksOfTheLoginPage)
{
    WriteData("loginstart.html", "<html><body>x</body></html>");
    WriteData("other.html", "<html><body>y</body></html>");
    TFormLoginDlg dialog(nullptr);
    std::vector<std::wstring> dialogs, browsers;
    dialog.m_OpenWebDialog = [&](const std::wstring& url, int width, int height) {
        dialogs.push_back(url + L" " + std::to_wstring(width) + L"x" + std::to_wstring(height));
    };
    dialog.m_OpenLink = [&](const std::wstring& url) {
        browsers.push_back(url);
        return true;
    };
    CWebView& view = *dialog.WebBrowserMain;
    // Every call here returns false. A sized link opens the web dialog, and one with 0 by 0 is
    // expected to open none. A plain https link goes to the browser, and the rest are dropped.
    EXPECT_FALSE(view.Navigate(L"iwhttp800x600://host/page"));
    EXPECT_FALSE(view.Navigate(L"iwhttp0x0://host/page"));
    EXPECT_FALSE(view.Navigate(L"iwhttp800x600"));
    EXPECT_FALSE(view.Navigate(L"https://example.org/"));
    EXPECT_FALSE(view.Navigate(L"file:///etc/hostname"));
    EXPECT_FALSE(view.Navigate(L"qnclose:join"));
    const std::string folder = m_Home.dataFolder() + "kavrelL/";
    // The path leaves the data folder through "../..", so it is refused. The sibling page inside
    // the folder is loaded, and it is the only call that returns true.
    EXPECT_FALSE(view.Navigate(QString::fromStdString(folder + "../../outside.html").toStdWString()));
    EXPECT_TRUE(view.Navigate(QString::fromStdString(folder + "other.html").toStdWString()));
    EXPECT_EQ(dialogs, (std::vector<std::wstring>{L"http://host/page 800x600"}));
    EXPECT_EQ(browsers, (std::vector<std::wstring>{L"https://example.org/"}));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("y")));
}

TEST_F(LoginDialog, PictureOfTheDialog)
{
    WriteData("gameareas.json", TwoAreas);
    WriteData("loginstart.html",
              "<html><body style='background:#f4f0e6'><p style='color:#7a2e0e'><b>Tessoran</b> "
              "本地服务器已就绪。</p><p>没有账号？可以先点“游客试玩”。</p></body></html>");
    // A remembered account whose area is in the file, so the picture shows filled-in fields with
    // the first area selected.
    Remember({{L"ann", L"secret", L"东区"}});
    TFormLoginDlg dialog(nullptr);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h8-login.png")));
}

TEST(WaitConnectDialog, HiddenWithTagOneClosesTheMainWindowWithTagZeroNothing)
{
    EnsureFonts();
    int closes = 0;
    TFormWaitConnectDlg dialog(nullptr, [&] { ++closes; });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("重新连接"));
    EXPECT_EQ(dialog.btCancel->text(), QStringLiteral("取消(&C)"));
    // With tag 0, hiding the notice does not close the main window. With tag 1, cancelling hides
    // the notice and closes the main window exactly once.
    dialog.Tag = 0;
    dialog.show();
    dialog.hide();
    EXPECT_EQ(closes, 0);
    dialog.Tag = 1;
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h8-waitconnect.png")));
    dialog.btCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closes, 1);
}

}  // namespace
