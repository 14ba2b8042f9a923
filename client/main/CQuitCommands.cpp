/*
 * Handles the server's "resp_quit" and "kick_socket" commands. Both handlers first compare the
 * arriving connection with the sockets held in the client data and ignore the ones that do not
 * match. Ending the program always goes through EndProgram, which only sets the confirmed-quit
 * flag and enables the lobby's quit timer. After each message box, IsClosing is checked before
 * anything further is done, since the host may have begun closing while the box was up.
 */
#include "client/main/CQuitCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/CloseQuery.h"
#include "client/main/IConnectionHost.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "client/main/JsonToString.h"
#include "platform/core/messagebox_style.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "util/textconv.h"

#include <json/value.h>

CQuitCommands::CQuitCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                             CCloseQuery& closeQuery, IConnectionHost& host)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby), m_CloseQuery(closeQuery), m_Host(host)
{
}

void CQuitCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    dispatcher.Register("resp_quit", [this](const std::string&, const Json::Value& command,
                                            IClientSocket* connection) { OnRespQuit(command, connection); });
    dispatcher.Register("kick_socket", [this](const std::string&, const Json::Value& command,
                                              IClientSocket* connection) { OnKickSocket(command, connection); });
}

void CQuitCommands::EndProgram()
{
    // The flag is set before the timer is enabled, so the timer's close finds the quit already
    // confirmed.
    m_Data.m_QuitConfirmed = true;
    m_Lobby.SetQuitTimerEnabled(true);
}

void CQuitCommands::OnRespQuit(const Json::Value& command, IClientSocket* connection)
{
    // A null connection or any connection other than the game socket is logged and dropped.
    if (!connection || connection != m_Data.m_GameSocket) {
        Log(5, "A quit answer that did not come from the game connection is ignored");
        return;
    }
    const std::wstring text = Utf8ToWide(qnp::JsonString(command, "msg"));
    const std::wstring caption = Utf8ToWide(qnp::JsonString(command, "caption"));
    // The pending request is answered on both branches, and always before any box appears.
    m_CloseQuery.QuitAnswered();
    if (qnp::JsonInt64(command, "flag", 0) != 0) {
        EndProgram();
        return;
    }
    // The box closes itself after QuitQuestionMs; a time-out, like No, leads to nothing being
    // sent.
    const int answer = m_Lobby.ShowMessageBox(MB_YESNO | MB_ICONQUESTION, QuitQuestionMs, caption, text);
    if (answer != IDYES || m_Host.IsClosing())
        return;
    // The game socket is read again after the box, because it may have gone while the box was
    // open.
    IClientSocket* game = m_Data.m_GameSocket;
    if (!game)
        return;
    Json::Value quit(Json::objectValue);
    quit["proto"] = "quit";
    quit["uid"] = Json::UInt(m_Players.m_Self->m_Uid);
    game->SendJSON(0, JsonToString(quit));
}

void CQuitCommands::OnKickSocket(const Json::Value& command, IClientSocket* connection)
{
    if (!connection)
        return;
    // The update connection is closed and the update state is set to 2; the game connection is
    // untouched.
    if (connection == m_Data.m_UpdateSocket) {
        connection->Close(false);
        m_Data.m_UpdateState = 2;
        return;
    }
    if (connection != m_Data.m_GameSocket)
        return;
    // Clears the login pointer when it names this same socket, so it is not left referring to the
    // closed connection.
    if (connection == m_Data.m_LoginSocket)
        m_Data.m_LoginSocket = nullptr;
    connection->Close(false);
    const std::wstring text = Utf8ToWide(qnp::JsonString(command, "msg"));
    Log(5, "The server dropped the connection");
    // An empty message ends the program without showing a box.
    if (text.empty()) {
        EndProgram();
        return;
    }
    m_Lobby.ShowMessageBox(MB_ICONWARNING | MB_OK, 0, L"网络连接中断", text);
    if (m_Host.IsClosing())
        return;
    // The login dialog is tried again only when the host is not closing; a false result ends the
    // program.
    if (!m_Table.Relogin(false))
        EndProgram();
}
