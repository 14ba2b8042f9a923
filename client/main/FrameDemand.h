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
// each of them. After every frame the scene says whether it is still moving
// (motion steps, fly messages, fading tips, the turn clock's bar, the
// welcome text's delay); while it is, frames keep coming at the usual pace.
// Otherwise no frame is drawn and the frame pump sleeps: a table at rest
// costs nothing, and the engine window keeps showing the last frame, which
// is what a new frame would draw.
//
// UI thread only.

#include "platform/core/win32.h"

#include <cstdint>

class CFrameDemand {
public:
    // frameMessage: the frame pump's message, which never counts as a change.
    explicit CFrameDemand(UINT frameMessage) : m_FrameMessage(frameMessage) {}

    // Whether a message of the main window may change what the table shows;
    // tick10: the 10-ms tick counter before the message.
    bool IsChange(UINT message, WPARAM wParam, uint32_t tick10) const;

    // Something the table shows may have changed. Returns true when the
    // frames were at rest until now.
    bool Touch();
    bool IsWanted() const { return m_Touched || m_Moving; }
    // A frame starts: every change so far will be in it.
    void FrameStarting() { m_Touched = false; }
    // The frame is drawn; moving: the scene changes with time alone.
    void FrameDone(bool moving) { m_Moving = moving; }

private:
    const UINT m_FrameMessage;
    bool m_Touched = true; // the first frame is always wanted
    bool m_Moving = false;
};
