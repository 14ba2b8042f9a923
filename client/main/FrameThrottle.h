#pragma once
// At most one engine frame every 15 ms, whatever the frame pump's rate. The
// time of the last frame is taken after the frame, so a slow frame delays
// the next one.

#include "platform/core/clock.h"

#include <cstdint>
#include <functional>

constexpr DWORD FramePeriodMs = 15;

// Runs frame when at least FramePeriodMs have passed since lastFrameTime
// (unsigned difference, so the tick count may wrap), then sets lastFrameTime
// to the clock read after the frame. Returns whether the frame ran.
bool RunThrottledFrame(IClock& clock, uint32_t& lastFrameTime, const std::function<void()>& frame);
