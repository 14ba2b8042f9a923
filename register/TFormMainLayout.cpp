// The registration form's controls: places, sizes, texts and limits.

#include "register/TFormMain.h"
#include "register/TLabeledEdit.h"
#include "scene/FontFaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The form's client area in pixels; setFixedSize below keeps it at exactly this size, and every
// geometry in this file is an absolute pixel position inside it or inside a group box.
constexpr int CLIENT_WIDTH = 578;
constexpr int CLIENT_HEIGHT = 495;
// The form's font: Tahoma, 11 pixels.
constexpr int FONT_PIXELS = 11;

// Places a label at left,top and sizes it to its text with adjustSize; red recolours only the
// palette's WindowText role. A label made with empty text, such as Label8, gets the size of that
// empty text.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, bool red = false)
{
    auto* label = new QLabel(text, parent);
    if (red) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        label->setPalette(palette);
    }
    label->move(left, top);
    label->adjustSize();
    return label;
}

// Every edit is 21 pixels high and TLabeledEdit puts its caption to the left of left. A maxLength
// of 0 or less leaves Qt's own default limit, as leGVC does.
TLabeledEdit* MakeEdit(QWidget* parent, const QString& label, int left, int top, int width, int maxLength,
                       bool password = false)
{
    auto* edit = new TLabeledEdit(parent, label, left, top, width, 21);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace

void TFormMain::CreateComponents()
{
    setWindowTitle(QStringLiteral("用户注册"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Pixel size rather than point size keeps the text height independent of the screen's DPI, in
    // step with the pixel geometry used everywhere here.
    QFont formFont(ResolveFontFamily(L"Tahoma"));
    formFont.setPixelSize(FONT_PIXELS);
    setFont(formFont);
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);

    GroupBoxMust = new QGroupBox(QStringLiteral(" 必填内容 "), this);
    GroupBoxMust->setGeometry(8, 8, 559, 289);
    // Controls below are children of the group box, so their coordinates count from its top-left
    // corner, not the form's.
    QWidget* must = GroupBoxMust;
    leUserName = MakeEdit(must, QStringLiteral("用户帐号: "), 72, 24, 153, 10);
    Label1 = MakeLabel(must, QStringLiteral("注册用于登录的帐号，允许4-10个字母、数字或中文。"), 240, 27);
    lePwd = MakeEdit(must, QStringLiteral("登录密码: "), 72, 51, 153, 20, true);
    Label2 = MakeLabel(must, QStringLiteral("登录的密码，6-20位字母、数字或中文；字母区分大小写。"), 240, 54);
    leRepwd = MakeEdit(must, QStringLiteral("重复密码: "), 72, 78, 153, 20, true);
    Label3 = MakeLabel(must, QStringLiteral("把上面的密码重复输入一遍以确保正确。"), 240, 81);
    leEmail = MakeEdit(must, QStringLiteral("电子邮件: "), 72, 105, 153, 50);
    Label4 = MakeLabel(must, QStringLiteral("请输入有效的电子邮件地址，密码丢失找回之用。"), 240, 108);
    leRealName = MakeEdit(must, QStringLiteral("真实姓名: "), 72, 132, 153, 20);
    Label10 = MakeLabel(must, QStringLiteral("请填写您的真实姓名。"), 240, 135);
    leIDCard = MakeEdit(must, QStringLiteral("身份证: "), 72, 165, 153, 18);
    Label8 = MakeLabel(must, QString(), 240, 168, true);
    LabelSex = MakeLabel(must, QStringLiteral("角色性别: "), 14, 203);
    rbFemale = new QRadioButton(QStringLiteral("女"), must);
    // The radio buttons sit two pixels above the row top of 203 used by LabelSex; neither is
    // checked here.
    rbFemale->move(105, 203 - 2);
    rbFemale->adjustSize();
    rbMale = new QRadioButton(QStringLiteral("男"), must);
    rbMale->move(160, 203 - 2);
    rbMale->adjustSize();
    Label5 = MakeLabel(must, QStringLiteral("请选择您在游戏中的角色性别。"), 240, 202);
    lePhone = MakeEdit(must, QStringLiteral("联系电话: "), 72, 226, 153, 20);
    Label9 = MakeLabel(must, QStringLiteral("请正确填写联系电话。如获奖将通过该电话联系。"), 240, 229, true);
    // The captcha text has no limit of its own; only its first bytes are sent.
    leGVC = MakeEdit(must, QStringLiteral("验证码:"), 72, 255, 82, 0);
    // TImage centres its picture without scaling, so a picture larger than 60 by 25 is clipped at
    // its edges.
    ImageGVC = new TImage(must);
    ImageGVC->setGeometry(165, 253, 60, 25);
    Label11 = MakeLabel(must, QStringLiteral("请输入验证码，如看不清请点击图片更换验证码。"), 240, 258);

    GroupBoxOptional = new QGroupBox(QStringLiteral(" 选填内容 "), this);
    GroupBoxOptional->setGeometry(8, 306, 559, 144);
    QWidget* optional = GroupBoxOptional;
    LabelQuestion = MakeLabel(optional, QStringLiteral("安全问题: "), 12, 30);
    cbQuestion = new QComboBox(optional);
    cbQuestion->setGeometry(70, 27, 187, 21);
    cbQuestion->addItems({QStringLiteral("您最喜爱的书是什么?"), QStringLiteral("您最爱玩的游戏是什么?"),
                          QStringLiteral("您最喜爱的食物是什么?"), QStringLiteral("您最敬佩的人是谁?"),
                          QStringLiteral("您注册时的工作单位是什么?"), QStringLiteral("设一个什么密码做保护?")});
    // Index -1 leaves no question selected, so the optional question starts blank.
    cbQuestion->setCurrentIndex(-1);
    Label6 = MakeLabel(optional, QStringLiteral("请选择一个安全问题，用以提升帐号安全。"), 269, 30);
    leAnswer = MakeEdit(optional, QStringLiteral("问题回答: "), 70, 58, 187, 30);
    Label7 = MakeLabel(optional, QStringLiteral("填入所选问题的答案。"), 269, 61);
    leReferrer = MakeEdit(optional, QStringLiteral("推荐人: "), 70, 87, 187, 10);
    Label12 = MakeLabel(optional, QStringLiteral("请准确填写推荐人的用户名。"), 269, 90);
    Label13 = MakeLabel(optional,
                        QStringLiteral("填写推荐人的用户名，在您玩游戏的同时，您的推荐人也可以获得推荐分。"), 70, 116,
                        true);

    cbAgreement = new QCheckBox(this);
    cbAgreement->setGeometry(20, 464, 17, 17);
    cbAgreement->setChecked(true);
    llAgreement = new QLabel(this);
    llAgreement->setGeometry(43, 464, 184, 17);
    llAgreement->setTextFormat(Qt::RichText);
    // With external links off, clicking a link in the rich text only emits linkActivated instead
    // of opening a browser.
    llAgreement->setOpenExternalLinks(false);
    llAgreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    // The ampersand makes R the button's mnemonic (Alt+R); btCancel's caption does the same for C.
    btReg = new QPushButton(QStringLiteral("注册(&R)"), this);
    btReg->setGeometry(389, 456, 75, 25);
    btCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btCancel->setGeometry(470, 456, 75, 25);

    // Only the interval is set here; the timer is not started.
    TimerWait.setInterval(REGISTER_WAIT_MS);

    // Tab order follows the fields from top to bottom.
    QWidget* order[] = {leUserName, lePwd,   leRepwd,    leEmail,     leRealName, leIDCard, rbFemale, rbMale,
                        lePhone,    leGVC,   cbQuestion, leAnswer,    leReferrer, cbAgreement, btReg,  btCancel};
    // Starting at 1 chains neighbouring pairs: the 16 widgets give 15 setTabOrder calls, each
    // placing order[i] right after order[i - 1].
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}
