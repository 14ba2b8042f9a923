#pragma once
// The lobby presence family: who entered and left, who is online with which
// rank and status, the players' records and game data, the ranking lists,
// and two small table messages (the seats' ready signs and the caption).
//
//   13009  CGameUserLeave         option 0: the player leaves the lobby
//                                 order, "[name]离开了." in grey; the list
//                                 is refreshed for any option
//   13028  CGameRespRankingList   kept under its kind, replacing the old one
//   13043  CGameUserEnter         option 0: the player moves to the end of
//                                 the order, "[name]来了." in grey; refresh
//   13044  CGameUserOnline        bit 7 replaces the order, else appends;
//                                 bit 6 refreshes the list
//   13047  CGameSingleRanking     ranks; the own player's panel at once; the
//                                 order re-sorted when sorted by a column
//                                 above 0; refresh when asked and not empty
//   13050  CGameSingleUserStatus  statuses; refresh when asked and not empty
//   13052  CGameGlobalData        the user record; an empty name or second
//                                 name keeps the old one; the cached display
//                                 name stays (no view refreshed)
//   13053  CGameUserDataV2        the game data ("dw12jf-30"); refresh 1:
//                                 list and buttons, else the buttons only
//                                 for the own player
//   13503  CGameClientStart       at a table, uid not 0: the ready sign of
//                                 the seat (10-13: seat - 10 without the
//                                 sound; a seat of 4 or more does nothing);
//                                 uid 0 hides the signs and starts a game, as
//                                 does any start while not at a table
//   13504  CGameClientCaption     the main window's caption
//
// 13009, 13043, 13044, 13503 and 13504 are dropped when the connection
// refuses them (IsProtocolAllowed). Names and captions are shown as text.
//
// UI thread only.

#include <cstdint>
#include <string>

class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class ILobbyServices;
class ITableServices;

namespace qnp {
class bistream;
}

class CLobbyPresence {
public:
    static constexpr uint32_t PresenceColour = 0xBFBFBF;

    CLobbyPresence(CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers the ten ids above.
    void RegisterWith(CPacketSwitch& packetSwitch);

    // The lobby list after a change: row count, the administrator's caption
    // "用户名(%d)", repaint, the player buttons.
    void RefreshLobbyList();

    void OnGameUserLeave(IClientSocket* connection, qnp::bistream& body);
    void OnGameRankingList(IClientSocket* connection, qnp::bistream& body);
    void OnGameUserEnter(IClientSocket* connection, qnp::bistream& body);
    void OnGameUserOnline(IClientSocket* connection, qnp::bistream& body);
    void OnGameSingleRanking(IClientSocket* connection, qnp::bistream& body);
    void OnGameSingleUserStatus(IClientSocket* connection, qnp::bistream& body);
    void OnGameGlobalData(IClientSocket* connection, qnp::bistream& body);
    void OnGameUserData(IClientSocket* connection, qnp::bistream& body);
    void OnGameClientStart(IClientSocket* connection, qnp::bistream& body);
    void OnGameClientCaption(IClientSocket* connection, qnp::bistream& body);

private:
    void AppendPresenceLine(const wchar_t* format, const std::string& name);

    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
