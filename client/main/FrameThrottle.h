#pragma once
// When the next engine frame may run: the main window's frame rule in one
// place.
//
// At most one engine frame every FramePeriodMs, whatever the frame pump's
// rate. The time of the last frame is taken after the frame, so a slow frame
// delays the next one. A frame runs only when the table would show something
// new (CFrameDemand says when that is). After every frame message the window
// asks NextFrame when its next frame may run and hands the answer to the
// frame pump (CFramePumpThread::Follow), which posts its next frame message
// no earlier than that and rests until then, or for good.

#include "platform/core/clock.h"

#include <cstdint>
#include <functional>
#include <optional>

constexpr DWORD FramePeriodMs = 15;

// Runs frame when at least FramePeriodMs have passed since lastFrameTime
// (unsigned difference, so the tick count may wrap), then sets lastFrameTime
// to the clock read after the frame. Returns whether the frame ran.
bool RunThrottledFrame(IClock& clock, uint32_t& lastFrameTime, const std::function<void()>& frame);

// When the next frame may run, in milliseconds from now.
struct CNextFrame {
    // The frame period allows a frame (0: now).
    uint32_t m_PeriodIn = 0;
    // The table shows something new (0: now); none when it stands still.
    std::optional<uint32_t> m_WantedIn;
};

// At tick count now, with the last frame drawn at lastFrameTime and the
// table's next change wantedIn from now (CFrameDemand::WantedIn).
CNextFrame NextFrame(uint32_t now, uint32_t lastFrameTime, std::optional<uint32_t> wantedIn);
