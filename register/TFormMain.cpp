/*
 * Drives the registration window: it reads the fields, runs the checks and talks to the
 * registration server over a client socket fed by messages to a native window handle. Each request
 * uses a fresh connection. FetchCaptcha or BeginRegister set m_Mode and connect,
 * SendRequestOnReady sends one request when the socket reports ready, and OnPacket routes the
 * reply to OnCaptchaImage or OnRegisterResult. EndRequest closes the connection and returns the
 * form to idle. When a caller window is given, the form reports its start and, at destruction, the
 * registered account or none.
 */
#include "register/TFormMain.h"

#include "platform/core/copydata.h"
#include "platform/core/form_position.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "platform/net/client_socket.h"
#include "platform/net/socket_notify.h"
#include "qnp/log.h"
#include "qnp/messages_crypt.h"
#include "register/TLabeledEdit.h"
#include "util/machineid.h"
#include "util/textconv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <exception>

namespace {

constexpr int SOCKET_MAX_LENGTH = 61440;

std::unique_ptr<IClientSocket> MakeLobbySocket(HWND owner)
{
    auto* crypt = new qnp::CCryptV1;
    crypt->makeKeys(true);
    // The connection owns the cipher object from here on.
    return std::make_unique<CClientSocket>(L"LobbySocket", owner, crypt, 1, SOCKET_MAX_LENGTH, true, true);
}

void SendLocalCopyData(uint64_t window, uintptr_t code, const std::string& bytes)
{
    ::SendCopyData(window, code, bytes);
}

std::string LocalMachineId()
{
    return MachineIdFromGuid(GetMachineGuid());
}

}  // namespace

// The settings are read in the initializer so that FormCreate can lay the command line over them.
// Missing options fall back to the real socket, copy-data sender and machine id, so any of the
// three can be supplied instead. The window handle must exist before FormCreate, which announces
// it and gives it to the socket. Every UI handler runs inside Guarded.
TFormMain::TFormMain(TFormMainOptions options) : m_Options(std::move(options)), m_Startup(ReadRegisterDefaults())
{
    if (!m_Options.makeSocket)
        m_Options.makeSocket = MakeLobbySocket;
    if (!m_Options.sendCopyData)
        m_Options.sendCopyData = SendLocalCopyData;
    if (!m_Options.machineId)
        m_Options.machineId = LocalMachineId;
    m_Handle = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        return Dispatch(message, wParam, lParam);
    });
    CreateComponents();
    connect(&TimerWait, &QTimer::timeout, this, [this] { Guarded([this] { TimerWaitTimer(); }); });
    connect(btReg, &QPushButton::clicked, this, [this] { Guarded([this] { btRegClick(); }); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btCancelClick(); }); });
    connect(llAgreement, &QLabel::linkActivated, this,
            [this](const QString& link) { Guarded([this, link] { llAgreementLinkClick(link); }); });
    ImageGVC->OnClick = [this] { Guarded([this] { ImageGVCClick(); }); };
    FormCreate();
}

TFormMain::~TFormMain()
{
    FormDestroy();
    DestroyWindow(m_Handle);
}

void TFormMain::FormCreate()
{
    ApplyRegisterCommandLine(m_Options.parameters, m_Startup);
    // Only a caller that passed its window hears of the start, and it receives this form's native
    // handle as decimal text.
    if (m_Startup.callerWindow != 0)
        SendCopyData(std::to_wstring(reinterpret_cast<uintptr_t>(m_Handle)), COPYDATA_REG_STARTED);
    m_Socket = m_Options.makeSocket(m_Handle);
    // This is null when the socket made is not a CClientSocket, and select events and packets are
    // then ignored.
    m_SelectSocket = dynamic_cast<CClientSocket*>(m_Socket.get());
    llAgreement->setText(QStringLiteral("<a href=\"用户服务协议\">我已阅读并同意《用户服务协议》</a>"));
    Label8->setText(QStringLiteral("请填写您的真实身份证号码。\n如账号被盗或发生纠纷，身份证是最终的确认凭证。"));
    Label8->adjustSize();
}

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The program's only form opens in the middle of the screen's work area.
    if (!event->spontaneous() && m_FirstShow)
        PlaceFormCentred(*this, nullptr);
    Guarded([this] { FormShow(); });
}

void TFormMain::FormShow()
{
    if (!m_FirstShow)
        return;
    // The flag is cleared only here, after showEvent has used it for centring, so the captcha is
    // fetched on the first show alone.
    m_FirstShow = false;
    FetchCaptcha();
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    // The cancel button also answers Esc.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The flag makes a second call do nothing. The socket is dropped first, together with
// m_SelectSocket. The caller then gets "account,password" with COPYDATA_REG_DONE after a success,
// or an empty COPYDATA_REG_NONE otherwise.
void TFormMain::FormDestroy()
{
    if (m_Destroyed)
        return;
    m_Destroyed = true;
    m_SelectSocket = nullptr;
    m_Socket.reset();
    if (!m_RegisteredAccount.empty() && !m_RegisteredPassword.empty())
        SendCopyData(m_RegisteredAccount + L"," + m_RegisteredPassword, COPYDATA_REG_DONE);
    else
        SendCopyData(std::wstring(), COPYDATA_REG_NONE);
}

void TFormMain::SendCopyData(const std::wstring& text, uintptr_t code)
{
    if (m_Startup.callerWindow == 0)
        return;
    // The text goes out as UTF-16LE bytes.
    m_Options.sendCopyData(m_Startup.callerWindow, code, WideToUtf16Le(text));
}

void TFormMain::FetchCaptcha()
{
    // A registration in flight keeps its connection, but a pending captcha fetch can be restarted.
    if (m_Mode == MODE_REGISTER || !m_Socket)
        return;
    m_Mode = MODE_CAPTCHA;
    m_RequestSent = false;
    m_Socket->Connect(m_Startup.serverAddress, m_Startup.serverPort);
}

void TFormMain::BeginRegister()
{
    // An active TimerWait means a registration is already waiting, so a second press does nothing.
    // The form stays disabled until EndRequest runs, whichever of a verdict, a closed connection
    // or the timeout comes first.
    if (TimerWait.isActive() || !m_Socket)
        return;
    m_Mode = MODE_REGISTER;
    m_RequestSent = false;
    m_Socket->Connect(m_Startup.serverAddress, m_Startup.serverPort);
    setEnabled(false);
    TimerWait.start();
}

void TFormMain::EndRequest()
{
    TimerWait.stop();
    setEnabled(true);
    if (m_Socket)
        m_Socket->Close(false);
    m_Mode = MODE_IDLE;
}

// Every message returns 0, whether it is handled or not.
LRESULT TFormMain::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SOCKET_SELECT:
        OnSocketNotify(wParam, lParam);
        return 0;
    case WM_SOCKET_NOTIFY:
        OnSocketEvent(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void TFormMain::OnSocketNotify(WPARAM wParam, LPARAM lParam)
{
    // Events for any other socket handle are dropped.
    if (m_SelectSocket && wParam == m_SelectSocket->GetSocket())
        m_SelectSocket->OnSelectEvent(wParam, lParam);
}

void TFormMain::OnSocketEvent(WPARAM wParam, LPARAM)
{
    switch (wParam) {
    case SOCKNOTIFY_PACKET:
        // For a packet, the socket's parameters 0 and 1 hold the data pointer and its length.
        if (m_SelectSocket)
            OnPacket(reinterpret_cast<const uint8_t*>(m_SelectSocket->GetParam(0)),
                     static_cast<size_t>(m_SelectSocket->GetParam(1)));
        break;
    case SOCKNOTIFY_CLOSED:
        OnConnectionClosed();
        break;
    case SOCKNOTIFY_READY:
        SendRequestOnReady();
        break;
    default:
        break;
    }
}

void TFormMain::OnPacket(const uint8_t* data, size_t length)
{
    // The first two bytes are the packet id. The socket consumes crypt handshake packets. A short
    // or malformed packet is dropped silently, because both stream and protocol exceptions are
    // caught.
    try {
        qnp::bistream in(data, length);
        uint16_t id = 0;
        in >> id;
        if (m_Socket && m_Socket->HandleCryptProtocol(id, in))
            return;
        if (id == qnp::PID_RESP_GVC)
            OnCaptchaImage(in);
        else if (id == qnp::PID_RESPREGISTER)
            OnRegisterResult(in);
    } catch (const qnp::biosexception&) {
    } catch (const qnp::protocolexception&) {
    }
}

void TFormMain::SendRequestOnReady()
{
    // One request per connection: a crypt exchange after TLS reports ready
    // a second time.
    if (!m_Socket || m_RequestSent)
        return;
    if (m_Mode == MODE_REGISTER) {
        m_RequestSent = true;
        m_Socket->SendProtocol(BuildRegisterRequest(Fields(), m_Options.machineId()));
    } else if (m_Mode == MODE_CAPTCHA) {
        m_RequestSent = true;
        qnp::CReqGVC request;
        request.kind = 4;
        m_Socket->SendProtocol(request);
    }
}

void TFormMain::OnCaptchaImage(qnp::bistream& in)
{
    qnp::CRespGVC reply;
    reply.read(in);
    // The id is cleared first, so an empty or undecodable picture leaves 0. ValidateFields reports
    // that as CHECK_NO_CAPTCHA, and its message fetches a new captcha.
    m_CaptchaId = 0;
    if (reply.length == 0)
        return;
    QImage picture;
    if (!picture.loadFromData(reply.picture.data(), reply.length, "PNG")) {
        Log(4, "the captcha picture does not decode");
        return;
    }
    m_CaptchaId = reply.captchaId;
    ImageGVC->setPixmap(QPixmap::fromImage(picture));
}

void TFormMain::OnRegisterResult(qnp::bistream& in)
{
    qnp::CRespRegister reply;
    reply.read(in);
    // The form is enabled and the socket closed before the message box opens. On verdict 0, the
    // account and password are kept for the copy data that FormDestroy sends.
    EndRequest();
    const RegisterMessage message = DescribeVerdict(reply);
    ShowMessage(message);
    if (message.registered) {
        m_RegisteredAccount = FromQString(leUserName->text());
        m_RegisteredPassword = FromQString(lePwd->text());
        close();
    }
}

void TFormMain::OnConnectionClosed()
{
    // A captcha connection closing is ignored. After EndRequest the mode is idle, so a close that
    // follows a verdict is not reported either.
    if (m_Mode != MODE_REGISTER)
        return;
    EndRequest();
    MessageBox(this, L"服务器连接中断，注册失败！", L"用户注册", MB_OK | MB_ICONWARNING);
}

void TFormMain::TimerWaitTimer()
{
    // Only BeginRegister starts this timer, so it fires only while a registration is pending.
    EndRequest();
    MessageBox(this, L"服务器连接超时，注册失败！", L"用户注册", MB_OK | MB_ICONWARNING);
}

RegisterFields TFormMain::Fields() const
{
    RegisterFields fields;
    fields.userName = FromQString(leUserName->text());
    fields.password = FromQString(lePwd->text());
    fields.repeatPassword = FromQString(leRepwd->text());
    fields.email = FromQString(leEmail->text());
    fields.female = rbFemale->isChecked();
    fields.male = rbMale->isChecked();
    fields.idCard = FromQString(leIDCard->text());
    fields.realName = FromQString(leRealName->text());
    fields.agreement = cbAgreement->isChecked();
    fields.captchaText = FromQString(leGVC->text());
    fields.captchaId = m_CaptchaId;
    fields.phone = FromQString(lePhone->text());
    // An empty combo box has index -1, which gives an empty question.
    fields.question = cbQuestion->currentIndex() >= 0 ? FromQString(cbQuestion->currentText()) : std::wstring();
    fields.answer = FromQString(leAnswer->text());
    fields.referrer = FromQString(leReferrer->text());
    return fields;
}

int TFormMain::ValidateFields() const
{
    return ::ValidateFields(Fields());
}

void TFormMain::btRegClick()
{
    const int check = ValidateFields();
    if (check == CHECK_PASSED) {
        BeginRegister();
        return;
    }
    const RegisterMessage message = DescribeCheck(check);
    // On Yes, the box is ticked and the button clicked again, so every check runs anew.
    if (check == CHECK_NO_AGREEMENT) {
        if (MessageBox(this, message.text, message.caption, message.style) == IDYES) {
            cbAgreement->setChecked(true);
            btReg->click();
        }
        return;
    }
    ShowMessage(message);
}

void TFormMain::ShowMessage(const RegisterMessage& message)
{
    MessageBox(this, message.text, message.caption, message.style);
    // Focus, selection and the captcha fetch follow only after MessageBox returns.
    if (QWidget* control = FocusControl(message.focus)) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = dynamic_cast<QLineEdit*>(control); edit && message.select)
            edit->selectAll();
    }
    if (message.fetchCaptcha)
        FetchCaptcha();
}

QWidget* TFormMain::FocusControl(RegisterFocus focus) const
{
    switch (focus) {
    case RegisterFocus::UserName: return leUserName;
    case RegisterFocus::Password: return lePwd;
    case RegisterFocus::RepeatPassword: return leRepwd;
    case RegisterFocus::Email: return leEmail;
    case RegisterFocus::IdCard: return leIDCard;
    case RegisterFocus::RealName: return leRealName;
    case RegisterFocus::Captcha: return leGVC;
    case RegisterFocus::Phone: return lePhone;
    case RegisterFocus::Answer: return leAnswer;
    case RegisterFocus::Referrer: return leReferrer;
    case RegisterFocus::None: break;
    }
    return nullptr;
}

void TFormMain::btCancelClick()
{
    close();
}

void TFormMain::ImageGVCClick()
{
    FetchCaptcha();
}

void TFormMain::llAgreementLinkClick(const QString& link)
{
    MessageBox(this, FromQString(link), L"Link", MB_OK);
}

// An exception from a UI handler ends in an error box instead of leaving the Qt slot. An unknown
// exception shows empty text.
void TFormMain::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        MessageBox(this, Utf8ToWide(error.what()), L"Ravinor", MB_OK | MB_ICONHAND);
    } catch (...) {
        MessageBox(this, std::wstring(), L"Ravinor", MB_OK | MB_ICONHAND);
    }
}
