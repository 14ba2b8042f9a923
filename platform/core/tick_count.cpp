// The tick count.

#include "platform/core/clock.h"
#include "platform/core/win32.h"

DWORD GetTickCount()
{
    return SystemClock().GetTickCount();
}
