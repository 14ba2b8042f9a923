#pragma once
// The table and room commands of the JSON dispatcher: which room and table
// the own player is in, who sits at or watches that table, their statistics
// and table status, the computer seats, the virtual points and the room
// dialog's table listing.
//
//   "join_room"          room index, room tab caption "房间 %d"
//   "join_table"         "idx" >= 0: the table page (caption "牌桌 %d", or
//                        the inviter's "name"), its chat cleared and shown,
//                        "进入桌子: %s"; "idx" -1: back to the room page.
//                        Then the table reset, the buttons and the felt
//                        ("bgt.jpg" at a table, "bg.png" elsewhere); a
//                        watched player ("lookuid" > 100) with "play" makes
//                        the table watch-only and playing.
//                        "sitidx" outside 0..3 becomes 0 (logged), so every
//                        view seat derived from it stays in 0..3.
//   "tb_virjf"           the virtual points
//   "tbplayer"           arrival or change (CPlayerList::PutTableUser) or, for
//                        "status" 0, departure: "[%s]离开牌桌了." and the
//                        seat's ready sign hidden; a seated person leaving a
//                        table joined by invitation ends the game: the own
//                        {"proto":"leave_table"} and a box that closes
//                        itself after 10 s
//   "tbplayerupd"        statistics and "tbstatus" of one person
//   "user_table_status"  "tbstatus" (0 not ready, 1 ready, 2 playing)
//   "tbai"               the computer level of a seat 0..3
//   "roomtables"         "begin"/"cont"/"end" collect the listing ("end"
//                        shows the room dialog); any other "type" updates
//                        the open dialog's tables
//   "resplook"           nothing
// "r" other than 0 asks for a repaint of the table-user list.
//
// UI thread only. The departure box runs a nested loop; nothing is kept
// across it.

#include <cstdint>

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class IClientSocket;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

class CTableCommands {
public:
    static constexpr uint32_t ChatGrey = 0xBFBFBF;  // a Windows colour
    static constexpr unsigned DepartureBoxMs = 10000;

    CTableCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers the nine commands.
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnJoinRoom(const Json::Value& command);
    void OnJoinTable(const Json::Value& command);
    void OnVirtualJf(const Json::Value& command);
    void OnTablePlayer(const Json::Value& command);
    void OnTablePlayerUpdate(const Json::Value& command);
    void OnUserTableStatus(const Json::Value& command);
    void OnTableAi(const Json::Value& command);
    void OnRoomTables(const Json::Value& command);

private:
    void LeaveInvitedTable();

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
