/*
 * Uses a min-heap on dueMs. TakePassed pops only strictly earlier deadlines, so a deadline equal
 * to nowMs stays until the next sweep.
 */
#include "server/session_deadlines.h"

void CSessionDeadlines::Add(uint64_t sessionId, Kind kind, int64_t dueMs)
{
    m_Queue.push(Deadline{dueMs, sessionId, kind});
}

std::vector<CSessionDeadlines::Deadline> CSessionDeadlines::TakePassed(int64_t nowMs)
{
    std::vector<Deadline> passed;
    while (!m_Queue.empty() && m_Queue.top().dueMs < nowMs) {
        passed.push_back(m_Queue.top());
        m_Queue.pop();
    }
    return passed;
}
