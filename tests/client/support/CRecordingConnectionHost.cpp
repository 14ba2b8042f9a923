/*
 * Records window calls and counts wait steps, running the test's hook in each step and marking the
 * window closing from m_CloseAtStep on.
 */
#include "tests/client/support/CRecordingConnectionHost.h"

void CRecordingConnectionHost::PostReconnect(IClientSocket* connection)
{
    m_LastReconnect = connection;
    Record("PostReconnect");
}

void CRecordingConnectionHost::WaitStep(DWORD milliseconds)
{
    ++m_WaitSteps;
    Record("WaitStep", milliseconds);
    if (m_OnWaitStep)
        m_OnWaitStep(m_WaitSteps);
    if (m_CloseAtStep != 0 && m_WaitSteps >= m_CloseAtStep)
        m_Closing = true;
}
