#include "client/main/FrameDemand.h"

#include "client/main/MainWindowTimers.h"

namespace {

// The 10-ms tick that takes the counter to this value starts the login or
// the replay.
constexpr uint32_t LoginTick = 2;

}  // namespace

bool CFrameDemand::IsChange(UINT message, WPARAM wParam, uint32_t tick10) const
{
    if (message == m_FrameMessage)
        return false;
    if (message != WM_TIMER)
        return true;
    switch (wParam) {
    case TIMER_TICK10: return tick10 < LoginTick;
    case TIMER_TICK100:
    case TIMER_SINFO: return false;
    default: return true;
    }
}

bool CFrameDemand::Touch()
{
    const bool resting = !IsWanted();
    m_Touched = true;
    return resting;
}
