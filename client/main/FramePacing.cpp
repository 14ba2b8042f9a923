#include "client/main/FramePacing.h"

#include <algorithm>

namespace {

// The window's ticks are whole milliseconds: its due time may lie up to one
// after the time its frame really ended.
constexpr auto TickMargin = std::chrono::milliseconds(1);

}  // namespace

CFramePacing::Clock::time_point CFramePacing::Posted(Clock::time_point now)
{
    m_Posted = now;
    return now + m_Period + *std::min_element(m_Taken.begin(), m_Taken.end()) + TickMargin;
}

CFramePacing::Clock::time_point CFramePacing::Due(Clock::time_point due)
{
    m_Taken[m_Next] = std::clamp<Clock::duration>(due - (m_Posted + m_Period), Clock::duration(0), m_Period);
    m_Next = (m_Next + 1) % Kept;
    return due;
}
