#pragma once
// The main window's helpers over the client state: the two resets (before a
// login or a replay, and before joining a table), whether the own turn is
// on, and where a game message goes.

class CClientData;
class CPlayerList;
class ILobbyServices;
class ITableServices;
namespace qnp {
class IProtocol;
}

// The felt under the table, relative to the image folder.
constexpr const wchar_t* TableBackgroundImage = L"backgrounds\\bg.png";

// The model, the drawing data and the lobby list back to their empty state;
// the table's background back to the felt when a page replaced it; the
// table-user list emptied and the right side back to the room page
// (ShowRoomPage), as a login at no table finds it.
void ResetClientState(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);
// The right side at no table: the table tab hidden, the room page active,
// the lobby chat shown and the table chat hidden.
void ShowRoomPage(ILobbyServices& lobby);
// The table's state before joining a table: the client data's and the player
// list's game state, then the drawing data's table state.
void ResetGameState(CClientData& data, CPlayerList& players, ITableServices& table);
// Playing, the turn at the own seat, and the own hand shown (no other
// player watched).
bool IsMyTurn(const CClientData& data, const CPlayerList& players);
// A game message's way out: offline to the local rules engine through the
// table, online to the game connection. False when it went nowhere (no
// message, no connection, or the engine refused it).
bool SendGameMessage(CClientData& data, ITableServices& table, qnp::IProtocol* message);
