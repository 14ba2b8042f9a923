#pragma once
// The main window's close query: may the window close now?
//
// While the game connection is connected and the server has not confirmed
// the quit, each close attempt sends {"proto":"req_quit","uid":<own uid>}
// and is refused; the server's answer confirms the quit (the next close goes
// ahead) or asks the user. A request that has stayed unanswered for 10
// seconds or more no longer holds the window: a silent server cannot trap
// the user.
//
// UI thread only.

#include "platform/core/clock.h"

class CClientData;
class CPlayerList;

constexpr DWORD QuitAnswerWaitMs = 10000;

class CCloseQuery {
public:
    CCloseQuery(CClientData& data, CPlayerList& players, IClock& clock);

    // True when the close goes ahead; false when a quit request was sent.
    bool CanClose();
    // The server answered the quit request (either way): the next request
    // starts a new wait.
    void QuitAnswered();
    bool IsQuitRequestPending() const { return m_Pending; }

private:
    CClientData& m_Data;
    CPlayerList& m_Players;
    IClock& m_Clock;
    bool m_Pending = false;
    DWORD m_FirstRequestTick = 0;  // the oldest unanswered request
};
