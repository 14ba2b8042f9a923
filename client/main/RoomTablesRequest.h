#pragma once
// Asking the server for the room's tables (the table choice): the lobby's
// join-table button and the table's table button both come here. The
// answers arrive as "roomtables" messages; the last one opens the dialog.
//
// UI thread only.

class CClientData;
class CPlayerList;

// Only online, with a connected game connection and a known own name: the
// kept room messages are dropped and {"proto":"roomopt","opt":"open"} goes
// to the game connection (looked up now). True when it was sent.
bool RequestRoomTables(CClientData& data, const CPlayerList& players);
