#include "client/main/CConnectionEvents.h"

#include "client/main/CClientData.h"
#include "client/main/ClientStateHelpers.h"
#include "client/main/CloseQuery.h"
#include "client/main/FileRequests.h"
#include "client/main/IConnectionHost.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ISystemInfo.h"
#include "client/main/ITableServices.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "qnp/log.h"
#include "qnp/messages_login.h"

namespace {

constexpr const wchar_t* RootWindow = L"root";

}  // namespace

uint32_t ConnectTickFrom(uint32_t tick)
{
    return tick == 0 ? 1 : tick;
}

CConnectionEvents::CConnectionEvents(CClientData& data, ITableServices& table, ILobbyServices& lobby, IClock& clock,
                                     IConnectionHost& host, const ISystemInfo& system, const CCloseQuery& closeQuery)
    : m_Data(data), m_Table(table), m_Lobby(lobby), m_Clock(clock), m_Host(host), m_System(system),
      m_CloseQuery(closeQuery)
{
}

void CConnectionEvents::OnSocketClosed(IClientSocket* connection)
{
    if (!connection || m_Host.IsClosing())
        return;
    if (connection == m_Data.m_LoginSocket) {
        if (connection != m_Data.m_GameSocket)
            return;
        if (m_CloseQuery.IsQuitRequestPending()) {
            // The close waited for the server's answer; the end of the
            // connection ends the wait, and the close finds it closed.
            Log(5, "The connection ended while the close waited for the server: closing");
            m_Lobby.CloseMainWindow();
            return;
        }
        if (m_Table.GetPicturePath(RootWindow).find(L"bg.png") == std::wstring::npos)
            m_Table.LoadPicture(RootWindow, m_Data.m_ImageFolder + TableBackgroundImage);
        m_Host.PostReconnect(connection);
        return;
    }
    if (connection == m_Data.m_UpdateSocket) {
        m_Data.m_UpdateState = 2;
        return;
    }
    if (connection != m_Data.m_GameSocket)
        return;
    // No login stands: the attempt is over, and the wait notice must not come
    // up over the box (hiding it with its tag set would close the window too).
    m_Data.m_ConnectTick = 0;
    m_Lobby.SetWaitConnectTag(0);
    m_Lobby.HideWaitConnectDlg();
    // Asked inside the connection's close notification, whose reason it reads.
    const bool certificate = connection->GetParam(0) == CLOSE_CERTIFICATE;
    m_Lobby.ShowMessageBox(MB_ICONEXCLAMATION, 0, L"za", certificate ? CertificateFailedText : ConnectFailedText);
    m_Lobby.CloseMainWindow();
}

void CConnectionEvents::OnSocketReady(IClientSocket* connection)
{
    if (!connection || m_Host.IsClosing())
        return;
    if (connection == m_Data.m_GameSocket) {
        qnp::CReqLobbyVersion request;
        request.version = m_System.GetProgramVersion();
        request.option = 0;
        connection->SendProtocol(request);
        return;
    }
    if (connection == m_Data.m_UpdateSocket) {
        RequestFileData(m_Data, connection, static_cast<uint32_t>(m_Data.NextRequestSerial()), "_HTML_LOGIN", "");
        RequestFileData(m_Data, connection, static_cast<uint32_t>(m_Data.NextRequestSerial()), "_JSON_GAME_AREA", "");
        RequestFileInfo(m_Data, connection, static_cast<uint32_t>(m_Data.NextRequestSerial()), "_SETUP_SINGLE_KAVREL",
                        "");
    }
}

void CConnectionEvents::OnReconnect(IClientSocket* connection)
{
    if (m_Host.IsClosing())
        return;
    // The message was posted: the connection it names must still be the game
    // connection.
    if (!connection || connection != m_Data.m_GameSocket)
        return;
    if (m_Data.m_ConnectTick == 0) {
        m_Lobby.AppendRichText(m_Table.ActiveChatBox(), ReconnectLineColour, L"重新连接服务器...\n", false, false,
                               false, false);
        m_Data.m_ConnectTick = ConnectTickFrom(m_Clock.GetTickCount());
    }
    for (int step = 0; step < ReconnectWaitSteps; ++step) {
        m_Host.WaitStep(ReconnectWaitStepMs);
        if (m_Host.IsClosing())
            return;
    }
    // The wait handled other messages: act only on the game connection as it
    // is now, and only while it is still the logged-in one.
    IClientSocket* game = m_Data.m_GameSocket;
    if (!game || game != connection || m_Data.m_LoginSocket != game)
        return;
    Log(6, "Reconnecting to %s port %u", game->GetHost(), unsigned{game->GetPort()});
    game->Connect(game->GetHost(), game->GetPort());
}

bool CConnectionEvents::SendGameMsg(qnp::IProtocol* message)
{
    return SendGameMessage(m_Data, m_Table, message);
}
