#pragma once
// When the main window draws the table: only when something the table shows
// may have changed, and for as long as the scene moves by itself.
//
// A change is any window message of the main window except the frame tick
// itself and the ticks of the three clock timers (10 ms, 100 ms, 1000 ms),
// whose own work draws nothing (what the rules engine does on its 100 ms
// tick comes back as local packets, which are messages of their own; the
// 10-ms ticks up to the one that starts the login or the replay do count);
// any
// message of the engine window (pointer, keys, button clicks); a resize; a
// user action anywhere in the program. The window touches the demand for
// each of them. After every frame the scene says when it next looks
// different with time alone: at the next frame while it moves (motion
// steps, fly messages, fading tips), then frames keep coming at the usual
// pace; at a later time when only something slow changes (the turn clock's
// bar moving on by a pixel, the welcome text's delay ending), then the next
// frame is drawn at that time; or never. Until then no frame is drawn and
// the frame pump sleeps: the engine window keeps showing the last frame,
// which is what a new frame would draw.
//
// UI thread only.

#include "platform/core/win32.h"

#include <cstdint>
#include <optional>

class CFrameDemand {
public:
    // frameMessage: the frame pump's message, which never counts as a change.
    explicit CFrameDemand(UINT frameMessage) : m_FrameMessage(frameMessage) {}

    // Whether a message of the main window may change what the table shows;
    // tick10: the 10-ms tick counter before the message.
    bool IsChange(UINT message, WPARAM wParam, uint32_t tick10) const;

    // Something the table shows may have changed. Returns true when the
    // frames were at rest until now (no frame at the usual pace).
    bool Touch();
    // Whether a frame at tick count now would show something new.
    bool IsWanted(uint32_t now) const;
    // A frame starts: every change so far will be in it.
    void FrameStarting() { m_Touched = false; }
    // The frame is drawn at tick count now; changeIn: when the scene next
    // changes with time alone, in milliseconds from now (0: at the next
    // frame), none when it stands still.
    void FrameDone(std::optional<uint32_t> changeIn, uint32_t now);
    // Milliseconds from now until a frame is wanted with nothing else
    // changing: 0 when it is wanted now, none when never.
    std::optional<uint32_t> WantedIn(uint32_t now) const;

private:
    const UINT m_FrameMessage;
    bool m_Touched = true; // the first frame is always wanted
    bool m_Moving = false;
    // Tick count of the scene's next change by time alone, after the next frame.
    std::optional<uint32_t> m_ChangeAt;
};
