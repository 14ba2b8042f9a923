#pragma once
// The quit and disconnect commands of the JSON dispatcher.
//
// "resp_quit" (the server's answer to the close's "req_quit"), taken only
// from the game connection:
//   "flag" not 0   the quit is confirmed: the next close goes ahead, and the
//                  quit timer closes the window
//   "flag" 0       a Yes/No box with the server's "caption" and "msg" that
//                  closes itself after 10 s; Yes sends
//                  {"proto":"quit","uid":own uid} while the game connection
//                  exists; No or the time-out send nothing
// Either way the close query's pending request is answered.
//
// "kick_socket": the server drops the connection it came on.
//   update connection   only that connection closes (the update check is
//                       over); the update server cannot end the program
//   game connection     it stops being the logged-in one when it was, and
//                       closes without a notification (no reconnection);
//                       an empty "msg" ends the program; otherwise the box
//                       "网络连接中断" with the text, then the login dialog
//                       again (the table's Relogin); cancelling it ends the
//                       program
//
// UI thread only. The boxes run nested loops; nothing is kept across them.

class CClientData;
class CCloseQuery;
class CJsonDispatcher;
class CPlayerList;
class IClientSocket;
class IConnectionHost;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

class CQuitCommands {
public:
    static constexpr unsigned QuitQuestionMs = 10000;

    CQuitCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                  CCloseQuery& closeQuery, IConnectionHost& host);

    // Registers "resp_quit" and "kick_socket".
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnRespQuit(const Json::Value& command, IClientSocket* connection);
    void OnKickSocket(const Json::Value& command, IClientSocket* connection);

private:
    void EndProgram();

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    CCloseQuery& m_CloseQuery;
    IConnectionHost& m_Host;
};
