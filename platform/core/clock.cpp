#include "platform/core/clock.h"

#include <ctime>

namespace {

// Starts the process clock while static objects are made, so that its ticks
// count from the start of the process rather than from the first reading.
[[maybe_unused]] IClock& g_ProcessClock = SystemClock();

} // namespace

CSystemClock::CSystemClock(DWORD firstTick) : m_Start(std::chrono::steady_clock::now()), m_FirstTick(firstTick) {}

DWORD CSystemClock::GetTickCount()
{
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Start).count();
    // Truncation to 32 bits is the wrap.
    return static_cast<DWORD>(static_cast<uint64_t>(elapsed) + m_FirstTick);
}

int64_t CSystemClock::Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

CManualClock::CManualClock(DWORD tick, int64_t now) : m_Tick(tick), m_Now(now) {}

DWORD CManualClock::GetTickCount()
{
    return m_Tick;
}

int64_t CManualClock::Now()
{
    return m_Now;
}

void CManualClock::SetTickCount(DWORD tick)
{
    m_Tick = tick;
}

void CManualClock::SetNow(int64_t now)
{
    m_Now = now;
}

void CManualClock::Advance(DWORD milliseconds)
{
    m_Tick += milliseconds;
    const uint64_t total = uint64_t{m_MillisecondsIntoSecond} + milliseconds;
    m_Now += static_cast<int64_t>(total / 1000);
    m_MillisecondsIntoSecond = static_cast<DWORD>(total % 1000);
}

IClock& SystemClock()
{
    static CSystemClock clock;
    return clock;
}
