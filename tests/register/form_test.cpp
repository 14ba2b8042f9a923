// The registration form with a recording connection: its controls, the mode
// machine, the captcha and verdict replies, the field checks as the player
// meets them, and the copy-data reports to the starter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <memory>

#include "platform/net/socket_notify.h"
#include "register/TFormMain.h"
#include "register/TLabeledEdit.h"
#include "register_test_support.h"
#include "util/settings.h"

namespace {

// A valid PNG of the captcha's size.
std::vector<uint8_t> CaptchaPng(QColor color)
{
    // Solid colour lets the tests read a single pixel to tell which picture the form shows.
    QImage image(60, 25, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> CaptchaReply(uint32_t id, const std::vector<uint8_t>& picture)
{
    qnp::CRespGVC reply;
    reply.captchaId = id;
    // The length is narrowed to 16 bits; pictures here are at most 4096 bytes.
    reply.length = static_cast<uint16_t>(picture.size());
    // std::copy does no bound check, so the picture must fit reply.picture; the 4097-byte case
    // below is built raw instead.
    std::copy(picture.begin(), picture.end(), reply.picture.begin());
    return PackageBytes(reply);
}

std::vector<uint8_t> VerdictReply(uint8_t result, const std::string& text = {})
{
    qnp::CRespRegister reply;
    reply.result = result;
    reply.text = text;
    return PackageBytes(reply);
}

class RegisterFormTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureRegisterTestApplication(); }

    // A form whose connection is a recording fake; reports are recorded.
    std::unique_ptr<TFormMain> MakeForm(std::vector<std::wstring> parameters = {L"10.1.2.3", L"3400", L"9"})
    {
        TFormMainOptions options;
        options.parameters = std::move(parameters);
        // The fake is owned by the form; m_Socket only borrows it, is valid while that form lives,
        // and is overwritten by each form made.
        options.makeSocket = [this](HWND) {
            auto socket = std::make_unique<CFakeRegisterSocket>();
            m_Socket = socket.get();
            return socket;
        };
        options.sendCopyData = [this](uint64_t window, uintptr_t code, const std::string& bytes) {
            m_Reports.push_back({window, code, bytes});
        };
        // A fixed machine id, so the registration request can be checked for it.
        options.machineId = [] { return std::string("0123456789abcdef0123456789abcdef"); };
        return std::make_unique<TFormMain>(std::move(options));
    }

    // Hands a package straight to the form's packet handler, skipping the socket, so replies can
    // be delivered in any mode.
    void Deliver(TFormMain& form, const std::vector<uint8_t>& package) { form.OnPacket(package.data(), package.size()); }

    void FillValidFields(TFormMain& form)
    {
        form.leUserName->setText(QStringLiteral("新玩家"));
        form.lePwd->setText(QStringLiteral("Secret99"));
        form.leRepwd->setText(QStringLiteral("Secret99"));
        form.leEmail->setText(QStringLiteral("player@example.cn"));
        // Female is chosen here, which the request sends as sex 0.
        form.rbFemale->setChecked(true);
        form.leIDCard->setText(QStringLiteral("11010119900101123X"));
        form.leRealName->setText(QStringLiteral("王小明"));
        form.lePhone->setText(QStringLiteral("13800138000"));
        // Captcha text is filled even when no captcha has arrived, which some tests use to reach
        // the missing-captcha message.
        form.leGVC->setText(QStringLiteral("ac3f"));
    }

    CFakeRegisterSocket* m_Socket = nullptr;  // owned by the form
    std::vector<CopyDataReport> m_Reports;
};

TEST_F(RegisterFormTest, ControlsStandWithTheirTextsLimitsAndPlaces)
{
    auto form = MakeForm();
    EXPECT_EQ(form->size(), QSize(578, 495));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("用户注册"));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->GroupBoxMust->geometry(), QRect(8, 8, 559, 289));
    EXPECT_EQ(form->GroupBoxOptional->geometry(), QRect(8, 306, 559, 144));
    EXPECT_EQ(form->leUserName->geometry(), QRect(72, 24, 153, 21));
    EXPECT_EQ(form->leUserName->EditLabel->text(), QStringLiteral("用户帐号: "));
    // The label must end at least 3 pixels left of the edit's x position, 72.
    EXPECT_LE(form->leUserName->EditLabel->geometry().right(), 72 - 3);
    EXPECT_EQ(form->ImageGVC->geometry(), QRect(165, 253, 60, 25));
    EXPECT_EQ(form->ImageGVC->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form->btReg->geometry(), QRect(389, 456, 75, 25));

    struct Limit {
        TLabeledEdit* edit;
        int maxLength;
    };
    for (const Limit& limit : {Limit{form->leUserName, 10}, Limit{form->lePwd, 20}, Limit{form->leRepwd, 20},
                               Limit{form->leEmail, 50}, Limit{form->leRealName, 20}, Limit{form->leIDCard, 18},
                               Limit{form->lePhone, 20}, Limit{form->leAnswer, 30}, Limit{form->leReferrer, 10}})
        EXPECT_EQ(limit.edit->maxLength(), limit.maxLength) << limit.edit->EditLabel->text().toStdString();
    EXPECT_EQ(form->lePwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->leRepwd->echoMode(), QLineEdit::Password);

    EXPECT_FALSE(form->rbFemale->isChecked());
    EXPECT_FALSE(form->rbMale->isChecked());
    EXPECT_EQ(form->cbQuestion->count(), 6);
    // None of the 6 questions is selected at the start.
    EXPECT_EQ(form->cbQuestion->currentIndex(), -1);
    EXPECT_TRUE(form->cbAgreement->isChecked());
    EXPECT_EQ(form->Label8->text(),
              QStringLiteral("请填写您的真实身份证号码。\n如账号被盗或发生纠纷，身份证是最终的确认凭证。"));
    EXPECT_TRUE(form->llAgreement->text().contains(QStringLiteral("href=\"用户服务协议\"")));
    EXPECT_FALSE(form->TimerWait.isActive());
    // The 25-second wait runs only while registering.
    EXPECT_EQ(form->TimerWait.interval(), 25000);
}

// The registration form opens in the middle of the screen's work area,
// wholly on it.
TEST_F(RegisterFormTest, OpensCentredOnTheScreen)
{
    auto form = MakeForm();
    // Moved to the corner first, so a centred frame can only come from show.
    form->move(0, 0);
    form->show();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // A 1-pixel tolerance allows for rounding when the sizes are odd.
    EXPECT_LE(std::abs(form->frameGeometry().center().x() - work.center().x()), 1);
    EXPECT_LE(std::abs(form->frameGeometry().center().y() - work.center().y()), 1);
    EXPECT_TRUE(work.contains(form->frameGeometry()));
    form->hide();
}

TEST_F(RegisterFormTest, StartReportsCode11AndTheEndCode0)
{
    // The caller value exceeds 32 bits, so the third parameter must be parsed to its full 64-bit
    // width.
    auto form = MakeForm({L"10.1.2.3", L"3400", L"5299989643266"});
    const HWND handle = form->Handle();
    ASSERT_EQ(m_Reports.size(), 1u);
    EXPECT_EQ(m_Reports[0].window, 5299989643266ull);
    EXPECT_EQ(m_Reports[0].code, COPYDATA_REG_STARTED);
    // The first report carries the form's own window handle as decimal text in UTF-16LE.
    EXPECT_EQ(m_Reports[0].bytes, Utf16Le(std::to_wstring(reinterpret_cast<uintptr_t>(handle))));
    form.reset();
    ASSERT_EQ(m_Reports.size(), 2u);
    // With no registration done, the end reports code NONE with an empty body.
    EXPECT_EQ(m_Reports[1].code, COPYDATA_REG_NONE);
    EXPECT_EQ(m_Reports[1].bytes, "");

    // Without a caller window nothing is ever reported.
    m_Reports.clear();
    // A missing third parameter, a caller of 0 and no parameters at all each leave the reports
    // empty.
    MakeForm({L"10.1.2.3", L"3400"}).reset();
    MakeForm({L"10.1.2.3", L"3400", L"0"}).reset();
    MakeForm({}).reset();
    EXPECT_TRUE(m_Reports.empty());
}

TEST_F(RegisterFormTest, ServerDefaultsComeFromTheSettings)
{
    ASSERT_TRUE(WriteSetting("RegisterHost", "192.0.2.7"));
    // A port that is not a number falls back to 3300 while the host setting still applies.
    ASSERT_TRUE(WriteSetting("RegisterPort", "x"));
    auto form = MakeForm({});
    EXPECT_EQ(form->ServerAddress(), "192.0.2.7");
    EXPECT_EQ(form->ServerPort(), 3300);
    ASSERT_TRUE(WriteSetting("RegisterPort", "47001"));
    form = MakeForm({});
    EXPECT_EQ(form->ServerPort(), 47001);
    ASSERT_TRUE(WriteSetting("RegisterHost", ""));
    ASSERT_TRUE(WriteSetting("RegisterPort", ""));
    form = MakeForm({});
    EXPECT_EQ(form->ServerAddress(), "127.0.0.1");
    EXPECT_EQ(form->ServerPort(), 3300);
}

TEST_F(RegisterFormTest, ModeMachineSendsOneRequestPerConnection)
{
    CBoxRecorder boxes;
    auto form = MakeForm();
    form->show();
    // The first show fetches a captcha; a later show does not.
    EXPECT_EQ(form->Mode(), MODE_CAPTCHA);
    // The first show opens a connection in captcha mode.
    EXPECT_EQ(m_Socket->m_Calls, (std::vector<std::string>{"Connect 10.1.2.3:3400"}));
    form->hide();
    form->show();
    EXPECT_EQ(m_Socket->m_Calls.size(), 1u);

    form->OnSocketEvent(SOCKNOTIFY_READY, 0);
    // Two ready notices on one connection still send only one request.
    form->OnSocketEvent(SOCKNOTIFY_READY, 0);  // after a crypt exchange
    ASSERT_EQ(m_Socket->m_Sent.size(), 1u);
    qnp::CReqGVC captchaRequest;
    ASSERT_TRUE(m_Socket->ReadSent(0, captchaRequest));
    EXPECT_EQ(captchaRequest.kind, 4);

    // Registering opens a second connection, disables the form and starts the wait timer.
    form->BeginRegister();
    EXPECT_EQ(form->Mode(), MODE_REGISTER);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(form->TimerWait.isActive());
    form->ImageGVCClick();  // no captcha while registering
    form->BeginRegister();  // nor a second registration
    // The ignored captcha click and second BeginRegister added no connects beyond the one
    // registration made.
    EXPECT_EQ(m_Socket->m_Calls.size(), 2u);
    form->OnSocketEvent(SOCKNOTIFY_READY, 0);
    form->OnSocketEvent(SOCKNOTIFY_READY, 0);
    ASSERT_EQ(m_Socket->m_Sent.size(), 2u);
    qnp::CReqRegister registerRequest;
    EXPECT_TRUE(m_Socket->ReadSent(1, registerRequest));

    // The time-out ends it with its box.
    form->TimerWaitTimer();
    EXPECT_EQ(form->Mode(), MODE_IDLE);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(form->TimerWait.isActive());
    // The time-out closes the connection as well as showing the box.
    EXPECT_EQ(m_Socket->m_Calls.back(), "Close 0");
    ASSERT_EQ(boxes.m_Boxes.size(), 1u);
    EXPECT_EQ(boxes.m_Boxes[0].m_Text, L"服务器连接超时，注册失败！");
    EXPECT_EQ(boxes.m_Boxes[0].m_Caption, L"用户注册");
    EXPECT_EQ(boxes.m_Boxes[0].m_Style, MB_OK | MB_ICONWARNING);

    // A lost connection is silent while a captcha is fetched, reported while registering.
    form->FetchCaptcha();
    form->OnSocketEvent(SOCKNOTIFY_CLOSED, 0);
    EXPECT_EQ(form->Mode(), MODE_CAPTCHA);
    EXPECT_EQ(boxes.m_Boxes.size(), 1u);
    // Losing the connection while registering ends at idle, re-enables the form and shows a box.
    form->BeginRegister();
    form->OnSocketEvent(SOCKNOTIFY_CLOSED, 0);
    EXPECT_EQ(form->Mode(), MODE_IDLE);
    EXPECT_TRUE(form->isEnabled());
    ASSERT_EQ(boxes.m_Boxes.size(), 2u);
    EXPECT_EQ(boxes.m_Boxes[1].m_Text, L"服务器连接中断，注册失败！");
    // Idle: a ready notice sends nothing.
    form->OnSocketEvent(SOCKNOTIFY_READY, 0);
    EXPECT_EQ(m_Socket->m_Sent.size(), 2u);
}

TEST_F(RegisterFormTest, TheWaitTimerRunsOnTheEventLoop)
{
    CBoxRecorder boxes;
    auto form = MakeForm();
    // A 10 ms interval lets the pump see the timer fire, which proves it is connected to the
    // time-out handler.
    form->TimerWait.setInterval(10);  // driven quickly; the interval itself is checked above
    form->BeginRegister();
    ASSERT_TRUE(PumpUntil([&] { return form->Mode() == MODE_IDLE; }));
    ASSERT_EQ(boxes.m_Boxes.size(), 1u);
    EXPECT_EQ(boxes.m_Boxes[0].m_Text, L"服务器连接超时，注册失败！");
}

TEST_F(RegisterFormTest, WithoutAConnectionNothingIsFetchedOrSent)
{
    TFormMainOptions options;
    // A null socket; with no parameters the form also has no caller to report to.
    options.makeSocket = [](HWND) { return std::unique_ptr<IClientSocket>(); };
    options.sendCopyData = [](uint64_t, uintptr_t, const std::string&) {};
    TFormMain form(std::move(options));
    form.show();
    form.FetchCaptcha();
    form.BeginRegister();
    form.OnSocketEvent(SOCKNOTIFY_READY, 0);
    // Neither fetch nor register may leave the form disabled, waiting or in another mode when
    // there is no socket.
    EXPECT_EQ(form.Mode(), MODE_IDLE);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(form.TimerWait.isActive());
}

TEST_F(RegisterFormTest, CaptchaRepliesSetTheIdOnlyForAPictureThatDecodes)
{
    auto form = MakeForm();
    form->FetchCaptcha();
    Deliver(*form, CaptchaReply(501, CaptchaPng(Qt::blue)));
    EXPECT_EQ(form->CaptchaId(), 501u);
    const QImage shown = form->ImageGVC->pixmap().toImage();
    // Pixel (5, 5) tells which picture the form shows.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));

    struct Case {
        const char* name;
        std::vector<uint8_t> package;
        uint32_t idAfter;
    };
    std::vector<uint8_t> notPng(4096, 0x42);
    // These body bytes are followed by 4097 zero bytes, one past the 4096 the form accepts.
    std::vector<uint8_t> tooLong = RawPackage(qnp::PID_RESP_GVC, {0x07, 0, 0, 0, 0x01, 0x10});
    tooLong.resize(tooLong.size() + 4097, 0);
    // Cases run in order and each starts from the state the last one left; the shown picture stays
    // blue throughout because every accepted picture is blue.
    const std::vector<Case> cases = {
        {"length 0 clears the id, keeps the picture", CaptchaReply(502, {}), 0},
        {"4096 bytes that do not decode", CaptchaReply(503, notPng), 0},
        {"a good picture again", CaptchaReply(504, CaptchaPng(Qt::blue)), 504},
        {"4097 bytes are dropped", tooLong, 504},
        {"a body that ends early is dropped", RawPackage(qnp::PID_RESP_GVC, {1, 2}), 504},
        {"a package shorter than its id is dropped", std::vector<uint8_t>{0x16}, 504},
        {"another id is ignored", RawPackage(qnp::PID_REQ_GVC, {4}), 504},
    };
    for (const Case& c : cases) {
        Deliver(*form, c.package);
        EXPECT_EQ(form->CaptchaId(), c.idAfter) << c.name;
        EXPECT_EQ(form->ImageGVC->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue)) << c.name;
    }
}

// The form is shown so a captcha fetch starts and the mode is captcha when the checks run.
TEST_F(RegisterFormTest, FieldChecksShowTheirMessageAndFocusTheField)
{
    CBoxRecorder boxes;
    auto form = MakeForm();
    form->show();
    FillValidFields(*form);
    form->leUserName->setText(QStringLiteral("12"));
    form->btReg->click();
    ASSERT_EQ(boxes.m_Boxes.size(), 1u);
    EXPECT_EQ(boxes.m_Boxes[0].m_Text, L"用户账号不允许纯数字。");
    EXPECT_EQ(form->focusWidget(), form->leUserName);
    EXPECT_EQ(form->leUserName->selectedText(), QStringLiteral("12"));
    // A failed check sends nothing, so the mode stays in captcha, where show left it.
    EXPECT_EQ(form->Mode(), MODE_CAPTCHA);

    // With the captcha text given but no captcha shown: a new one is fetched.
    form->leUserName->setText(QStringLiteral("新玩家"));
    const size_t connects = m_Socket->m_Calls.size();
    form->btReg->click();
    EXPECT_EQ(boxes.m_Boxes.back().m_Text, L"验证码获取失败，请稍后再试。");
    // With no captcha id, pressing register brings the captcha message and one new connect for a
    // fresh captcha.
    EXPECT_EQ(m_Socket->m_Calls.size(), connects + 1);
}

TEST_F(RegisterFormTest, AgreementQuestionDeclinedSendsNothingAcceptedChecksAgain)
{
    auto form = MakeForm();
    FillValidFields(*form);
    form->cbAgreement->setChecked(false);
    {
        // Answering no leaves the agreement unchecked and the form idle, with nothing sent.
        CBoxRecorder boxes(IDNO);
        form->btReg->click();
        ASSERT_EQ(boxes.m_Boxes.size(), 1u);
        EXPECT_EQ(boxes.m_Boxes[0].m_Style, MB_YESNO | MB_ICONQUESTION);
        EXPECT_FALSE(form->cbAgreement->isChecked());
        EXPECT_EQ(form->Mode(), MODE_IDLE);
    }
    // Recorder for the yes answer; the one in the block above is already gone.
    CBoxRecorder boxes(IDYES);
    form->btReg->click();
    EXPECT_TRUE(form->cbAgreement->isChecked());
    // All checks ran again: the missing captcha now speaks.
    ASSERT_EQ(boxes.m_Boxes.size(), 2u);
    EXPECT_EQ(boxes.m_Boxes[1].m_Text, L"验证码获取失败，请稍后再试。");
}

TEST_F(RegisterFormTest, RegistrationSendsTheFieldsAndVerdictsAreShown)
{
    CBoxRecorder boxes;
    auto form = MakeForm();
    form->FetchCaptcha();
    Deliver(*form, CaptchaReply(9001, CaptchaPng(Qt::white)));
    FillValidFields(*form);
    // Index 2 is sent as its question text, checked below.
    form->cbQuestion->setCurrentIndex(2);
    form->leAnswer->setText(QStringLiteral("饺子"));
    form->btReg->click();
    ASSERT_EQ(form->Mode(), MODE_REGISTER);
    // One ready notice sends the registration request.
    form->OnSocketEvent(SOCKNOTIFY_READY, 0);
    qnp::CReqRegister sent;
    ASSERT_TRUE(m_Socket->ReadSent(0, sent));
    EXPECT_EQ(sent.userName, "新玩家");
    EXPECT_EQ(sent.password, "Secret99");
    EXPECT_EQ(sent.sex, 0);
    EXPECT_EQ(sent.question, "您最喜爱的食物是什么?");
    EXPECT_EQ(sent.answer, "饺子");
    EXPECT_EQ(sent.idCard, "11010119900101123X");
    EXPECT_EQ(sent.captchaId, 9001u);
    EXPECT_EQ(sent.captchaText, "ac3f");
    EXPECT_EQ(sent.machineId, "0123456789abcdef0123456789abcdef");

    // 13: the captcha text is selected and a new captcha fetched; the old id
    // goes only when the new picture comes.
    Deliver(*form, VerdictReply(13));
    EXPECT_EQ(boxes.m_Boxes.back().m_Text, L"验证码错误，请重新输入。");
    EXPECT_EQ(form->focusWidget(), form->leGVC);
    EXPECT_EQ(form->leGVC->selectedText(), QStringLiteral("ac3f"));
    EXPECT_EQ(form->Mode(), MODE_CAPTCHA);
    EXPECT_EQ(form->CaptchaId(), 9001u);
    Deliver(*form, CaptchaReply(9002, CaptchaPng(Qt::white)));
    EXPECT_EQ(form->CaptchaId(), 9002u);

    // 98 of odd length: the text up to the last whole unit.
    form->BeginRegister();
    // Five bytes of text: the form keeps the two whole two-byte units and drops the fifth byte.
    Deliver(*form, VerdictReply(98, std::string("\x81\x79\x62\x6B\x00", 5)));
    EXPECT_EQ(boxes.m_Boxes.back().m_Text, L"禁止");
    EXPECT_EQ(boxes.m_Boxes.back().m_Caption, L"用户注册");
    // This verdict ends registration and leaves the form idle.
    EXPECT_EQ(form->Mode(), MODE_IDLE);

    // 0 closes the form; its end reports account and password.
    form->show();
    form->BeginRegister();
    Deliver(*form, VerdictReply(0));
    EXPECT_EQ(boxes.m_Boxes.back().m_Caption, L"'用户注册");
    EXPECT_EQ(boxes.m_Boxes.back().m_Style, MB_OK | MB_ICONINFORMATION);
    // Verdict 0 hides the form; the account report comes only when it is destroyed.
    EXPECT_FALSE(form->isVisible());
    form.reset();
    ASSERT_FALSE(m_Reports.empty());
    EXPECT_EQ(m_Reports.back().code, COPYDATA_REG_DONE);
    EXPECT_EQ(m_Reports.back().bytes, Utf16Le(L"新玩家,Secret99"));
}

TEST_F(RegisterFormTest, AgreementLinkShowsItsTargetAndEscCloses)
{
    CBoxRecorder boxes;
    auto form = MakeForm();
    form->show();
    // Called as a click on the agreement link with its target.
    form->llAgreementLinkClick(QStringLiteral("用户服务协议"));
    ASSERT_EQ(boxes.m_Boxes.size(), 1u);
    EXPECT_EQ(boxes.m_Boxes[0].m_Text, L"用户服务协议");
    EXPECT_EQ(boxes.m_Boxes[0].m_Caption, L"Link");
    EXPECT_EQ(boxes.m_Boxes[0].m_Style, MB_OK);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape hides the form; its end reports NONE because no registration succeeded.
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_FALSE(form->isVisible());
    form.reset();
    EXPECT_EQ(m_Reports.back().code, COPYDATA_REG_NONE);
}

}  // namespace
