/*
 * Builds the change-password dialog at fixed pixel positions and routes every close through done,
 * which asks FormCloseQuery. For an accepted close, that query runs CheckChangePassword on the
 * three edits. A failure shows a message box and moves focus to the field it names; a pass copies
 * the old and new passwords into the results. The constructor must build the widgets
 * (CreateComponents) before FormCreate retitles the dialog with the user name.
 */
#include "client/lobby/TFormChgPwdDlg.h"

#include "client/lobby/ChangePasswordChecks.h"
#include "client/lobby/StarPasswordStyle.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int EditLeft = 144;
constexpr int EditWidth = 161;
constexpr int EditHeight = 24;
constexpr int LabelSpacing = 3;  // between a labelled edit's label and the edit

}  // namespace

TFormChgPwdDlg::TFormChgPwdDlg(QWidget* owner, std::wstring userName)
    : QDialog(owner), m_UserName(std::move(userName))
{
    CreateComponents();
    FormCreate();
}

void TFormChgPwdDlg::CreateComponents()
{
    setObjectName("FormChgPwdDlg");
    setWindowTitle(QStringLiteral("修改登录密码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(16);
    setFont(formFont);
    setFixedSize(DesignClientWidth, DesignClientHeight);

    GroupBoxMain = new QGroupBox(QStringLiteral(" 请填写以下信息 "), this);
    GroupBoxMain->setObjectName("GroupBoxMain");
    GroupBoxMain->setGeometry(8, 16, 601, 153);

    leOldPwd = AddLabeledEdit("leOldPwd", QStringLiteral("当前登录密码:"), 32);
    leNewPwd = AddLabeledEdit("leNewPwd", QStringLiteral("新登录密码:"), 72);
    leReNewPwd = AddLabeledEdit("leReNewPwd", QStringLiteral("重复新登录密码:"), 112);

    const auto addHint = [this](const char* name, const QString& text, int top) {
        auto* label = new QLabel(text, GroupBoxMain);
        label->setObjectName(name);
        label->move(328, top);
        label->adjustSize();
        return label;
    };
    Label1 = addHint("Label1", QStringLiteral("请输入当前正在使用的旧密码"), 35);
    Label2 = addHint("Label2", QStringLiteral("请输入新的登录密码"), 75);
    Label3 = addHint("Label3", QStringLiteral("请重复输入新的登录密码以确保正确"), 115);

    ButtonOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setGeometry(408, 185, 83, 30);
    ButtonOK->setDefault(true);
    // OK and Cancel both go through done, so the close query runs for them too. QDialog routes Esc
    // through reject to done(Rejected) as well.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    ButtonCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(504, 185, 83, 30);
    ButtonCancel->setAutoDefault(false);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

QLineEdit* TFormChgPwdDlg::AddLabeledEdit(const char* name, const QString& label, int top)
{
    auto* edit = new QLineEdit(GroupBoxMain);
    edit->setObjectName(name);
    edit->setGeometry(EditLeft, top, EditWidth, EditHeight);
    edit->setEchoMode(QLineEdit::Password);
    // Each edit gets its own style object, made its child so that it is deleted with the edit.
    auto* passwordStyle = new CStarPasswordStyle;
    passwordStyle->setParent(edit);  // freed with the edit
    edit->setStyle(passwordStyle);
    auto* caption = new QLabel(label, GroupBoxMain);
    caption->setObjectName(QStringLiteral("%1Label").arg(QLatin1String(name)));
    caption->adjustSize();
    // The caption's right edge sits 3 pixels left of the edit, and it is centred vertically.
    // Example: a caption 100 × 18 gives x = 144 − 3 − 100 = 41 and y = top + 3.
    caption->move(EditLeft - LabelSpacing - caption->width(), top + (EditHeight - caption->height()) / 2);
    caption->setBuddy(edit);
    return edit;
}

void TFormChgPwdDlg::FormCreate()
{
    setWindowTitle(QStringLiteral("修改登录密码 - 当前用户名: ") + ToQString(m_UserName));
}

void TFormChgPwdDlg::done(int result)
{
    if (FormCloseQuery(result))
        QDialog::done(result);
}

bool TFormChgPwdDlg::FormCloseQuery(int result)
{
    // Clearing first means a rejected close or a failed check leaves both results empty; only a
    // passing accepted close fills them.
    m_OldPassword.clear();
    m_NewPassword.clear();
    if (result != QDialog::Accepted)
        return true;
    const std::optional<ChangePasswordFailure> failure =
        CheckChangePassword(leOldPwd->text(), leNewPwd->text(), leReNewPwd->text());
    if (failure) {
        MessageBox(this, FromQString(failure->m_Text), L"错误", MB_ICONWARNING | MB_OK);
        // Focus moves to whichever field the check names, so the user can correct it right away.
        switch (failure->m_Focus) {
        case ChangePasswordFailure::Field::OldPassword: leOldPwd->setFocus(); break;
        case ChangePasswordFailure::Field::NewPassword: leNewPwd->setFocus(); break;
        case ChangePasswordFailure::Field::RepeatPassword: leReNewPwd->setFocus(); break;
        }
        // Returning false keeps the dialog open with the texts as typed.
        return false;
    }
    m_OldPassword = FromQString(leOldPwd->text());
    m_NewPassword = FromQString(leNewPwd->text());
    return true;
}
