/*
 * Runs the login dialog. Saved accounts fill the username box and pick each account's password,
 * remember flag and area. The game-areas file gives the area buttons and decides whether the guest
 * button shows. A local HTML page appears in a web panel when it exists and IsHtmlFileInTime
 * accepts it. The window height is tracked in m_ClientHeight: showing or hiding the web panel adds
 * or removes its height, and the first show removes the area group's height. Registration results
 * come back through the launcher's callbacks and refill the fields. Links clicked on the page are
 * routed by ClassifyLoginLink.
 */
#include "client/lobby/TFormLoginDlg.h"

#include "client/lobby/CRegistrationLauncher.h"
#include "client/lobby/CWebView.h"
#include "client/lobby/LoginPageLinks.h"
#include "client/lobby/StarPasswordStyle.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "platform/core/window_front.h"
#include "qnp/log.h"
#include "util/htmlmarkers.h"
#include "util/paths.h"
#include "util/settings.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

#include <filesystem>

namespace {

// The area name the guest button sets in place of the chosen area.
constexpr const wchar_t* GuestArea = L"Anonymous";
constexpr const char* DefaultSupportMail = "support@tessoran.example";

// ShowLoginPage shows the web panel only when this file exists.
std::wstring LoginPagePath()
{
    return GetAppDataFolder() + L"kavrelL/loginstart.html";
}

// Example: 0x000000FF gives "#ff0000", 0x00FF0000 gives "#0000ff". The top byte is dropped.
QString ColourName(int colour)
{
    // A VCL colour, 0x00BBGGRR.
    const auto value = static_cast<uint32_t>(colour);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF))
        .name();
}

}  // namespace

TFormLoginDlg::TFormLoginDlg(QWidget* owner, bool relogin)
    : QDialog(owner),
      m_Relogin(relogin),
      m_Registration(std::make_unique<CRegistrationLauncher>(RegistrationHandlers{
          [this](const std::optional<std::wstring>& account, const std::optional<std::wstring>& password) {
              OnRegistered(account, password);
          },
          [this] { OnRegistrationClosed(); }}))
{
    // FormCreate fills widgets that only exist after CreateComponents.
    CreateComponents();
    FormCreate();
}

TFormLoginDlg::~TFormLoginDlg() = default;

void TFormLoginDlg::CreateComponents()
{
    setObjectName("FormLoginDlg");
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("新宋体"));
    formFont.setPixelSize(16);
    setFont(formFont);
    // Every height change goes through SetClientHeight, so later steps can add to or take from
    // m_ClientHeight.
    SetClientHeight(DesignClientHeight);

    GroupBoxInput = new QGroupBox(QStringLiteral(" 输入登录信息 "), this);
    GroupBoxInput->setObjectName("GroupBoxInput");
    GroupBoxInput->setGeometry(8, 8, 465, 105);

    LabelUsername = new QLabel(QStringLiteral("用户名(&U):"), GroupBoxInput);
    LabelUsername->setObjectName("LabelUsername");
    LabelUsername->move(14, 32);
    LabelUsername->adjustSize();
    LabelPassword = new QLabel(QStringLiteral("密码(&P):"), GroupBoxInput);
    LabelPassword->setObjectName("LabelPassword");
    LabelPassword->move(14, 68);
    LabelPassword->adjustSize();

    ComboBoxUsername = new QComboBox(GroupBoxInput);
    ComboBoxUsername->setObjectName("ComboBoxUsername");
    ComboBoxUsername->setEditable(true);
    ComboBoxUsername->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxUsername->lineEdit()->setMaxLength(TextMaxLength);
    ComboBoxUsername->setGeometry(100, 29, 173, 24);
    LabelUsername->setBuddy(ComboBoxUsername);

    EditPassword = new QLineEdit(GroupBoxInput);
    EditPassword->setObjectName("EditPassword");
    EditPassword->setMaxLength(TextMaxLength);
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* passwordStyle = new CStarPasswordStyle;
    passwordStyle->setParent(EditPassword);  // freed with the field
    EditPassword->setStyle(passwordStyle);
    EditPassword->setGeometry(100, 65, 173, 24);
    LabelPassword->setBuddy(EditPassword);

    CheckBoxRememberPwd = new QCheckBox(QStringLiteral("记住密码"), GroupBoxInput);
    CheckBoxRememberPwd->setObjectName("CheckBoxRememberPwd");
    CheckBoxRememberPwd->setGeometry(283, 69, 86, 17);
    CheckBoxRememberPwd->setMinimumWidth(CheckBoxRememberPwd->sizeHint().width());

    auto makeSpeedButton = [this](const char* name, const QString& caption, int left, int top) {
        auto* button = new QPushButton(caption, GroupBoxInput);
        button->setObjectName(name);
        button->setGeometry(left, top, 82, 26);
        button->setAutoDefault(false);
        // No focus: these buttons stay out of the tab chain, and clicking them keeps the caret in
        // the input fields.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    SpeedButtonReg = makeSpeedButton("SpeedButtonReg", QStringLiteral("注册账号"), 283, 28);
    SpeedButtonDel = makeSpeedButton("SpeedButtonDel", QStringLiteral("删除记录"), 371, 28);
    SpeedButtonPwd = makeSpeedButton("SpeedButtonPwd", QStringLiteral("找回密码"), 371, 64);

    GroupBoxSelectGameType = new QGroupBox(QStringLiteral(" 选择游戏分区 "), this);
    GroupBoxSelectGameType->setObjectName("GroupBoxSelectGameType");
    GroupBoxSelectGameType->setGeometry(8, 119, 465, 166);
    ButtonGroupArea = new QWidget(GroupBoxSelectGameType);
    ButtonGroupArea->setObjectName("ButtonGroupArea");
    ButtonGroupArea->setGeometry(16, 24, 433, 129);
    QFont areaFont(QStringLiteral("新宋体"));
    areaFont.setPixelSize(32);
    ButtonGroupArea->setFont(areaFont);
    // Hidden, yet RebuildAreaButtonWidgets still creates the area buttons inside it.
    ButtonGroupArea->hide();
    // Each area button's height, and also the vertical step between buttons.
    m_ButtonHeightTag = AreaButtonHeight;

    PanelWeb = new QFrame(this);
    PanelWeb->setObjectName("PanelWeb");
    PanelWeb->setFrameShape(QFrame::NoFrame);
    PanelWeb->setGeometry(-1, 352, 483, 122);
    WebBrowserMain = new CWebView(PanelWeb);
    WebBrowserMain->setObjectName("WebBrowserMain");
    WebBrowserMain->SetAllowedFolder(GetAppDataFolder() + L"kavrelL/");
    PanelWebResize();

    auto makeButton = [this](const char* name, const QString& caption, int left) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setGeometry(left, 298, 113, 36);
        return button;
    };
    ButtonLogin = makeButton("ButtonLogin", QStringLiteral("登录(&L)"), 225);
    ButtonLogin->setDefault(true);
    // The caption depends on m_Relogin and is set in FormCreate.
    ButtonCancel = makeButton("ButtonCancel", QString(), 344);
    ButtonAnonymous = makeButton("ButtonAnonymous", QStringLiteral("游客试玩(&A)"), 24);
    ButtonAnonymous->setAutoDefault(false);

    // The tab order the form's controls are placed in.
    setTabOrder(ComboBoxUsername, EditPassword);
    setTabOrder(EditPassword, CheckBoxRememberPwd);
    setTabOrder(CheckBoxRememberPwd, ButtonAnonymous);
    setTabOrder(ButtonAnonymous, ButtonLogin);
    setTabOrder(ButtonLogin, ButtonCancel);

    // After Accepted, the caller reads the choices through GetUserName, GetPassword and
    // IsRememberPwd.
    connect(ButtonLogin, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonAnonymous, &QPushButton::clicked, this, [this] { ButtonAnonymousClick(); });
    connect(SpeedButtonReg, &QPushButton::clicked, this, [this] { SpeedButtonRegClick(); });
    connect(SpeedButtonDel, &QPushButton::clicked, this, [this] { SpeedButtonDelClick(); });
    connect(SpeedButtonPwd, &QPushButton::clicked, this, [this] { SpeedButtonPwdClick(); });
    // Only the player's own typing or picking counts, not the texts the
    // dialog sets itself.
    connect(ComboBoxUsername->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBoxUsernameChange(); });
    connect(ComboBoxUsername, &QComboBox::activated, this, [this] { ComboBoxUsernameChange(); });
    WebBrowserMain->SetBeforeNavigate(
        [this](const std::wstring& url, bool& cancel) { WebBrowserMainBeforeNavigate2(url, cancel); });
}

void TFormLoginDlg::FormCreate()
{
    ButtonCancel->setText(m_Relogin ? QStringLiteral("取消(&C)") : QStringLiteral("退出(&C)"));
    // Areas load before the accounts are filled in, because FillForAccount looks up the account's
    // area in m_Areas.
    LoadGameAreas();
    ComboBoxUsername->clear();
    ComboBoxUsername->setEditText(QString());
    EditPassword->clear();
    CheckBoxRememberPwd->setChecked(false);
    // Saved accounts are listed in stored order, and the first one is preselected with its
    // details.
    for (int i = 0; i < m_SavePwd.GetCount(); ++i)
        ComboBoxUsername->addItem(ToQString(m_SavePwd.GetAccount(i)));
    if (m_SavePwd.GetCount() > 0) {
        ComboBoxUsername->setCurrentIndex(0);
        FillForAccount(m_SavePwd.GetAccount(0));
    }
    ShowLoginPage();
    // Runs last so that the area index FillForAccount picked is clamped.
    RefreshAreaButtons();
}

void TFormLoginDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_Shown keeps the layout shift to the first show; a second run would move everything up
    // again.
    if (!m_Shown) {
        m_Shown = true;
        FormShow();
    }
}

void TFormLoginDlg::FormShow()
{
    // The area group leaves the layout: what is below it moves up.
    const int groupHeight = GroupBoxSelectGameType->height();
    // Example: a 166 px group and a button top of 298 give 132.
    const int buttonTop = ButtonLogin->y() - groupHeight;
    for (QPushButton* button : {ButtonLogin, ButtonCancel, ButtonAnonymous})
        button->move(button->x(), buttonTop);
    PanelWeb->move(PanelWeb->x(), PanelWeb->y() - groupHeight);
    // m_ClientHeight may already include the web panel that FormCreate showed.
    SetClientHeight(m_ClientHeight - groupHeight);
    GroupBoxSelectGameType->hide();
    // The panel now starts at x 0 and spans the full design width.
    PanelWeb->setGeometry(0, PanelWeb->y(), DesignClientWidth, PanelWeb->height());
    PanelWebResize();
    RefreshAreaButtons();
}

void TFormLoginDlg::PanelWebResize()
{
    // The browser's own border stays outside the panel's visible area.
    WebBrowserMain->setGeometry(-2, -2, PanelWeb->width() + 4, PanelWeb->height() + 4);
}

void TFormLoginDlg::SetClientHeight(int height)
{
    m_ClientHeight = height;
    // The fixed size keeps the player from resizing the window.
    setFixedSize(DesignClientWidth, height);
}

void TFormLoginDlg::LoadGameAreas()
{
    m_Areas.LoadFile(GetGameAreasPath());
    // The guest button appears only when the areas file names an anonymous host.
    ButtonAnonymous->setVisible(!m_Areas.GetAnonymousHost().empty());
}

void TFormLoginDlg::ShowLoginPage()
{
    const std::wstring path = LoginPagePath();
    // A missing page hides the panel and navigates nowhere.
    if (!std::filesystem::exists(std::filesystem::path(WideToUtf8(path)))) {
        HideWebPanel();
        return;
    }
    // The page loads either way, but the panel is shown only when the file's UTF-8 text passes
    // IsHtmlFileInTime.
    WebBrowserMain->Navigate(path);
    if (IsHtmlFileInTime(ReadTextFile(path, kTextUtf8)))
        ShowWebPanel();
    else
        HideWebPanel();
}

void TFormLoginDlg::ShowWebPanel()
{
    // The flag makes showing idempotent, so the panel's height plus 4 px is added only once;
    // HideWebPanel mirrors this.
    if (m_WebPanelShown)
        return;
    SetClientHeight(m_ClientHeight + PanelWeb->height() + 4);
    PanelWeb->show();
    m_WebPanelShown = true;
}

void TFormLoginDlg::HideWebPanel()
{
    if (!m_WebPanelShown)
        return;
    SetClientHeight(m_ClientHeight - PanelWeb->height() - 4);
    PanelWeb->hide();
    m_WebPanelShown = false;
}

void TFormLoginDlg::RefreshAreaButtons()
{
    // Clamping: a negative index or one past the end becomes 0, and no areas gives -1. Example:
    // with 3 areas, index 5 becomes 0.
    if (m_AreaIndex < 0)
        m_AreaIndex = 0;
    if (m_AreaIndex >= m_Areas.GetCount())
        m_AreaIndex = 0;
    if (m_Areas.GetCount() == 0)
        m_AreaIndex = -1;
    m_AreaButtons.clear();
    for (int i = 0; i < m_Areas.GetCount(); ++i) {
        AreaButton button;
        button.m_Caption =
            (i == m_AreaIndex ? m_Areas.GetButtonSelected() : m_Areas.GetButtonUnselected()) + m_Areas.GetCaption(i);
        // With no hint, the tooltip falls back to the caption.
        button.m_Hint = m_Areas.GetHint(i).empty() ? m_Areas.GetCaption(i) : m_Areas.GetHint(i);
        m_AreaButtons.push_back(button);
    }
    // With no areas, m_SelectedAreaName keeps its earlier value.
    if (m_AreaIndex >= 0)
        m_SelectedAreaName = m_Areas.GetCaption(m_AreaIndex);
    RebuildAreaButtonWidgets();
}

void TFormLoginDlg::RebuildAreaButtonWidgets()
{
    // Old buttons are deleted first, so the group always matches m_AreaButtons exactly.
    for (QWidget* child : ButtonGroupArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    QFont font = ButtonGroupArea->font();
    font.setBold(m_Areas.IsButtonBold());
    const QString style = QStringLiteral("color: %1; text-align: left;").arg(ColourName(m_Areas.GetButtonColor()));
    int top = 0;
    for (const AreaButton& area : m_AreaButtons) {
        auto* button = new QPushButton(ToQString(area.m_Caption), ButtonGroupArea);
        button->setFont(font);
        button->setStyleSheet(style);
        button->setToolTip(ToQString(area.m_Hint));
        // Buttons stack from the top, each the group's full width.
        button->setGeometry(0, top, ButtonGroupArea->width(), m_ButtonHeightTag);
        top += m_ButtonHeightTag;
    }
}

void TFormLoginDlg::FillForAccount(const std::wstring& account)
{
    // An empty remembered password leaves "记住密码" unchecked.
    const std::wstring password = m_SavePwd.GetPassword(account);
    EditPassword->setText(ToQString(password));
    CheckBoxRememberPwd->setChecked(!password.empty());
    // Whatever FindArea returns is clamped by the RefreshAreaButtons that every caller runs next.
    m_AreaIndex = m_Areas.FindArea(m_SavePwd.GetAreaName(account));
}

void TFormLoginDlg::ComboBoxUsernameChange()
{
    FillForAccount(GetUserName());
    RefreshAreaButtons();
}

void TFormLoginDlg::SpeedButtonDelClick()
{
    const int index = ComboBoxUsername->currentIndex();
    const std::wstring account = GetUserName();
    // Only the listed account shown unedited is deleted. A typed or changed name removes nothing.
    if (account.empty() || index < 0 || ComboBoxUsername->itemText(index) != ComboBoxUsername->currentText())
        return;
    // Save runs only when Remove reported a removal. A failed save is logged, and the item still
    // leaves the list.
    if (m_SavePwd.Remove(account) && !m_SavePwd.Save())
        Log(4, "The remembered accounts could not be saved");
    ComboBoxUsername->removeItem(index);
    if (ComboBoxUsername->count() > 0) {
        // The item that moved into the removed slot is selected, or the new last one. Example:
        // removing index 2 of 3 selects index 1.
        const int next = std::min(index, ComboBoxUsername->count() - 1);
        ComboBoxUsername->setCurrentIndex(next);
        // Reset first, then FillForAccount replaces it with the account's stored area.
        m_AreaIndex = 0;
        FillForAccount(GetUserName());
    } else {
        ComboBoxUsername->setCurrentIndex(-1);
        ComboBoxUsername->setEditText(QString());
        EditPassword->clear();
        CheckBoxRememberPwd->setChecked(false);
        m_AreaIndex = 0;
    }
    RefreshAreaButtons();
}

void TFormLoginDlg::SpeedButtonPwdClick()
{
    // The address comes from the settings, with the built-in one as the fallback.
    const std::string mail = ReadSetting("SupportMail").value_or(DefaultSupportMail);
    MessageBox(this, L"如您忘记登录密码，请向 " + Utf8ToWide(mail) + L" 发邮件申诉找回。", L"找回密码",
               MB_ICONINFORMATION | MB_OK);
}

void TFormLoginDlg::ButtonAnonymousClick()
{
    // Overrides the area before the Login click accepts the dialog, so the caller sees the guest
    // area.
    m_SelectedAreaName = GuestArea;
    ButtonLogin->click();
}

void TFormLoginDlg::SpeedButtonRegClick()
{
    // One Ravinor at a time; the launcher says no while one is known or runs.
    m_Registration->Start(m_Areas.GetLobbyHost(), m_Areas.GetLobbyPort());
}

void TFormLoginDlg::OnRegistered(const std::optional<std::wstring>& account,
                                 const std::optional<std::wstring>& password)
{
    // Deselecting makes the registered account show as typed text. A part that is absent leaves
    // its field as it was.
    ComboBoxUsername->setCurrentIndex(-1);
    if (account)
        ComboBoxUsername->setEditText(ToQString(*account));
    if (password)
        EditPassword->setText(ToQString(*password));
    CheckBoxRememberPwd->setChecked(false);
    BringWindowToFront(this);
    m_AreaIndex = 0;
    RefreshAreaButtons();
}

void TFormLoginDlg::OnRegistrationClosed()
{
    BringWindowToFront(this);
}

void TFormLoginDlg::WebBrowserMainBeforeNavigate2(const std::wstring& url, bool& cancel)
{
    // A URL counts as a local page when AllowedLocalPath returns a non-empty path.
    const bool localPage = !WebBrowserMain->AllowedLocalPath(url).empty();
    switch (ClassifyLoginLink(url, localPage)) {
    case LoginLinkAction::WebDialog: {
        cancel = true;
        // The size and address are parsed from what follows the URL's first six characters.
        const SizedLink link = ParseSizedLink(url.substr(6));
        // A malformed or non-positive size is dropped, and the navigation stays cancelled.
        if (!link.m_Valid || link.m_Width <= 0 || link.m_Height <= 0)
            return;
        if (m_OpenWebDialog)
            m_OpenWebDialog(link.m_Url, link.m_Width, link.m_Height);
        else
            Log(6, "Login page: no page dialog opener for %s (%d x %d)", WideToUtf8(link.m_Url),
                link.m_Width, link.m_Height);
        return;
    }
    case LoginLinkAction::DesktopBrowser:
        cancel = true;
        if (m_OpenLink)
            m_OpenLink(url);
        return;
    // cancel is left untouched, so the browser follows the link.
    case LoginLinkAction::Navigate: return;
    case LoginLinkAction::Ignore:
        cancel = true;
        Log(6, "Login page: the link %s is ignored", WideToUtf8(url));
        return;
    }
}

std::wstring TFormLoginDlg::GetUserName() const
{
    // For the editable combo, currentText is the edit's text, so a typed name counts.
    return FromQString(ComboBoxUsername->currentText());
}

std::wstring TFormLoginDlg::GetPassword() const
{
    return FromQString(EditPassword->text());
}

bool TFormLoginDlg::IsRememberPwd() const
{
    return CheckBoxRememberPwd->isChecked();
}
