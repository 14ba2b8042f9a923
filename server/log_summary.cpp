#include "server/log_summary.h"

#include "server/event_loop.h"

bool CLogSummary::Admit(int level, const std::string& kind, const std::string& origin, int64_t nowMs)
{
    std::lock_guard lock(m_Lock);
    std::string key = kind;
    key.push_back('\0');
    key += origin;
    auto found = m_Runs.find(key);
    if (found != m_Runs.end())
        return Take(found->second, level, nowMs);
    if (m_Runs.size() >= m_Limits.maxRuns)
        return Take(m_Others, level, nowMs);
    Run& run = m_Runs[key];
    run.kind = kind;
    run.origin = origin;
    return Take(run, level, nowMs);
}

bool CLogSummary::Take(Run& run, int level, int64_t nowMs)
{
    const bool open = run.startMs != 0 && nowMs - run.startMs < m_Limits.intervalMs;
    if (open) {
        ++run.more;
        return false;
    }
    WriteSummary(run);
    run.startMs = nowMs != 0 ? nowMs : 1;
    run.level = level;
    run.more = 0;
    return true;
}

void CLogSummary::Flush(int64_t nowMs)
{
    std::lock_guard lock(m_Lock);
    for (auto it = m_Runs.begin(); it != m_Runs.end();) {
        if (nowMs - it->second.startMs < m_Limits.intervalMs) {
            ++it;
            continue;
        }
        WriteSummary(it->second);
        it = m_Runs.erase(it);
    }
    if (m_Others.startMs != 0 && nowMs - m_Others.startMs >= m_Limits.intervalMs) {
        WriteSummary(m_Others);
        m_Others = Run{};
    }
}

size_t CLogSummary::OpenRuns() const
{
    std::lock_guard lock(m_Lock);
    return m_Runs.size() + (m_Others.startMs != 0 ? 1 : 0);
}

void CLogSummary::WriteSummary(const Run& run) const
{
    if (run.more == 0)
        return;
    const int seconds = static_cast<int>(m_Limits.intervalMs / 1000);
    if (run.kind.empty())
        Log(run.level, "%u more lines of other kinds or origins in %d s", static_cast<unsigned>(run.more), seconds);
    else
        Log(run.level, "%u more \"%s\" from %s in %d s", static_cast<unsigned>(run.more), run.kind, run.origin,
            seconds);
}

CLogSummary& ServerLogSummary()
{
    static CLogSummary summary;
    return summary;
}

bool AdmitSummarised(int level, const std::string& kind, const std::string& origin)
{
    return ServerLogSummary().Admit(level, kind, origin, CEventLoop::NowMs());
}
