/*
 * Decides whether the main window may close, sending a quit request while the game connection is
 * up and the quit is unconfirmed. The tick of the first unanswered request is kept across repeated
 * close attempts, so the wait is measured from it; QuitAnswered clears the pending state.
 */
#include "client/main/CloseQuery.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/JsonToString.h"
#include "platform/net/IClientSocket.h"
#include "qnp/log.h"

#include <json/value.h>

CCloseQuery::CCloseQuery(CClientData& data, CPlayerList& players, IClock& clock)
    : m_Data(data), m_Players(players), m_Clock(clock)
{
}

bool CCloseQuery::CanClose()
{
    IClientSocket* game = m_Data.m_GameSocket;
    if (!game || !game->IsConnected() || m_Data.m_QuitConfirmed)
        return true;
    const DWORD now = m_Clock.GetTickCount();
    // DWORD subtraction is unsigned, so the elapsed time stays right across a tick-count wrap.
    if (m_Pending && now - m_FirstRequestTick >= QuitAnswerWaitMs) {
        Log(4, "The server left the quit request unanswered for %u ms: closing", now - m_FirstRequestTick);
        return true;
    }
    if (!m_Pending) {
        m_Pending = true;
        m_FirstRequestTick = now;
    }
    Json::Value request(Json::objectValue);
    request["proto"] = "req_quit";
    request["uid"] = Json::UInt(m_Players.m_Self->m_Uid);
    game->SendJSON(0, JsonToString(request));
    return false;
}

void CCloseQuery::QuitAnswered()
{
    m_Pending = false;
}
