#include "client/main/FrameThrottle.h"

bool RunThrottledFrame(IClock& clock, uint32_t& lastFrameTime, const std::function<void()>& frame)
{
    if (clock.GetTickCount() - lastFrameTime < FramePeriodMs)
        return false;
    frame();
    lastFrameTime = clock.GetTickCount();
    return true;
}
