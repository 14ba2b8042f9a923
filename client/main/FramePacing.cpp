#include "client/main/FramePacing.h"

#include <algorithm>

namespace {

// Recent frames whose times lie within this of each other take about the
// same time (the window's ticks are whole milliseconds, so the same cost may
// read a millisecond apart): the pump then looks once, when the slowest of
// them would be due.
constexpr auto SteadySpread = std::chrono::milliseconds(1);

}  // namespace

CFramePacing::Clock::time_point CFramePacing::Posted(Clock::time_point now)
{
    m_Posted = now;
    const auto [least, most] = std::minmax_element(m_Taken.begin(), m_Taken.end());
    return now + m_Period + (*most - *least <= SteadySpread ? *most : *least);
}

CFramePacing::Clock::time_point CFramePacing::Due(Clock::time_point due)
{
    m_Taken[m_Next] = std::clamp<Clock::duration>(due - (m_Posted + m_Period), Clock::duration(0), m_Period);
    m_Next = (m_Next + 1) % Kept;
    return due;
}
