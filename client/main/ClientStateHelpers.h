#pragma once
// The main window's helpers over the client state: the two resets (before a
// login or a replay, and before joining a table) and whether the own turn is
// on.

class CClientData;
class CPlayerList;
class ILobbyServices;
class ITableServices;

// The felt under the table, relative to the image folder.
constexpr const wchar_t* TableBackgroundImage = L"backgrounds\\bg.png";

// The model, the drawing data and the lobby list back to their empty state;
// the table's background back to the felt when a page replaced it.
void ResetClientState(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);
// The table's state before joining a table: the client data's and the player
// list's game state, then the drawing data's table state.
void ResetGameState(CClientData& data, CPlayerList& players, ITableServices& table);
// Playing, the turn at the own seat, and the own hand shown (no other
// player watched).
bool IsMyTurn(const CClientData& data, const CPlayerList& players);
