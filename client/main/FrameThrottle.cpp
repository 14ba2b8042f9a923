/*
 * Applies the frame period: runs a frame when one is due, or works out how long until the next may
 * run.
 */
#include "client/main/FrameThrottle.h"

bool RunThrottledFrame(IClock& clock, uint32_t& lastFrameTime, const std::function<void()>& frame)
{
    if (clock.GetTickCount() - lastFrameTime < FramePeriodMs)
        return false;
    frame();
    lastFrameTime = clock.GetTickCount();
    return true;
}

CNextFrame NextFrame(uint32_t now, uint32_t lastFrameTime, std::optional<uint32_t> wantedIn)
{
    // Unsigned subtraction survives a tick-count wrap; with a 15 ms period, since 10 gives 5 ms
    // and since 20 gives 0.
    const uint32_t since = now - lastFrameTime;
    return {since >= FramePeriodMs ? 0 : FramePeriodMs - since, wantedIn};
}
