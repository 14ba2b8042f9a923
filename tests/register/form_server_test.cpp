// The registration form against the stand-in server run in-process over
// loopback TLS: a captcha comes and decodes, the registration is made, and
// the form's end hands "account,password" to a copy-data receiver. Also the
// screenshot of the form with a captcha and a refusal box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/core/copydata.h"
#include "register/TFormMain.h"
#include "register/TLabeledEdit.h"
#include "register_test_support.h"
#include "server/captcha_image.h"
#include "server_fixture.h"

namespace {

// Sends like the program does, on a thread of its own, while this thread
// pumps the receiver's events.
void SendWhilePumping(uint64_t window, uintptr_t code, const std::string& bytes)
{
    // Set on the sender thread and read here, so it is atomic; pumping until it turns true lets a
    // send that waits on the receiver finish, because the receiving window lives on this thread
    // and gets its messages only while this thread pumps.
    std::atomic<bool> done{false};
    std::thread sender([&] {
        SendCopyData(window, code, bytes);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    // Joined only after done is seen, so the thread has finished its send and the join does not
    // block the pump.
    sender.join();
}

// Collects every copy-data message that reaches a window of its own, so the test sees what the
// form reports without a second process.
struct CReceivedReports {
    std::vector<CopyDataReport> m_Reports;
    // m_Reports is declared first, so it is built before the window exists and before any message
    // can reach the callback.
    HWND m_Window = CreateWindowHandle([this](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // The window field is left 0 because only code and bytes are checked; a null lpData
            // gives an empty string rather than a read.
            m_Reports.push_back({0, data->dwData,
                                 data->lpData ? std::string(static_cast<const char*>(data->lpData), data->cbData)
                                              : std::string()});
        }
        return 0;
    });
    // The window captures this, so it is destroyed with the struct and no message can arrive
    // afterwards.
    ~CReceivedReports() { DestroyWindow(m_Window); }
};

class RegisterServerTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureRegisterTestApplication(); }

    // Parameters are host, port and caller, in that order; makeSocket is left unset, and the
    // captcha fetched below shows the form then reaches the server on its own.
    std::unique_ptr<TFormMain> MakeForm(uint16_t port, uint64_t caller)
    {
        TFormMainOptions options;
        options.parameters = {L"127.0.0.1", std::to_wstring(port), std::to_wstring(caller)};
        // Routes the form's reports through a real send, so they arrive at CReceivedReports only
        // while the test pumps.
        options.sendCopyData = SendWhilePumping;
        return std::make_unique<TFormMain>(std::move(options));
    }

    // Only the name and the phone change between tests; password and confirmation are the same, so
    // the match check passes.
    void FillFields(TFormMain& form, const QString& name, const QString& phone)
    {
        form.leUserName->setText(name);
        form.lePwd->setText(QStringLiteral("Secret99"));
        form.leRepwd->setText(QStringLiteral("Secret99"));
        form.leEmail->setText(QStringLiteral("player@example.cn"));
        form.rbMale->setChecked(true);
        form.leIDCard->setText(QStringLiteral("11010119900101123X"));
        form.leRealName->setText(QStringLiteral("王小明"));
        form.lePhone->setText(phone);
    }
};

TEST_F(RegisterServerTest, FormRegistersAndHandsTheAccountBack)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    CReceivedReports received;
    // Caller number puts this process id in the high 32 bits and the receiving window handle in
    // the low bits, the same value the receiver is given to listen on.
    const uint64_t number = (static_cast<uint64_t>(::getpid()) << 32) | reinterpret_cast<uintptr_t>(received.m_Window);
    CCopyDataReceiver receiver(received.m_Window, number);
    ASSERT_TRUE(receiver.Listen());
    // Only copy data from this process is accepted, which is where the form's sends come from.
    receiver.AcceptProcess(::getpid());

    CBoxRecorder boxes;
    auto form = MakeForm(server.LobbyPort(), number);
    // Constructing the form is enough for the first report; nothing has been shown or pumped yet.
    ASSERT_EQ(received.m_Reports.size(), 1u);
    EXPECT_EQ(received.m_Reports[0].code, COPYDATA_REG_STARTED);

    form->show();
    ASSERT_TRUE(PumpUntil([&] { return form->CaptchaId() != 0; }));
    EXPECT_FALSE(form->ImageGVC->pixmap().isNull());
    // Reads the answer the server stored for the id the form received, so the test can type the
    // right text without decoding the picture.
    const std::optional<std::string> answer = server.Server().Registration().Captchas().PeekAnswer(form->CaptchaId());
    ASSERT_TRUE(answer);

    FillFields(*form, QStringLiteral("表单玩家"), QStringLiteral("13700000001"));
    // The answer is typed in lower case, so registration succeeds only if the server's comparison
    // ignores case.
    form->leGVC->setText(QString::fromStdString(*answer).toLower());
    form->btReg->click();
    // The click switches the mode at once; the reply comes only while pumping below, which brings
    // the form back to idle.
    ASSERT_EQ(form->Mode(), MODE_REGISTER);
    ASSERT_TRUE(PumpUntil([&] { return form->Mode() == MODE_IDLE; }));
    ASSERT_EQ(boxes.m_Boxes.size(), 1u);
    EXPECT_EQ(boxes.m_Boxes[0].m_Text, L"用户帐号注册成功！");
    EXPECT_FALSE(form->isVisible());

    // Destroying the form sends the final report, with account and password joined by a comma as
    // UTF-16LE.
    form.reset();
    ASSERT_EQ(received.m_Reports.size(), 2u);
    EXPECT_EQ(received.m_Reports[1].code, COPYDATA_REG_DONE);
    EXPECT_EQ(received.m_Reports[1].bytes, Utf16Le(L"表单玩家,Secret99"));
}

// A window frame around a grabbed widget: border and title bar.
QImage Framed(const QImage& client, const QString& title)
{
    // With a 578 by 495 client this gives a 580 by 522 frame: one pixel on each side and at the
    // bottom, a 26-pixel title bar on top.
    constexpr int border = 1, bar = 26;
    QImage framed(client.width() + 2 * border, client.height() + bar + border, QImage::Format_ARGB32);
    framed.fill(QColor(0x3C, 0x5A, 0x82));
    QPainter painter(&framed);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Leaves 40 pixels on the right of the title band free for the close mark drawn next.
    painter.drawText(QRect(10, 0, framed.width() - 40, bar), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.drawText(QRect(framed.width() - 26, 0, 20, bar), Qt::AlignCenter, QStringLiteral("✕"));
    // The client goes below the bar and inside the left border, at (1, 26).
    painter.drawImage(border, bar, client);
    return framed;
}

TEST_F(RegisterServerTest, ScreenshotWithCaptchaAndRefusal)
{
    CRunningServer server;
    ASSERT_TRUE(server.Started());
    // Caller 0, so the form sends no reports and no receiver is needed.
    auto form = MakeForm(server.LobbyPort(), 0);
    form->show();
    ASSERT_TRUE(PumpUntil([&] { return form->CaptchaId() != 0; }));
    // The picture as the server draws it decodes here too.
    QImage drawn;
    const std::vector<uint8_t> png = DrawCaptcha("HK47", 7);
    ASSERT_TRUE(drawn.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    // 60 by 25 is also the size of the form's captcha picture box.
    EXPECT_EQ(drawn.size(), QSize(60, 25));

    FillFields(*form, QStringLiteral("老玩家"), QStringLiteral("13700000002"));
    form->leGVC->setText(QStringLiteral("ac3f"));
    form->leReferrer->setText(QStringLiteral("推荐人"));
    // Focus and selection are set only so the grabbed image shows a selected account field.
    form->leUserName->setFocus();
    form->leUserName->selectAll();
    const QImage formShot = Framed(form->grab().toImage(), form->windowTitle());

    // The refusal as the verdict shows it.
    qnp::CRespRegister reply;
    // Result 1 is a refusal; DescribeVerdict turns it into the caption and text the form would
    // show.
    reply.result = 1;
    const RegisterMessage refusal = DescribeVerdict(reply);
    QMessageBox box(QMessageBox::Warning, QString::fromStdWString(refusal.caption),
                    QString::fromStdWString(refusal.text), QMessageBox::Ok, form.get());
    // Given the form's font so the box text matches the form in the picture.
    box.setFont(form->font());
    box.adjustSize();
    box.show();
    // Grabbing before the box is visible could capture it unlaid out.
    PumpUntil([&] { return box.isVisible(); });
    const QImage boxShot = Framed(box.grab().toImage(), box.windowTitle());

    // A 20-pixel margin on each side of the framed form.
    QImage shot(formShot.width() + 40, formShot.height() + 40, QImage::Format_ARGB32);
    shot.fill(QColor(0x2B, 0x3A, 0x4A));
    QPainter painter(&shot);
    painter.drawImage(20, 20, formShot);
    // Over the optional fields, so the captcha stays in view.
    const QPoint boxAt(20 + (formShot.width() - boxShot.width()) / 2, 20 + 330);
    // A shadow offset by 4 pixels at alpha 70 sits under the box before the box is drawn over it.
    painter.fillRect(QRect(boxAt + QPoint(4, 4), boxShot.size()), QColor(0, 0, 0, 70));
    painter.drawImage(boxAt, boxShot);
    // Ends painting before saving, so the saved file holds every drawn layer.
    painter.end();
    EXPECT_TRUE(shot.save(TESSORAN_TEST_OUTPUT_DIR "/ravinor.png"));
}

}  // namespace
