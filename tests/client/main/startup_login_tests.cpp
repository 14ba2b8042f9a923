// The start-up login: the login file's table, the choice of server, the wait
// for the update check, the dialog, and what a refusal changes.

#include "client/main/CStartupLogin.h"
#include "client/main/LoginFile.h"
#include "tests/client/main/LoginFixture.h"

#include <functional>
#include <utility>

namespace {

struct LoginFileCase {
    const char* name;
    std::string text;
    bool usable;
    int port;
};

TEST(LoginFile, UsableOnlyWithAnObjectAndBothTextsOfOneToSixtyBytes)
{
    const std::string sixty(60, 'a');
    const std::string sixtyOne(61, 'a');
    // 20 characters of three bytes each: 60 bytes, still whole.
    std::string twentyHan;
    for (int i = 0; i < 20; ++i)
        twentyHan += "汉";
    const std::vector<LoginFileCase> cases = {
        {"account and password", R"({"username":"ann","password":"pw"})", true, 0},
        {"not an object", R"(["ann","pw"])", false, 0},
        {"not JSON", R"({"username":"ann","password":"pw")", false, 0},
        {"empty password", R"({"username":"ann","password":""})", false, 0},
        {"password not text", R"({"username":"ann","password":12})", false, 0},
        {"account of 60 bytes", R"({"username":")" + sixty + R"(","password":"pw"})", true, 0},
        {"account of 61 bytes", R"({"username":")" + sixtyOne + R"(","password":"pw"})", false, 0},
        {"password of 61 bytes", R"({"username":"ann","password":")" + sixtyOne + R"("})", false, 0},
        {"twenty three-byte characters", R"({"username":")" + twentyHan + R"(","password":"pw"})", true, 0},
        {"port 29 is the area's", R"({"username":"a","password":"b","port":29})", true, 0},
        {"port 30 is kept", R"({"username":"a","password":"b","port":30})", true, 30},
        {"port 65535 is kept", R"({"username":"a","password":"b","port":65535})", true, 65535},
        {"port 65566 does not wrap to 30", R"({"username":"a","password":"b","port":65566})", true, 0},
        {"port as text", R"({"username":"a","password":"b","port":"7000"})", true, 0},
        {"port as fraction", R"({"username":"a","password":"b","port":7000.5})", true, 0},
        {"port as object", R"({"username":"a","password":"b","port":{}})", true, 0},
    };
    for (const LoginFileCase& row : cases) {
        const LoginFileContent content = ParseLoginFile(row.text);
        EXPECT_EQ(content.m_Usable, row.usable) << row.name;
        EXPECT_EQ(content.m_Port, row.port) << row.name;
    }
}

TEST(LoginFile, EncodingsByMarkThenUtf8ThenAnsi)
{
    TempFolder folder;
    const std::string west = "\xE8\xA5\xBF\xE5\x8C\xBA";  // 西区 in UTF-8
    const std::string json = R"({"username":"a","password":"b","gamearea":")";
    const std::vector<std::pair<const char*, std::string>> files = {
        {"UTF-8 without a mark", json + west + "\"}"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + json + west + "\"}"},
        {"GBK without a mark", json + "\xCE\xF7\xC7\xF8\"}"},
    };
    for (const auto& [name, bytes] : files) {
        TempFolder::Write(folder.File("login.json"), bytes);
        const LoginFileContent content = ReadLoginFile(Utf8ToWide(folder.File("login.json")));
        EXPECT_TRUE(content.m_Usable) << name;
        EXPECT_EQ(content.m_GameArea, west) << name;
    }
    std::string utf16 = "\xFF\xFE";
    for (const char c : json)
        utf16 += std::string{c, '\0'};
    utf16 += std::string("\x7F\x89\x3A\x53\x22\x00\x7D\x00", 8);
    TempFolder::Write(folder.File("login.json"), utf16);
    EXPECT_EQ(ReadLoginFile(Utf8ToWide(folder.File("login.json"))).m_GameArea, west);
    EXPECT_FALSE(ReadLoginFile(Utf8ToWide(folder.File("missing.json"))).m_Usable);
}

class StartupLogin : public LoginFixture {
protected:
    StartupLogin() : m_Login(m_Data, m_Players, m_Table, m_Lobby, m_Host) {}

    void UseLoginFile(const std::string& json)
    {
        TempFolder::Write(m_Home.File("login.json"), json);
        m_Data.m_LoginFile = Utf8ToWide(m_Home.File("login.json"));
        m_Data.m_UpdateState = 2;
    }

    CStartupLogin m_Login;
};

struct ServerCase {
    const char* name;
    std::string file;
    std::string host;
    int port;
    bool guest;
};

TEST_F(StartupLogin, LoginFileChoosesTheServer)
{
    WriteGameAreas(TwoServerAreas);
    const std::vector<ServerCase> cases = {
        {"named area", R"({"username":"a","password":"b","gamearea":"西区"})", "10.0.0.6", 7001, false},
        {"unknown area takes the first", R"({"username":"a","password":"b","gamearea":"北区"})", "10.0.0.5", 7000, false},
        {"ip and port win", R"({"username":"a","password":"b","gamearea":"西区","ip":"10.1.1.1","port":9000})",
         "10.1.1.1", 9000, false},
        {"port 29 is the area's", R"({"username":"a","password":"b","port":29})", "10.0.0.5", 7000, false},
        {"port 30 connects to 30", R"({"username":"a","password":"b","port":30})", "10.0.0.5", 30, false},
        {"guest uses the anonymous server", R"({"username":"a","password":"b","gamearea":"Anonymous"})", "10.0.0.9",
         7100, true},
        {"guest with ip and port", R"({"username":"a","password":"b","gamearea":"Anonymous","ip":"h","port":31})",
         "h", 31, true},
        {"guest is case-sensitive", R"({"username":"a","password":"b","gamearea":"anonymous"})", "10.0.0.5", 7000,
         false},
    };
    for (const ServerCase& row : cases) {
        UseLoginFile(row.file);
        m_Game.ClearCalls();
        m_Login.Login();
        EXPECT_EQ(m_Game.m_Calls, (std::vector<std::string>{"Close(0)", "Connect(" + row.host + "," +
                                                                          std::to_string(row.port) + ")"}))
            << row.name;
        EXPECT_EQ(m_Players.m_Guest, row.guest) << row.name;
        EXPECT_TRUE(m_Data.m_Online) << row.name;
        if (row.guest) {
            EXPECT_TRUE(m_Data.m_UserName.empty() && m_Data.m_Password.empty()) << row.name;
        } else {
            EXPECT_EQ(m_Data.m_UserName, L"a") << row.name;
            EXPECT_EQ(m_Data.m_Password, L"b") << row.name;
        }
        EXPECT_TRUE(m_Lobby.CallsOf("RunLoginDialog").empty()) << row.name;
    }
}

// The connect-attempt tick is a reconnection's: a login never brings the
// wait notice ("正在重新连接服务器…"), however long its handshake takes.
TEST_F(StartupLogin, ConnectingLeavesTheReconnectionTickAlone)
{
    UseLoginFile(R"({"username":"a","password":"b"})");
    m_Login.Login();
    m_Lobby.m_LoginAnswers.push_back({true, L"", L"ann", L"pw", false});
    m_Data.m_LoginFile.clear();
    m_Login.Login();
    EXPECT_EQ(m_Game.CallsOf("Connect").size(), 2u);
    EXPECT_EQ(m_Data.m_ConnectTick, 0u);
}

TEST_F(StartupLogin, UnusableLoginFileOpensTheDialog)
{
    UseLoginFile(R"({"username":"ann","password":""})");
    m_Login.Login();
    EXPECT_EQ(m_Lobby.CallsOf("RunLoginDialog").size(), 1u);
    // Cancelled at start-up: the window closes.
    EXPECT_EQ(m_Lobby.CallsOf("CloseMainWindow").size(), 1u);
    EXPECT_TRUE(m_Game.CallsOf("Connect").empty());
}

TEST_F(StartupLogin, TheFileLoginWaitsForTheUpdateCheckAndTheCloseEndsTheWait)
{
    UseLoginFile(R"({"username":"a","password":"b"})");
    m_Data.m_UpdateState = 1;
    m_Host.m_OnWaitStep = [this](int step) {
        if (step == 5)
            m_Data.m_UpdateState = 2;
    };
    m_Login.Login();
    EXPECT_EQ(m_Host.m_WaitSteps, 5);
    EXPECT_EQ(m_Host.CallsOf("WaitStep").front(), "WaitStep(10)");
    EXPECT_EQ(m_Game.CallsOf("Connect").size(), 1u);

    m_Game.ClearCalls();
    m_Data.m_UpdateState = 1;
    m_Data.m_Online = false;
    m_Host.m_OnWaitStep = nullptr;
    m_Host.m_CloseAtStep = m_Host.m_WaitSteps + 3;
    m_Login.Login();
    EXPECT_TRUE(m_Game.m_Calls.empty());
    EXPECT_FALSE(m_Data.m_Online);
    EXPECT_TRUE(m_Lobby.m_Calls.empty());
}

TEST_F(StartupLogin, DialogLoginTakesTheAccountAndTheAreaOfTheDialog)
{
    WriteGameAreas(TwoServerAreas);
    m_Lobby.m_LoginAnswers.push_back({true, L"西区", L"ann", L"secret", true});
    m_Login.Login();
    EXPECT_EQ(m_Game.m_Calls, (std::vector<std::string>{"Close(0)", "Connect(10.0.0.6,7001)"}));
    EXPECT_EQ(m_Data.m_UserName, L"ann");
    EXPECT_EQ(m_Data.m_Password, L"secret");
    EXPECT_TRUE(m_Data.m_RememberPwd);
    EXPECT_EQ(m_Data.m_AreaName, L"西区");

    m_Game.ClearCalls();
    m_Lobby.m_LoginAnswers.push_back({true, L"Anonymous", L"ann", L"secret", true});
    m_Login.Login();
    EXPECT_EQ(m_Game.m_Calls, (std::vector<std::string>{"Close(0)", "Connect(10.0.0.9,7100)"}));
    EXPECT_TRUE(m_Players.m_Guest);
    EXPECT_TRUE(m_Data.m_UserName.empty() && m_Data.m_Password.empty());
    EXPECT_FALSE(m_Data.m_RememberPwd);
}

TEST_F(StartupLogin, TooLongDialogTextsAreRefusedAndAskedAgainNeverCut)
{
    std::wstring longPassword;
    for (int i = 0; i < 16; ++i)
        longPassword += L"\U0001F600";  // 4 bytes each: 64 bytes
    m_Lobby.m_LoginAnswers.push_back({true, L"", L"ann", longPassword, false});
    m_Lobby.m_LoginAnswers.push_back({true, L"", L"ann", L"pw", false});
    m_Login.Login();
    EXPECT_EQ(m_Lobby.CallsOf("RunLoginDialog").size(), 2u);
    EXPECT_EQ(m_Lobby.CallsOf("ShowMessageBox").size(), 1u);
    EXPECT_EQ(m_Data.m_Password, L"pw");
    EXPECT_EQ(m_Game.CallsOf("Connect").size(), 1u);
}

TEST_F(StartupLogin, CancelledDialogKeepsTheWindowWhileASelfUpdateRuns)
{
    m_Data.m_Updating = true;
    m_Login.Login();
    EXPECT_TRUE(m_Lobby.CallsOf("CloseMainWindow").empty());
}

TEST_F(StartupLogin, AfterARefusedFileLoginTheDialogAsks)
{
    UseLoginFile(R"({"username":"a","password":"wrong"})");
    m_Login.Login();
    EXPECT_EQ(m_Game.CallsOf("Connect").size(), 1u);
    m_Lobby.m_LoginAnswers.push_back({true, L"", L"a", L"right", false});
    m_Login.LoginAgainAfterRefusal();
    EXPECT_EQ(m_Lobby.CallsOf("RunLoginDialog").size(), 1u);
    EXPECT_EQ(m_Data.m_Password, L"right");
}

TEST_F(StartupLogin, StartLoginWithoutNetworkShowsTheBoxAndCloses)
{
    m_Data.m_GameSocket = nullptr;
    m_Login.StartLogin();
    EXPECT_EQ(m_Lobby.m_Calls,
              (std::vector<std::string>{"ShowMessageBox(16,0,za,网络初始化失败!)", "CloseMainWindow()"}));
}

TEST_F(StartupLogin, StartLoginStopsAfterTheResetWhileASelfUpdateRuns)
{
    m_Data.m_Updating = true;
    m_Login.StartLogin();
    EXPECT_FALSE(m_Table.CallsOf("ResetHgeData").empty());
    EXPECT_TRUE(m_Lobby.CallsOf("RunLoginDialog").empty());
}

// A login dialog in whose loop a self-update starts (whileOpen, once) and
// withdraws it.
class CDialogLobby : public CRecordingLobbyServices {
public:
    LoginDialogResult RunLoginDialog() override
    {
        auto whileOpen = std::exchange(m_WhileOpen, nullptr);
        if (!whileOpen)
            return CRecordingLobbyServices::RunLoginDialog();
        Record("RunLoginDialog");
        m_LoginDialogOpen = true;
        whileOpen();
        m_LoginDialogOpen = false;
        LoginDialogResult withdrawn;
        withdrawn.m_Withdrawn = true;
        return withdrawn;
    }
    std::function<void()> m_WhileOpen;
};

// A self-update that was cancelled (or failed) gives the start-up login its
// turn again whenever no login stands; the update itself stopped the
// start-up login or cancelled its dialog.
TEST_F(StartupLogin, ACancelledUpdateRunsTheLoginAgainWhenNoneStands)
{
    struct Case {
        const char* name;
        bool loginFile;
        // Until the update is cancelled; the update's own part runs in the
        // dialog's loop.
        std::function<void(CStartupLogin&, CDialogLobby&, CClientData&)> before;
        size_t dialogs;   // login dialogs shown in all
        size_t connects;  // connections started in all
    };
    // What of the update happens before its withdrawn dialog returns.
    enum class Inside { Start, Fail, FailAndTell };
    const auto updateCancelsTheDialog = [](CDialogLobby& lobby, CClientData& data, Inside inside,
                                           CStartupLogin& login) {
        lobby.m_WhileOpen = [&data, &login, inside] {
            data.m_Updating = true;  // a newer setup: the dialog is withdrawn
            if (inside != Inside::Start)
                data.m_Updating = false;  // and the update fails
            if (inside == Inside::FailAndTell)
                login.LoginAfterCancelledUpdate();
        };
    };
    const Case cases[] = {
        {"before the start-up login's turn", false, [](CStartupLogin&, CDialogLobby&, CClientData&) {}, 0, 0},
        {"the update stopped the start-up login", false,
         [](CStartupLogin& login, CDialogLobby&, CClientData& data) {
             data.m_Updating = true;
             login.StartLogin();
         },
         1, 1},
        {"the update stopped the file login", true,
         [](CStartupLogin& login, CDialogLobby&, CClientData& data) {
             data.m_Updating = true;
             login.StartLogin();
         },
         0, 1},
        {"the update cancelled the dialog", false,
         [&](CStartupLogin& login, CDialogLobby& lobby, CClientData& data) {
             updateCancelsTheDialog(lobby, data, Inside::Start, login);
             login.StartLogin();
         },
         2, 1},
        {"the update failed and told it before its withdrawn dialog returned", false,
         [&](CStartupLogin& login, CDialogLobby& lobby, CClientData& data) {
             updateCancelsTheDialog(lobby, data, Inside::FailAndTell, login);
             login.StartLogin();
         },
         2, 1},
        // The window tells the start-up login from the event loop, after
        // the dialog has returned.
        {"the update failed before its withdrawn dialog returned and told it after", false,
         [&](CStartupLogin& login, CDialogLobby& lobby, CClientData& data) {
             updateCancelsTheDialog(lobby, data, Inside::Fail, login);
             login.StartLogin();
         },
         2, 1},
        {"a login was started", false,
         [](CStartupLogin& login, CDialogLobby&, CClientData& data) {
             login.StartLogin();
             data.m_Updating = true;
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Game.ClearCalls();
        m_Data.m_Online = false;
        m_Data.m_Updating = false;
        m_Data.m_UpdateState = 2;
        m_Data.m_LoginFile.clear();
        if (c.loginFile)
            UseLoginFile(R"({"username":"a","password":"b"})");
        CDialogLobby lobby;
        lobby.m_LoginAnswers.push_back({true, L"", L"ann", L"pw", false});
        CStartupLogin login(m_Data, m_Players, m_Table, lobby, m_Host);
        c.before(login, lobby, m_Data);
        // The update is cancelled: the busy flag is clear again.
        m_Data.m_Updating = false;
        login.LoginAfterCancelledUpdate();
        EXPECT_EQ(lobby.CallsOf("RunLoginDialog").size(), c.dialogs);
        EXPECT_EQ(m_Game.CallsOf("Connect").size(), c.connects);
        EXPECT_TRUE(lobby.CallsOf("CloseMainWindow").empty());
    }
}

TEST_F(StartupLogin, ReplaySaysReplayAgainAfterItsReset)
{
    m_Data.m_ReplayFile = L"/tmp/game.sjs";
    m_Login.StartLogin();
    const std::vector<std::string>& calls = m_Table.m_Calls;
    const auto reset = std::find(calls.rbegin(), calls.rend(), "ResetHgeData()");
    const auto text = std::find(calls.rbegin(), calls.rend(), "SetDesktopBGMsg(复盘,,,0,0)");
    const auto restart = std::find(calls.rbegin(), calls.rend(), "ReplayRestart()");
    ASSERT_NE(reset, calls.rend());
    ASSERT_NE(text, calls.rend());
    ASSERT_NE(restart, calls.rend());
    // Reading backwards: the restart last, the text before it, the reset before that.
    EXPECT_LT(restart, text);
    EXPECT_LT(text, reset);
    EXPECT_EQ(m_Host.CallsOf("FocusEngineWindow").size(), 1u);
    EXPECT_TRUE(m_Game.CallsOf("Connect").empty());
}

TEST_F(StartupLogin, ConnectUpdateUsesTheListsUpdateServer)
{
    WriteGameAreas(TwoServerAreas);
    m_Login.ConnectUpdate();
    EXPECT_EQ(m_Data.m_UpdateState, 1);
    EXPECT_EQ(m_Update.m_Calls, (std::vector<std::string>{"Connect(10.0.0.7,7200)"}));
}

}  // namespace
