/*
 * Advances the countdown one tick: at zero it asks for a refusal, otherwise it captions the button
 * with the current count, then lowers it.
 */
#include "client/lobby/InviteCountdown.h"

#include "util/format.h"

InviteCountdownStep StepInviteCountdown(int& seconds)
{
    InviteCountdownStep step;
    if (seconds == 0) {
        step.m_Refuse = true;
        return step;
    }
    step.m_Caption = FormatStringW(L"拒绝(&C) %ds", seconds);
    --seconds;
    return step;
}
