// Window timers: WM_TIMER ticks from Qt timers of the message dispatcher.

#include "platform/core/message_dispatcher.h"
#include "platform/core/win32.h"

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse)
{
    if (!IsWindow(window))
        return 0;
    CMessageDispatcher* dispatcher = CMessageDispatcher::Instance();
    return dispatcher ? dispatcher->StartTimer(window, id, elapse) : 0;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    CMessageDispatcher* dispatcher = CMessageDispatcher::Instance();
    return dispatcher && dispatcher->StopTimer(window, id) ? 1 : 0;
}
