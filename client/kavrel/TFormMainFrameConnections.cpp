// The main window's connections: the handler families of the connection
// events, the start-up login, the version and login replies and the quit
// commands, made and wired here; the routing of the socket messages to them,
// the send path of the game messages, and the end of modal loops when the
// close goes ahead.

#include "client/kavrel/TFormMainFrame.h"

#include "client/kavrel/CSystemInfo.h"
#include "client/kavrel/TFormMainFrameConnectionHost.h"
#include "client/main/CClientData.h"
#include "client/main/CConnectionEvents.h"
#include "client/main/CLoginHandlers.h"
#include "client/main/CQuitCommands.h"
#include "client/main/CChangePasswordReply.h"
#include "client/main/CChatHandlers.h"
#include "client/main/CLobbyPresence.h"
#include "client/main/CSpeedTest.h"
#include "client/main/LevelTables.h"
#include "client/main/CStartupLogin.h"
#include "client/main/CSelfUpdate.h"
#include "platform/net/client_socket.h"
#include "platform/net/socket_notify.h"

#include <QApplication>
#include <QDialog>

// Builds the handler families of the connection events, start-up login, version and login replies,
// quit commands and lobby life on the window's model, table and lobby services, and registers them
// with the packet switch or the JSON dispatcher. Socket select and notify messages reach the
// window's game or update connection through this file, and game messages go out through the
// connection events. The client data, player list, table, lobby and close query must already
// exist, because each constructor here dereferences them. Within this method the start-up login is
// made before the login handlers, which take it by reference.
void TFormMainFrame::CreateConnectionFamilies()
{
    // The system facts come from the option's factory when one is given, else CSystemInfo; they
    // must exist before the connection events and login handlers, which hold them by reference.
    m_SystemInfo = m_Options.makeSystemInfo ? m_Options.makeSystemInfo() : std::make_unique<CSystemInfo>();
    m_ConnectionHost = std::make_unique<CConnectionHost>(*this);
    m_ConnectionEvents = std::make_unique<CConnectionEvents>(*m_ClientData, *m_Table, *m_Lobby, m_Clock,
                                                             *m_ConnectionHost, *m_SystemInfo, *m_CloseQuery);
    m_StartupLogin =
        std::make_unique<CStartupLogin>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby, *m_ConnectionHost);
    m_LoginHandlers = std::make_unique<CLoginHandlers>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby, m_Clock,
                                                       *m_ConnectionHost, *m_SystemInfo, *m_StartupLogin);
    m_LoginHandlers->RegisterWith(m_PacketSwitch);
    m_QuitCommands = std::make_unique<CQuitCommands>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby, *m_CloseQuery,
                                                     *m_ConnectionHost);
    m_QuitCommands->RegisterWith(m_JsonDispatcher);
}

void TFormMainFrame::CreateLobbyFamilies()
{
    m_LobbyPresence = std::make_unique<CLobbyPresence>(*m_PlayerList, *m_Table, *m_Lobby);
    m_LobbyPresence->RegisterWith(m_PacketSwitch);
    m_LevelTables = std::make_unique<CLevelTables>(*m_ClientData, *m_PlayerList, *m_Table);
    m_LevelTables->RegisterWith(m_JsonDispatcher);
    m_ChatHandlers = std::make_unique<CChatHandlers>(*m_ClientData, *m_PlayerList, *m_Table, *m_Lobby);
    m_ChatHandlers->RegisterWith(m_PacketSwitch);
    m_ChangePasswordReply = std::make_unique<CChangePasswordReply>(*m_ClientData, *m_PlayerList, *m_Lobby);
    m_ChangePasswordReply->RegisterWith(m_PacketSwitch);
    // The speed test's timers are set on the window's core handle, so their ticks come back
    // through the window's message map.
    m_SpeedTest = std::make_unique<CSpeedTest>(*m_ClientData, *m_Lobby, m_Clock, [this](UINT_PTR id, UINT interval) {
        SetTimer(m_Handle, id, interval);
    });
    m_SpeedTest->RegisterWith(m_PacketSwitch);
}

// The dynamic_cast pointer can differ from the interface pointer, so lParam is matched against
// both forms of each connection; a null connection matches neither and is skipped.
IClientSocket* TFormMainFrame::ConnectionFromParam(LPARAM lParam) const
{
    // Notifications carry the CClientSocket itself.
    for (IClientSocket* connection : {m_GameSocket.get(), m_UpdateSocket.get()}) {
        auto* socket = dynamic_cast<CClientSocket*>(connection);
        if (socket && reinterpret_cast<LPARAM>(socket) == lParam)
            return connection;
        if (connection && reinterpret_cast<LPARAM>(connection) == lParam)
            return connection;
    }
    return nullptr;
}

void TFormMainFrame::OnSocketSelect(WPARAM wParam, LPARAM lParam)
{
    // Nothing is served before the client data and game connection exist or once the close goes
    // ahead, not even the update connection.
    if (!m_ClientData || !m_GameSocket || m_Closing)
        return;
    for (IClientSocket* connection : {m_GameSocket.get(), m_UpdateSocket.get()}) {
        auto* socket = dynamic_cast<CClientSocket*>(connection);
        // A select message names the socket handle in wParam; only the connection owning that
        // handle gets the event, and any other handle is ignored.
        if (socket && static_cast<WPARAM>(socket->GetSocket()) == wParam) {
            socket->OnSelectEvent(wParam, lParam);
            return;
        }
    }
}

void TFormMainFrame::OnSocketNotify(WPARAM code, LPARAM lParam)
{
    IClientSocket* connection = ConnectionFromParam(lParam);
    if (!connection || !m_ConnectionEvents || m_Closing)
        return;
    switch (code) {
    case SOCKNOTIFY_PACKET: {
        auto* socket = dynamic_cast<CClientSocket*>(connection);
        if (!socket)
            return;
        // The packet's address and length are read from the socket's parameters 0 and 1; a null
        // address or a length of zero or less is dropped.
        const auto* data = reinterpret_cast<const uint8_t*>(socket->GetParam(0));
        const intptr_t length = socket->GetParam(1);
        if (data && length > 0)
            m_PacketSwitch.HandlePacket(connection, data, static_cast<size_t>(length));
        return;
    }
    case SOCKNOTIFY_CLOSED:
        m_ConnectionEvents->OnSocketClosed(connection);
        // A setup download on the update connection ends with it.
        if (m_SelfUpdate && !m_Closing)
            m_SelfUpdate->OnConnectionClosed(connection);
        return;
    case SOCKNOTIFY_READY: m_ConnectionEvents->OnSocketReady(connection); return;
    default: return;  // a crypt-version mismatch is followed by the close
    }
}

void TFormMainFrame::OnReconnect(LPARAM lParam)
{
    // A connection that is not one of the window's own reaches OnReconnect as null.
    if (m_ConnectionEvents)
        m_ConnectionEvents->OnReconnect(ConnectionFromParam(lParam));
}

bool TFormMainFrame::SendGameMsg(qnp::IProtocol* message)
{
    // Gives false until the connection events exist, as during early construction.
    return m_ConnectionEvents && m_ConnectionEvents->SendGameMsg(message);
}

void TFormMainFrame::RejectModalDialogs()
{
    // Only visible modal dialogs are rejected, which ends their exec loops; hidden or modeless
    // top-level widgets stay open.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}
