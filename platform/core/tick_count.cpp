// The tick count and the multimedia timer.

#include "platform/core/clock.h"
#include "platform/core/win32.h"

DWORD GetTickCount()
{
    return SystemClock().GetTickCount();
}

DWORD timeGetTime()
{
    return SystemClock().GetTickCount();
}
