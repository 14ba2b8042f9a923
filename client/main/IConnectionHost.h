#pragma once
// What the connection and login families need of the main window itself:
// whether it is closing, the posted reconnect message, one step of a
// responsive wait, and the engine window's focus. TFormMainFrame implements
// it; the tests use a small fake.
//
// UI thread only.

#include "platform/core/win32.h"

class IClientSocket;

class IConnectionHost {
public:
    virtual ~IConnectionHost() = default;

    // The close has gone ahead: nothing may start any more.
    virtual bool IsClosing() const = 0;
    // Posts WM_RECONNECT (wParam 0, lParam the connection) to the main window.
    virtual void PostReconnect(IClientSocket* connection) = 0;
    // One step of a wait that stays responsive: the pending events are
    // handled (socket events, timers, a close), then the thread sleeps.
    virtual void WaitStep(DWORD milliseconds) = 0;
    // The table's engine window takes the keyboard focus.
    virtual void FocusEngineWindow() = 0;

protected:
    IConnectionHost() = default;
    IConnectionHost(const IConnectionHost&) = default;
    IConnectionHost& operator=(const IConnectionHost&) = default;
};
