#include "client/main/CStartupLogin.h"

#include "client/main/CClientData.h"
#include "client/main/CGameArea.h"
#include "client/main/CPlayerList.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/IConnectionHost.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/LoginFile.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"
#include "util/paths.h"
#include "util/textconv.h"

namespace {

constexpr uint8_t UpdateChecking = 1;

// Ports outside 1..65535 cannot be connected to; they fail like an
// unreachable server instead of wrapping to another port.
uint16_t PortOrZero(int port)
{
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

void LoadGameAreaList(const CClientData& data, CGameArea& areas)
{
    areas.LoadFile(ChooseGameAreasPath(data.m_ProgramFolder, GetAppDataFolder()));
}

CStartupLogin::CStartupLogin(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                             IConnectionHost& host)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby), m_Host(host)
{
}

void CStartupLogin::StartLogin()
{
    if (!m_Data.m_GameSocket) {
        m_Lobby.ShowMessageBox(MB_ICONHAND, 0, L"za", L"网络初始化失败!");
        m_Lobby.CloseMainWindow();
        return;
    }
    m_Started = true;
    ResetClientState(m_Data, m_Players, m_Table, m_Lobby);
    if (m_Data.m_Updating)
        return;
    if (m_Data.IsReplayMode())
        StartReplay();
    else
        Login();
}

void CStartupLogin::StartReplay()
{
    m_Host.FocusEngineWindow();
    ResetClientState(m_Data, m_Players, m_Table, m_Lobby);
    // The reset cleared the table's text; a replay keeps saying what it is.
    m_Table.SetDesktopBGMsg(L"复盘", L"", L"", 0, 0);
    m_Table.ReplayRestart();
}

void CStartupLogin::LoginAgainAfterRefusal()
{
    if (m_Data.HasLoginFile())
        m_FileRefused = true;
    Login();
}

void CStartupLogin::LoginAfterCancelledUpdate()
{
    // Before the start-up login's own turn, that turn runs the login; a login
    // already started stands.
    if (!m_Started || m_Data.m_Online || m_Data.m_Updating || m_Data.IsReplayMode() || !m_Data.m_GameSocket ||
        m_Host.IsClosing())
        return;
    // A login runs: a file login's wait goes on by itself; a dialog that the
    // update withdrew and that has not returned yet asks again when it does.
    if (m_LoginsRunning > 0)
        return;
    Log(6, "The self-update was cancelled: the login runs again");
    Login();
}

void CStartupLogin::Login()
{
    if (m_Host.IsClosing())
        return;
    struct CRunning {
        int& count;
        explicit CRunning(int& value) : count(value) { ++count; }
        ~CRunning() { --count; }
    } running(m_LoginsRunning);
    if (m_Data.HasLoginFile() && !m_FileRefused && LoginFromFile())
        return;
    if (m_Host.IsClosing())
        return;
    LoginWithDialog();
}

bool CStartupLogin::LoginFromFile()
{
    const LoginFileContent file = ReadLoginFile(m_Data.m_LoginFile);
    if (!file.m_Usable) {
        Log(5, "The login file gives no usable account: the login dialog asks");
        return false;
    }
    // The update check may bring a newer client first. Only a check that has
    // started is waited for; one that never started would never end.
    while (m_Data.m_UpdateState == UpdateChecking) {
        m_Host.WaitStep(UpdateWaitStepMs);
        if (m_Host.IsClosing())
            return true;
    }
    Account account;
    account.m_AreaName = Utf8ToWide(file.m_GameArea);
    account.m_UserName = Utf8ToWide(file.m_UserName);
    account.m_Password = Utf8ToWide(file.m_Password);
    account.m_RememberPwd = file.m_RememberPwd;
    account.m_Host = file.m_Host;
    account.m_Port = file.m_Port;
    Connect(account);
    return true;
}

void CStartupLogin::LoginWithDialog()
{
    for (;;) {
        const LoginDialogResult answer = m_Lobby.RunLoginDialog();
        if (m_Host.IsClosing())
            return;
        if (!answer.m_Ok) {
            // Withdrawn by a self-update: one that runs keeps the window (its
            // end runs the login again); one that has failed or been
            // cancelled since, even before the dialog returned, asks again.
            if (answer.m_Withdrawn && !m_Data.m_Updating)
                continue;
            if (!m_Data.m_Updating)
                m_Lobby.CloseMainWindow();
            return;
        }
        Account account;
        account.m_AreaName = answer.m_AreaName;
        account.m_UserName = answer.m_UserName;
        account.m_Password = answer.m_Password;
        account.m_RememberPwd = answer.m_RememberPwd;
        const bool guest = account.m_AreaName == GuestAreaName;
        // The request holds 60 bytes of each; a longer text is never cut.
        if (!guest && (WideToUtf8(account.m_UserName).size() > LoginTextLimit ||
                       WideToUtf8(account.m_Password).size() > LoginTextLimit)) {
            m_Lobby.ShowMessageBox(MB_ICONWARNING, 0, L"za", L"用户名和密码各不能超过60个字节，请重新输入。");
            if (m_Host.IsClosing())
                return;
            continue;
        }
        Connect(account);
        return;
    }
}

void CStartupLogin::Connect(const Account& account)
{
    m_Data.m_Online = true;
    m_Data.m_AreaName = account.m_AreaName;
    const bool guest = account.m_AreaName == GuestAreaName;
    m_Players.m_Guest = guest;
    if (guest) {
        m_Data.m_UserName.clear();
        m_Data.m_Password.clear();
        m_Data.m_RememberPwd = false;
    } else {
        m_Data.m_UserName = account.m_UserName;
        m_Data.m_Password = account.m_Password;
        m_Data.m_RememberPwd = account.m_RememberPwd;
    }
    CGameArea areas;
    LoadGameAreaList(m_Data, areas);
    int index = areas.FindArea(account.m_AreaName);
    if (index < 0)
        index = 0;
    std::string host = account.m_Host;
    if (host.empty())
        host = guest ? areas.GetAnonymousHost() : areas.GetHost(index);
    int port = account.m_Port;
    if (port < LoginFileLowestPort)
        port = guest ? areas.GetAnonymousPort() : areas.GetPort(index);

    IClientSocket* game = m_Data.m_GameSocket;
    if (!game)
        return;
    game->Close(false);
    Log(6, "Connecting to %s port %d%s", host, port, guest ? " as a guest" : "");
    game->Connect(host, PortOrZero(port));
}

void CStartupLogin::ConnectUpdate()
{
    IClientSocket* update = m_Data.m_UpdateSocket;
    if (!update)
        return;
    m_Data.m_UpdateState = UpdateChecking;
    CGameArea areas;
    LoadGameAreaList(m_Data, areas);
    update->Connect(areas.GetUpdateHost(), PortOrZero(areas.GetUpdatePort()));
}
