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
    const bool resting = !m_Touched && !m_Moving;
    m_Touched = true;
    return resting;
}

void CFrameDemand::FrameDone(std::optional<uint32_t> changeIn, uint32_t now)
{
    m_Moving = changeIn == 0u;
    m_ChangeAt.reset();
    if (changeIn && *changeIn > 0)
        m_ChangeAt = now + *changeIn;
}

std::optional<uint32_t> CFrameDemand::WantedIn(uint32_t now) const
{
    if (m_Touched || m_Moving)
        return 0u;
    if (!m_ChangeAt)
        return std::nullopt;
    // Signed, so that a time just passed (the tick count may wrap) is now.
    const int32_t ahead = static_cast<int32_t>(*m_ChangeAt - now);
    return ahead > 0 ? static_cast<uint32_t>(ahead) : 0u;
}

bool CFrameDemand::IsWanted(uint32_t now) const
{
    return WantedIn(now) == 0u;
}
