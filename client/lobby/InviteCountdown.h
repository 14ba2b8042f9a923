#pragma once
// The invitation dialog's countdown without a window: one step per timer
// tick (every second). At 0 the dialog refuses; otherwise the refuse button
// shows the seconds left and the count goes down by one. With 20 seconds the
// button keeps its plain caption for the first second, then shows 20s down
// to 1s, and the 21st tick refuses.

#include <string>

struct InviteCountdownStep {
    bool m_Refuse = false;   // the countdown ran out: the refuse button is clicked
    std::wstring m_Caption;  // the refuse button's caption when not refusing
};

// The refuse button's caption at design time.
inline constexpr const wchar_t* InviteRefuseCaption = L"拒绝(&C)";

// One tick; seconds is the countdown, lowered by one unless the tick refuses.
InviteCountdownStep StepInviteCountdown(int& seconds);
