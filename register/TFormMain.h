#pragma once
// TFormMain: the registration program's one window. It fetches a captcha
// picture from the registration server, checks the fields the player typed,
// sends the registration, shows the server's verdict, and when it goes
// reports to the window that started it (copy-data code 11 at start, 1 with
// "account,password" after a registration, else 0).
//
// Every exchange is one fresh connection: Connect, and on the connection's
// ready notice the request of the current mode goes out once (a second
// ready notice after a crypt exchange sends nothing again):
//   MODE_CAPTCHA   CReqGVC (kind 4)       -> CRespGVC, picture decoded in memory
//   MODE_REGISTER  CReqRegister           -> CRespRegister, the verdict
// While MODE_REGISTER runs the form is disabled and TimerWait (25 s) runs;
// the verdict, a lost connection or the time-out ends it (EndRequest).
//
// The connection reports on the form's window handle: 2025 select events
// (OnSocketNotify), 2026 the connection's notices (OnSocketEvent).
//
// Thread affinity: the UI thread.

#include "platform/core/copydata.h"
#include "platform/core/win32.h"
#include "platform/net/IClientSocket.h"
#include "register/RegisterChecks.h"
#include "register/RegisterCommandLine.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CClientSocket;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TImage;
class TLabeledEdit;

constexpr int MODE_IDLE = 0;
constexpr int MODE_REGISTER = 1;
constexpr int MODE_CAPTCHA = 2;

constexpr int REGISTER_WAIT_MS = 25000;

struct TFormMainOptions {
    // The command line's parameters, without the program name.
    std::vector<std::wstring> parameters;
    // Makes the connection for the form's window; null gives a form without
    // one (it then fetches and sends nothing). Default: the TLS client
    // connection "LobbySocket".
    std::function<std::unique_ptr<IClientSocket>(HWND owner)> makeSocket;
    // Sends one copy-data report (window number, code, UTF-16LE bytes).
    // Default: the local-socket copy-data sender.
    std::function<void(uint64_t window, uintptr_t code, const std::string& bytes)> sendCopyData;
    // The machine id sent with a registration. Default: the machine's id.
    std::function<std::string()> machineId;
};

class TFormMain final : public QWidget {
public:
    explicit TFormMain(TFormMainOptions options = {});
    ~TFormMain() override;
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    HWND Handle() const { return m_Handle; }

    void FetchCaptcha();
    void BeginRegister();
    void EndRequest();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    void OnSocketNotify(WPARAM wParam, LPARAM lParam);
    void OnSocketEvent(WPARAM wParam, LPARAM lParam);
    void OnPacket(const uint8_t* data, size_t length);
    void SendRequestOnReady();
    void OnConnectionClosed();
    void TimerWaitTimer();
    int ValidateFields() const;
    void btRegClick();
    void btCancelClick();
    void ImageGVCClick();
    void llAgreementLinkClick(const QString& link);
    void SendCopyData(const std::wstring& text, uintptr_t code);

    // The form's state, for its owner and the tests.
    int Mode() const { return m_Mode; }
    uint32_t CaptchaId() const { return m_CaptchaId; }
    const std::string& ServerAddress() const { return m_Startup.serverAddress; }
    uint16_t ServerPort() const { return m_Startup.serverPort; }
    uint64_t CallerWindow() const { return m_Startup.callerWindow; }
    IClientSocket* Socket() const { return m_Socket.get(); }
    const std::wstring& RegisteredAccount() const { return m_RegisteredAccount; }
    // The fields as the checks and the request read them.
    RegisterFields Fields() const;

    // Controls, children of the form (VCL names).
    QGroupBox* GroupBoxMust = nullptr;
    TLabeledEdit* leUserName = nullptr;
    QLabel* Label1 = nullptr;
    TLabeledEdit* lePwd = nullptr;
    QLabel* Label2 = nullptr;
    TLabeledEdit* leRepwd = nullptr;
    QLabel* Label3 = nullptr;
    TLabeledEdit* leEmail = nullptr;
    QLabel* Label4 = nullptr;
    TLabeledEdit* leRealName = nullptr;
    QLabel* Label10 = nullptr;
    TLabeledEdit* leIDCard = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* LabelSex = nullptr;
    QRadioButton* rbFemale = nullptr;
    QRadioButton* rbMale = nullptr;
    QLabel* Label5 = nullptr;
    TLabeledEdit* lePhone = nullptr;
    QLabel* Label9 = nullptr;
    TLabeledEdit* leGVC = nullptr;
    TImage* ImageGVC = nullptr;
    QLabel* Label11 = nullptr;
    QGroupBox* GroupBoxOptional = nullptr;
    QLabel* LabelQuestion = nullptr;
    QComboBox* cbQuestion = nullptr;
    QLabel* Label6 = nullptr;
    TLabeledEdit* leAnswer = nullptr;
    QLabel* Label7 = nullptr;
    TLabeledEdit* leReferrer = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QCheckBox* cbAgreement = nullptr;
    QLabel* llAgreement = nullptr;
    QPushButton* btReg = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer TimerWait;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void OnCaptchaImage(qnp::bistream& in);
    void OnRegisterResult(qnp::bistream& in);
    void ShowMessage(const RegisterMessage& message);
    QWidget* FocusControl(RegisterFocus focus) const;
    // Runs a handler of a Qt signal: an escaping exception is shown in a box.
    void Guarded(const std::function<void()>& handler);

    TFormMainOptions m_Options;
    HWND m_Handle = nullptr;
    std::unique_ptr<IClientSocket> m_Socket;
    // The same connection when it is the real one: select events go to it.
    CClientSocket* m_SelectSocket = nullptr;
    RegisterStartup m_Startup;
    uint32_t m_CaptchaId = 0;
    int m_Mode = MODE_IDLE;
    // The request of the current connection has gone out.
    bool m_RequestSent = false;
    bool m_FirstShow = true;
    bool m_Destroyed = false;
    std::wstring m_RegisteredAccount;
    std::wstring m_RegisteredPassword;
};
