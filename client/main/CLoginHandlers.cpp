/*
 * Handles the server's answers during login on the game connection. The cipher-change answer leads
 * to the login request; the version answer leads to it too unless the client is too old. The login
 * answer either sets up the logged-in client or tears the attempt down. SendLobbyLogin builds its
 * request with BuildLobbyLogin. A success runs LoginSucceeded, which resets the client state,
 * records the own player, runs AfterLobbyLogin and sends the client information. A refusal runs
 * LoginRefused, which closes the connection, shows the reason and, unless the host is closing,
 * asks ILoginRestart for another login.
 */
#include "client/main/CLoginHandlers.h"

#include "client/main/CClientData.h"
#include "client/main/CConnectionEvents.h"
#include "client/main/CGameArea.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/CSavePwd.h"
#include "client/main/CStartupLogin.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/FileRequests.h"
#include "client/main/IConnectionHost.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ILoginRestart.h"
#include "client/main/ISystemInfo.h"
#include "client/main/ITableServices.h"
#include "client/main/JsonToString.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "qnp/log.h"
#include "qnp/messages_login.h"
#include "util/format.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <json/value.h>

#include <array>
#include <cstring>

namespace {

// These are the login kinds the request carries: AccountLogin for a named account, and GuestLogin
// when the player list marks a guest.
constexpr uint8_t AccountLogin = 2;
constexpr uint8_t GuestLogin = 3;
// This is the longest machine id, in bytes, that is sent; a longer id is sent as empty.
constexpr size_t MachineIdLimit = 50;
// This value goes to the internal-error box shown when the own player cannot be created; the other
// boxes in this file pass 0 in that place.
constexpr unsigned InternalErrorBoxMs = 10000;

}  // namespace

std::wstring LoginRefusalText(int result, const std::string& serverText)
{
    // Result 1 shows the server's own text, converted from UTF-8, and results 2 to 11 have fixed
    // texts. Every other result, including 0 and negative values, falls to the default, which
    // shows its number; result 42, for example, gives the exit text ending in 42.
    switch (result) {
    case 1: return Utf8ToWide(serverText);
    case 2: return L"用户名不存在，云版服务器登录失败。";
    case 3: return L"该用户名不允许登录，云版服务器登录失败。";
    case 4: return L"该IP地址不允许登录，云版服务器登录失败。";
    case 5: return L"该电脑不允许登录，云版服务器登录失败。";
    case 6: return L"密码错误，云版服务器登录失败。";
    case 7: return L"非授权电脑，云版服务器登录失败。";
    case 8: return L"网络忙，云版服务器登录失败。";
    case 9: return L"已达到登录尝试次数上限，云版服务器登录失败。";
    case 10: return L"用户名已锁定，云版服务器登录失败。";
    case 11: return L"游戏服务器正在更新程序，请稍候再登录。";
    default: return FormatStringW(L"云版服务器登录失败，游戏将退出，错误代码为: %d", result);
    }
}

std::string LoginMachineId(const std::wstring& guid)
{
    // The guid is narrowed first, and then every dash and brace is removed; for example, {AB-CD}
    // becomes ABCD, which is four bytes and fits the limit.
    std::string id = WideToAnsi(guid);
    for (const char* removed : {"-", "{", "}"})
        ReplaceAllInPlace(id, removed, "");
    // The length check runs after the removal, so only the stripped length counts against the
    // limit.
    return id.size() <= MachineIdLimit ? id : std::string();
}

CLoginHandlers::CLoginHandlers(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                               IClock& clock, IConnectionHost& host, const ISystemInfo& system,
                               ILoginRestart& restart)
    : m_Data(data),
      m_Players(players),
      m_Table(table),
      m_Lobby(lobby),
      m_Clock(clock),
      m_Host(host),
      m_System(system),
      m_Restart(restart)
{
}

void CLoginHandlers::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_CRYPT_CHANGE,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnCryptChange(connection, body); });
    packetSwitch.Register(qnp::PID_RESPLOBBYVERSION, [this](IClientSocket* connection, qnp::bistream& body) {
        OnRespLobbyVersion(connection, body);
    });
    packetSwitch.Register(qnp::PID_RESPLOBBYLOGIN, [this](IClientSocket* connection, qnp::bistream& body) {
        OnRespLobbyLogin(connection, body);
    });
}

void CLoginHandlers::OnRespLobbyVersion(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CRespLobbyVersion reply;
    if (connection && !connection->IsProtocolAllowed(reply))
        return;
    reply.read(body);
    // An own version equal to the minimum passes; only a lower one stops the login.
    if (m_System.GetProgramVersion() >= reply.minVersion) {
        SendLobbyLogin(connection);
        return;
    }
    // The coming close is no loss of a login. The connection closes before
    // the box: nothing holds it across the box's loop.
    m_Data.m_LoginSocket = nullptr;
    if (connection)
        connection->Close(false);
    // The connect tick and the wait tag are reset and the wait dialog is hidden before the box,
    // and the main window closes only after the box returns.
    m_Data.m_ConnectTick = 0;
    m_Lobby.SetWaitConnectTag(0);
    m_Lobby.HideWaitConnectDlg();
    m_Lobby.ShowMessageBox(MB_ICONWARNING | MB_OK, 0, L"za", L"游戏客户端版本已更新，请稍候重新启动游戏！");
    m_Lobby.CloseMainWindow();
}

void CLoginHandlers::OnCryptChange(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CCryptChange change;
    if (connection && !connection->IsProtocolAllowed(change))
        return;
    change.read(body);
    if (connection) {
        // Negotiation is marked as done for every cipher value except 0, which turns it back off.
        connection->SetCryptNegotiated(true);
        switch (change.cipher) {
        case 0: connection->SetCryptNegotiated(false); break;
        case 2:
        case 3:
        case 4: {
            // The keys run on from block 0 (sending) and block 2 (receiving)
            // into the next block; the counters are blocks 1 and 3.
            std::array<uint8_t, 64> blocks{};
            // The array starts zeroed, so any block the message leaves out stays as zero bytes in
            // the keys.
            for (size_t i = 0; i < change.blocks.size(); ++i)
                std::memcpy(blocks.data() + i * 16, change.blocks[i].data(), 16);
            // Ciphers 2, 3 and 4 become key types 0, 1 and 2, and both directions use counter
            // mode; for example, cipher 3 sets key type 1 for sending and receiving.
            const int keyType = change.cipher - 2;
            constexpr int CounterMode = 5;
            AesSetKey(*connection->GetSendAES(), keyType, CounterMode, blocks.data(), blocks.data() + 16);
            AesSetKey(*connection->GetRecvAES(), keyType, CounterMode, blocks.data() + 32, blocks.data() + 48);
            connection->SetAES(true);
            break;
        }
        default: break;  // 1 keeps the chosen cipher; others change nothing more
        }
        // CRC and compression are applied for every cipher value, including values that set no
        // cipher.
        connection->SetCRC(change.crc != 0);
        connection->SetCompressMode(change.compressMode);
        connection->SetCompressLevel(change.compressLevel);
    }
    // The login request follows in every case; with a null connection, SendLobbyLogin does
    // nothing.
    SendLobbyLogin(connection);
}

void CLoginHandlers::BuildLobbyLogin(qnp::CReqLobbyLogin& request) const
{
    request.reserved = 0;
    request.kind = m_Players.m_Guest ? GuestLogin : AccountLogin;
    request.reserved2 = 0;
    // The account and password go out as UTF-8.
    request.account = WideToUtf8(m_Data.m_UserName);
    request.password = WideToUtf8(m_Data.m_Password);
    request.machineId = LoginMachineId(m_System.GetMachineGuid());
    request.extra.clear();
    request.osVersion = OsVersionNumber(m_System.GetOsVersion());
}

void CLoginHandlers::SendLobbyLogin(IClientSocket* connection)
{
    if (!connection)
        return;
    qnp::CReqLobbyLogin request;
    BuildLobbyLogin(request);
    // A failed send is only logged; nothing is retried and no state changes here.
    if (!connection->SendProtocol(request))
        Log(4, "The login request could not be sent");
}

void CLoginHandlers::OnRespLobbyLogin(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CRespLobbyLogin reply;
    if (connection && !connection->IsProtocolAllowed(reply))
        return;
    reply.read(body);
    // Result 0 is a success, and a nonzero flag marks joining a game already under way; any other
    // result is a refusal.
    if (reply.result == 0)
        LoginSucceeded(connection, reply.uid, reply.user, reply.flag != 0);
    else
        LoginRefused(connection, reply.result, reply.text);
}

void CLoginHandlers::LoginSucceeded(IClientSocket* connection, uint32_t uid, const qnp::UserRecord& user,
                                    bool midGameJoin)
{
    if (connection)
        connection->SetState(SOCKSTATE_LOGIN);
    // The reset runs before GetOrCreatePlayer, so the own player is created in the freshly reset
    // list.
    ResetClientState(m_Data, m_Players, m_Table, m_Lobby);
    CPlayer* self = m_Players.GetOrCreatePlayer(uid);
    // When no own player can be created, the connection closes, an error box appears, the quit is
    // marked as confirmed and the quit timer starts; the rest of the setup is skipped.
    if (!self) {
        if (connection)
            connection->Close(false);
        m_Lobby.ShowMessageBox(MB_ICONERROR, InternalErrorBoxMs, L"程序内部错误", L"在登录后发生内部错误，将退出。");
        m_Data.m_QuitConfirmed = true;
        m_Lobby.SetQuitTimerEnabled(true);
        return;
    }
    // m_Self must be set before AfterLobbyLogin, which reads its uid.
    m_Players.m_Self = self;
    self->m_Info = user;
    self->m_ShowName.clear();
    AfterLobbyLogin(midGameJoin);
    m_Data.m_LoginSocket = connection;
    m_Lobby.SetWaitConnectTag(0);
    m_Lobby.HideWaitConnectDlg();
    if (connection)
        SendClientInfo(connection);
    m_Table.UpdateButtons();
    // The advertisement page is requested on m_GameSocket with a fresh request serial rather than
    // through the connection argument, so it is asked for even when that argument is null.
    RequestFileData(m_Data, m_Data.m_GameSocket, static_cast<uint32_t>(m_Data.NextRequestSerial()), "html/ad.html",
                    "ad.html");
    if (connection) {
        // The fly-message greeting goes out only on a real connection, after the client
        // information.
        Json::Value flyMessage(Json::objectValue);
        flyMessage["proto"] = "loginflymsg";
        flyMessage["platform"] = "pc";
        flyMessage["os"] = "windows";
        connection->SendJSON(0, JsonToString(flyMessage));
    }
    Log(6, "Logged in as %u%s", uid, m_Players.m_Guest ? " (guest)" : "");
}

void CLoginHandlers::SendClientInfo(IClientSocket* connection)
{
    const std::optional<OsVersionInfo> version = m_System.GetOsVersion();
    // With no OS version known, the client information is not sent at all, rather than sent with
    // blank fields.
    if (!version)
        return;
    const ScreenSize screen = m_System.GetScreenSize();
    Json::Value info(Json::objectValue);
    info["proto"] = "cltinfo";
    info["guid"] = WideToUtf8(m_System.GetMachineGuid());
    info["cx"] = screen.m_Width;
    info["cy"] = screen.m_Height;
    info["MajorVersion"] = Json::UInt(version->m_Major);
    info["MinorVersion"] = Json::UInt(version->m_Minor);
    info["BuildNumber"] = Json::UInt(version->m_Build);
    info["CSDVersion"] = version->m_Name;
    info["SPMajor"] = version->m_ServicePackMajor;
    info["SPMinor"] = version->m_ServicePackMinor;
    connection->SendJSON(0, JsonToString(info));
}

void CLoginHandlers::LoginRefused(IClientSocket* connection, int result, const std::string& serverText)
{
    if (connection)
        connection->Close(false);
    // No login stands any more, and no attempt runs until the next login.
    m_Data.m_LoginSocket = nullptr;
    m_Data.m_ConnectTick = 0;
    m_Lobby.SetWaitConnectTag(0);
    m_Lobby.HideWaitConnectDlg();
    Log(5, "The server refused the login with %d", result);
    m_Lobby.ShowMessageBox(MB_ICONWARNING, 0, L"za", LoginRefusalText(result, serverText));
    // When the host is closing, the refusal ends with the box and no new login is requested.
    if (m_Host.IsClosing())
        return;
    m_Restart.LoginAgainAfterRefusal();
}

void CLoginHandlers::AfterLobbyLogin(bool midGameJoin)
{
    // Guests never have their account remembered. An account is saved with its password only when
    // remembering is on, and with an empty password otherwise; a failed save is only logged.
    if (!m_Players.m_Guest) {
        CSavePwd accounts;
        accounts.Add(m_Data.m_UserName, m_Data.m_RememberPwd ? m_Data.m_Password : std::wstring(), m_Data.m_AreaName);
        if (!accounts.Save())
            Log(4, "The remembered accounts could not be saved");
    }
    // A false flag leaves m_MidGameJoin as it was.
    if (midGameJoin)
        m_Data.m_MidGameJoin = true;
    m_Lobby.ShowMatchInfoPanel(false);
    m_Data.m_LoginTick = m_Clock.GetTickCount();
    m_Table.ShowRightPanel(true);
    // The welcome appears only when an account logs in fresh, not for guests or mid-game joins.
    if (!midGameJoin && !m_Players.m_Guest)
        ShowWelcome();
    m_Lobby.SetHelpCaption(m_Players.IsSelfAdmin() ? L"命令窗口" : L"游戏说明");
    // This line needs m_Players.m_Self to be set, which LoginSucceeded does before the call.
    m_Lobby.CmdWndSetUid(m_Players.m_Self->m_Uid);
}

void CLoginHandlers::ShowWelcome()
{
    CGameArea areas;
    LoadGameAreaList(m_Data, areas);
    // An area name that is not in the list falls back to the first area for the background text.
    int index = areas.FindArea(m_Data.m_AreaName);
    if (index < 0)
        index = 0;
    const std::wstring background = areas.GetBgText(index);
    // An empty background text leaves the desktop and the welcome flag as they were, but the chat
    // greeting still appears.
    if (!background.empty()) {
        m_Table.SetDesktopBGMsg(background, L"", areas.GetBgTextFontName(index), areas.GetBgTextFontColor(index),
                                areas.GetBgTextFontSize(index));
        m_Table.SetWelcome(true);
    }
    m_Lobby.AppendRichText(RichEdit::reChatLobby, WelcomeColour, L"欢迎您来到\"", false, false, false, false);
    m_Lobby.AppendRichText(RichEdit::reChatLobby, WelcomeColour, m_Data.m_AreaName, true, false, false, false);
    m_Lobby.AppendRichText(RichEdit::reChatLobby, WelcomeColour, L"\"游戏分区.\n", false, false, false, false);
}
