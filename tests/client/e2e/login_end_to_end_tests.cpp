// Kavrel's main window against tessoran-server: the file and dialog logins,
// an account handed back by the registration program, the refusals, the
// version check, an unreachable server, a restarted server, the quit
// handshake and a second login of the same account.

#include "BoxLog.h"
#include "ServerProcess.h"
#include "client/kavrel/TFormMainFrame.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRegistrationLauncher.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/TFormLoginDlg.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CConnectionEvents.h"
#include "client/main/CSelfUpdate.h"
#include "client/main/CloseQuery.h"
#include "platform/core/messagebox.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "qnp/messages_lobby.h"
#include "qnp/protocol_ids.h"
#include "qnp/setup_signature.h"
#include "tests/client/kavrel/main_window_fixture.h"
#include "tests/client/lobby/ModalScript.h"
#include "util/settings.h"
#include "util/version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

// Answers a window's login dialog from inside the dialog's own loop: once it
// shows, the account and password are typed and "登录(&L)" is pressed.
class CDialogAnswer {
public:
    CDialogAnswer(TFormMainFrame& window, QString account, QString password)
    {
        m_Timer.setInterval(20);
        QObject::connect(&m_Timer, &QTimer::timeout, [this, &window, account, password] {
            auto* lobby = dynamic_cast<CLobbyServices*>(window.GetLobby());
            TFormLoginDlg* dialog = lobby ? lobby->GetLoginDlg() : nullptr;
            if (!dialog || !dialog->isVisible())
                return;
            m_Timer.stop();
            ++m_Answered;
            dialog->ComboBoxUsername->setEditText(account);
            dialog->EditPassword->setText(password);
            dialog->ButtonLogin->click();
        });
        m_Timer.start();
    }
    int m_Answered = 0;

private:
    QTimer m_Timer;
};

class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() : m_Server((EnsureApplication(), m_Home.root())) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_Server.AddAccount("ann", "pw-ann"));
        ASSERT_TRUE(m_Server.AddAccount("bob", "pw-bob"));
    }

    void StartServer(const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(m_Server.Start(extra)) << m_Server.Output();
        m_Server.WriteGameAreas(m_Server.Ports().game);
    }

    std::string LoginFile(const std::string& name, const std::string& json)
    {
        const std::string path = m_Home.root() + "/" + name;
        std::ofstream(path, std::ios::trunc) << json;
        return path;
    }

    // framePump: the table draws its frames (for a picture).
    std::unique_ptr<TFormMainFrame> OpenWindow(const std::string& loginFile = {}, bool framePump = false)
    {
        TFormMainFrameOptions options = OfflineOptions();
        options.startFramePump = framePump;
        options.startupLogin = true;
        if (!loginFile.empty())
            options.arguments.push_back(QString::fromStdString(loginFile).toStdWString());
        auto window = std::make_unique<TFormMainFrame>(std::move(options));
        window->show();
        return window;
    }

    TempHome m_Home;
    CServerProcess m_Server;
    BoxLog m_Boxes;
};

TEST_F(EndToEnd, FileAndDialogLoginsReachTheLobbyAndTheFirstSeesTheSecondArrive)
{
    StartServer();
    auto first =
        OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann","gamearea":"测试区"})"), true);
    // The update check, and the login after it, wait for the window's first
    // pixels, also when the 10 ms tick that starts the login comes first.
    EXPECT_EQ(first->GetClientData()->m_UpdateState, 0);
    SendMessage(first->GetHandle(), WM_TIMER, TIMER_TICK10, 0);
    EXPECT_EQ(first->GetClientData()->m_Tick10, 2u);
    EXPECT_FALSE(first->GetClientData()->m_Online);
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*first); })) << m_Server.Output();
    const std::vector<uint32_t>& arrivals = first->GetPlayerList()->m_Order;
    // The welcome names the area.
    EXPECT_TRUE(first->panelRight->reChatLobby->toPlainText().contains(QStringLiteral("欢迎您来到\"测试区\"游戏分区.")));

    auto second = OpenWindow();
    CDialogAnswer answer(*second, QStringLiteral("bob"), QStringLiteral("pw-bob"));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*second); })) << m_Server.Output();
    const uint32_t bob = second->GetPlayerList()->m_Self->m_Uid;
    ASSERT_TRUE(ProcessUntil([&] { return std::find(arrivals.begin(), arrivals.end(), bob) != arrivals.end(); }));
    EXPECT_TRUE(m_Boxes.texts.empty());

    // The lobby as a logged-in player sees it.
    ProcessUntil([] { return false; }, 500);
    const QString shot = QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h8-lobby.png");
    EXPECT_TRUE(first->grab().save(shot));
}

// A window that is shown but never exposed (started minimised, on a hidden
// workspace, under another window) paints nothing: its start waits for the
// first pixels only so long, then checks for updates, logs in and runs its
// frame pump all the same.
TEST_F(EndToEnd, AWindowShownButNeverExposedLogsInAllTheSame)
{
    // Takes every expose of the window before the window sees it.
    class CExposeSwallow final : public QObject {
    public:
        int m_Swallowed = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Expose)
                return false;
            ++m_Swallowed;
            return true;
        }
    };
    StartServer();
    auto window =
        OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann","gamearea":"测试区"})"), true);
    CExposeSwallow swallow;
    ASSERT_NE(window->windowHandle(), nullptr);
    window->windowHandle()->installEventFilter(&swallow);
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    EXPECT_GT(swallow.m_Swallowed, 0) << "the offscreen window was exposed, and never saw it";
    EXPECT_TRUE(window->HasFramePump());
    EXPECT_EQ(window->GetClientData()->m_UpdateState, 2);
}

// "注册账号" starts the registration program for the area list's lobby
// server; the account it reports stands in the dialog, not remembered, and
// logs in.
TEST_F(EndToEnd, AnAccountHandedBackByTheRegistrationProgramLogsIn)
{
    ASSERT_TRUE(m_Server.AddAccount("新玩家", "pw-new1"));
    StartServer();
    const std::string arguments = m_Home.root() + "/stand-in-arguments";
    qputenv("TESSORAN_STAND_IN_ARGUMENTS", QByteArray::fromStdString(arguments));
    qputenv("TESSORAN_STAND_IN_ACCOUNT", QStringLiteral("新玩家,pw-new1").toUtf8());
    auto window = OpenWindow();
    TFormLoginDlg* filled = nullptr;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* lobby = dynamic_cast<CLobbyServices*>(window->GetLobby());
        TFormLoginDlg* dialog = lobby ? lobby->GetLoginDlg() : nullptr;
        if (!dialog || !dialog->isVisible())
            return;
        if (filled != dialog && dialog->SpeedButtonReg->isVisible() && !dialog->GetRegistration().IsProgramRunning() &&
            dialog->GetUserName().empty()) {
            dialog->CheckBoxRememberPwd->setChecked(true);
            dialog->GetRegistration().SetProgram(QStringLiteral(TESSORAN_REGISTRATION_STAND_IN).toStdWString());
            dialog->SpeedButtonReg->click();
            filled = dialog;
            return;
        }
        if (filled == dialog && dialog->GetUserName() == L"新玩家") {
            driver.stop();
            EXPECT_EQ(dialog->GetPassword(), L"pw-new1");
            EXPECT_FALSE(dialog->IsRememberPwd());
            dialog->ButtonLogin->click();
        }
    });
    driver.start();
    const bool loggedIn = ProcessUntil([&] { return IsLoggedIn(*window); });
    qunsetenv("TESSORAN_STAND_IN_ARGUMENTS");
    qunsetenv("TESSORAN_STAND_IN_ACCOUNT");
    ASSERT_TRUE(loggedIn) << m_Server.Output();
    EXPECT_EQ(window->GetPlayerList()->m_Self->ShowName(), L"新玩家");
    std::ifstream in(arguments);
    std::string host, port;
    std::getline(in, host);
    std::getline(in, port);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, std::to_string(m_Server.Ports().lobby));
}

TEST_F(EndToEnd, WrongPasswordShowsItsTextThenTheDialog)
{
    StartServer();
    auto window = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"wrong"})"));
    // After the refusal's box the dialog asks; the right password logs in.
    CDialogAnswer answer(*window, QStringLiteral("ann"), QStringLiteral("pw-ann"));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    EXPECT_EQ(answer.m_Answered, 1);
    ASSERT_EQ(m_Boxes.texts.size(), 1u);
    EXPECT_FALSE(m_Boxes.texts[0].empty());
}

TEST_F(EndToEnd, AServerThatNeedsANewerClientClosesTheProgram)
{
    VersionBytes own;
    ASSERT_TRUE(GetModuleVersion(own));
    const uint32_t above = VersionToUInt32(own) + 1;
    const std::string text = std::to_string(above >> 24) + "." + std::to_string((above >> 16) & 0xFF) + "." +
                             std::to_string((above >> 8) & 0xFF) + "." + std::to_string(above & 0xFF);
    StartServer({"--min-version", text});
    auto window = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann"})"));
    ASSERT_TRUE(ProcessUntil([&] { return window->IsTornDown(); })) << m_Server.Output();
    EXPECT_TRUE(m_Boxes.Has(L"游戏客户端版本已更新，请稍候重新启动游戏！"));
    EXPECT_FALSE(m_Boxes.Has(L"服务器连接失败，请检查网络连接。"));
}

// The update server offers a newer setup that does not verify here (no
// "UpdatePublicKey" setting): after the box the login dialog, which the
// update cancelled or kept from opening, comes back and the login goes
// through.
TEST_F(EndToEnd, ARefusedSelfUpdateBringsTheLoginDialogBack)
{
    const std::string setup = m_Home.root() + "/setup.bin";
    {
        const PrivateKeyPtr key = qnp::MakeSetupSigningKey();
        std::ofstream(setup, std::ios::binary | std::ios::trunc)
            << qnp::SignSetup("#!/bin/sh\nexit 0\n", 0x09090909, key.get());
    }
    StartServer({"--setup", setup});
    auto window = OpenWindow();
    // The dialog is answered only once the update has been refused.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* lobby = dynamic_cast<CLobbyServices*>(window->GetLobby());
        TFormLoginDlg* dialog = lobby ? lobby->GetLoginDlg() : nullptr;
        if (!dialog || !dialog->isVisible() || !m_Boxes.Has(CSelfUpdate::FailedText))
            return;
        driver.stop();
        dialog->ComboBoxUsername->setEditText(QStringLiteral("ann"));
        dialog->EditPassword->setText(QStringLiteral("pw-ann"));
        dialog->ButtonLogin->click();
    });
    driver.start();
    // A window that closes instead (the failure read as the player's cancel)
    // ends the wait at once.
    ProcessUntil([&] { return IsLoggedIn(*window) || window->IsClosing(); });
    ASSERT_TRUE(IsLoggedIn(*window)) << m_Server.Output();
    EXPECT_EQ(m_Boxes.texts, std::vector<std::wstring>{CSelfUpdate::FailedText});
    EXPECT_FALSE(window->GetClientData()->m_Updating);
    EXPECT_FALSE(window->IsClosing());
}

TEST_F(EndToEnd, NoServerShowsTheFailureAndCloses)
{
    StartServer();
    const uint16_t game = m_Server.Ports().game;
    m_Server.Stop();
    m_Server.WriteGameAreas(game);
    auto window = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann"})"));
    ASSERT_TRUE(ProcessUntil([&] { return window->IsTornDown(); }));
    EXPECT_EQ(m_Boxes.texts, (std::vector<std::wstring>{L"服务器连接失败，请检查网络连接。"}));
}

// Without the server's CA ("TlsCaFile" missing or not a certificate) the
// login's box says that the certificate check failed, not only that the
// connection did.
TEST_F(EndToEnd, AServerCertificateThatFailsItsCheckIsNamedInTheBox)
{
    StartServer();
    const std::string notACertificate = m_Home.root() + "/not-a-ca.pem";
    std::ofstream(notACertificate, std::ios::trunc) << "not a certificate\n";
    for (const std::string& caFile : {m_Home.root() + "/missing-ca.pem", notACertificate}) {
        SCOPED_TRACE(caFile);
        ASSERT_TRUE(WriteSetting("TlsCaFile", caFile));
        m_Boxes.texts.clear();
        auto window = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann"})"));
        ASSERT_TRUE(ProcessUntil([&] { return window->IsTornDown(); }));
        EXPECT_EQ(m_Boxes.texts, (std::vector<std::wstring>{CConnectionEvents::CertificateFailedText}));
    }
}

TEST_F(EndToEnd, ARestartedServerIsRejoinedWithOneNotice)
{
    StartServer();
    auto window = OpenWindow(LoginFile("guest.json", R"({"username":"x","password":"y","gamearea":"Anonymous"})"));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    const ServerPorts ports = m_Server.Ports();
    m_Server.Stop();
    ASSERT_TRUE(ProcessUntil([&] { return window->GetClientData()->m_ConnectTick != 0; }));
    // A few failed attempts while the server is away.
    ProcessUntil([] { return false; }, 2500);
    ASSERT_TRUE(m_Server.Start({}, ports)) << m_Server.Output();
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); }, 30000)) << m_Server.Output();
    EXPECT_EQ(window->panelRight->reChatLobby->toPlainText().count(QStringLiteral("重新连接服务器...")), 1);
    EXPECT_FALSE(window->IsTornDown());
    EXPECT_TRUE(m_Boxes.texts.empty());
}

TEST_F(EndToEnd, CloseAsksTheServerAndClosesOnItsAnswer)
{
    StartServer();
    auto window = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann"})"));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
    window->Close();
    EXPECT_FALSE(window->IsTornDown());
    EXPECT_TRUE(window->GetCloseQuery()->IsQuitRequestPending());
    EXPECT_TRUE(ProcessUntil([&] { return window->IsTornDown(); }));
    EXPECT_TRUE(m_Boxes.texts.empty());
}

// A close and the server's end in the same instant (nothing handled between
// the two), in either order: the close ends within its bound instead of
// reconnecting for as long as the program runs.
TEST_F(EndToEnd, ACloseThatMeetsTheServersEndGoesAhead)
{
    for (const bool serverFirst : {true, false}) {
        SCOPED_TRACE(serverFirst ? "the server ends first" : "the close comes first");
        StartServer();
        auto window = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann"})"));
        ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*window); })) << m_Server.Output();
        if (serverFirst) {
            m_Server.Stop();
            window->Close();
        } else {
            window->Close();
            m_Server.Stop();
        }
        EXPECT_TRUE(ProcessUntil([&] { return window->IsTornDown(); }, static_cast<int>(QuitAnswerWaitMs)));
        EXPECT_TRUE(m_Boxes.texts.empty());
    }
}

TEST_F(EndToEnd, ASecondLoginOfTheAccountKicksTheFirst)
{
    StartServer();
    auto first = OpenWindow(LoginFile("ann.json", R"({"username":"ann","password":"pw-ann"})"));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*first); })) << m_Server.Output();
    // The first shows the server's text and opens the login dialog again;
    // cancelled, it ends.
    bool askedAgain = false;
    ModalScript relogin({[&](QWidget& top) {
        askedAgain = dynamic_cast<TFormLoginDlg*>(&top) != nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(&top))
            dialog->reject();
    }});
    auto second = OpenWindow(LoginFile("ann2.json", R"({"username":"ann","password":"pw-ann"})"));
    ASSERT_TRUE(ProcessUntil([&] { return IsLoggedIn(*second); })) << m_Server.Output();
    ASSERT_TRUE(ProcessUntil([&] { return first->IsTornDown(); }));
    EXPECT_TRUE(askedAgain);
    ASSERT_EQ(m_Boxes.texts.size(), 1u);
    EXPECT_FALSE(m_Boxes.texts[0].empty());
    EXPECT_TRUE(IsLoggedIn(*second));
}

// The program as scripts/run.sh starts it: the program folder's guest login
// file, a guest login, and exit code 0 on SIGTERM.
TEST_F(EndToEnd, TheProgramLogsInAsAGuestAndEndsWithZeroOnSigterm)
{
    StartServer();
    QProcess kavrel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", QString::fromStdString(m_Home.root() + "/data"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_Home.root() + "/config"));
    kavrel.setProcessEnvironment(environment);
    kavrel.setProcessChannelMode(QProcess::MergedChannels);
    kavrel.start(QString::fromUtf8(TESSORAN_BIN_DIR "/kavrel"), {QStringLiteral("kavrel-guest.json")});
    ASSERT_TRUE(kavrel.waitForStarted(30000));
    QByteArray output;
    while (!output.contains("(guest)")) {
        ASSERT_TRUE(kavrel.waitForReadyRead(30000)) << output.toStdString();
        output += kavrel.readAll();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(kavrel.processId()), SIGTERM), 0);
    ASSERT_TRUE(kavrel.waitForFinished(30000));
    EXPECT_EQ(kavrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kavrel.exitCode(), 0);
}

}  // namespace
