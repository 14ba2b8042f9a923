/*
 * Sends the room-options "open" request on the game connection once the session can use it,
 * clearing the kept room tables first.
 */
#include "client/main/RoomTablesRequest.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/JsonToString.h"
#include "platform/net/IClientSocket.h"

bool RequestRoomTables(CClientData& data, const CPlayerList& players)
{
    IClientSocket* game = data.m_GameSocket;
    if (!data.m_Online || !game || !game->IsConnected() || players.m_Self->m_Info.username.empty())
        return false;
    // Cleared before the send, so the tables stay cleared even when SendJSON then fails.
    data.m_RoomTables.clear();
    Json::Value open(Json::objectValue);
    open["proto"] = "roomopt";
    open["opt"] = "open";
    return game->SendJSON(0, JsonToString(open));
}
