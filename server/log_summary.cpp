/*
 * Decides for each log line whether it is written or only counted, grouping lines into runs keyed
 * by kind and origin. Admit picks the run: the line's own, its origin's shared run of other kinds
 * once that origin holds maxRunsPerOrigin runs, or the single others run once maxRuns are open.
 * Take then either opens that run anew with a written line or counts the line in it. WriteSummary
 * reports the counted lines when a run reopens, and Flush and FlushAll report and drop runs. Every
 * public method takes m_Lock, and the private helpers run under it.
 */
#include "server/log_summary.h"

#include <algorithm>
#include <cctype>

#include "server/event_loop.h"

bool CLogSummary::Admit(int level, const std::string& kind, const std::string& origin, int64_t nowMs)
{
    std::lock_guard lock(m_Lock);
    // The zero byte keeps kind "ab" from "c" apart from kind "a" from "bc", as long as kind holds
    // no zero byte itself.
    std::string key = kind;
    key.push_back('\0');
    key += origin;
    auto found = m_Runs.find(key);
    if (found != m_Runs.end())
        return Take(found->second, level, nowMs);
    // An existing run is found first, so an origin at its limit still gets its own runs for the
    // kinds it already has; only new kinds fall into its other-kinds run.
    auto held = m_RunsOfOrigin.find(origin);
    if (held != m_RunsOfOrigin.end() && held->second >= m_Limits.maxRunsPerOrigin) {
        Run& others = m_OtherKinds[origin];
        others.origin = origin;
        return Take(others, level, nowMs);
    }
    // Reached only by a new kind and origin from an origin below its limit; with every slot taken
    // it shares m_Others, whose kind and origin stay empty.
    if (m_Runs.size() >= m_Limits.maxRuns)
        return Take(m_Others, level, nowMs);
    Run& run = m_Runs[key];
    run.kind = kind;
    run.origin = origin;
    // Counts only runs in m_Runs; Forget takes the count back.
    ++m_RunsOfOrigin[origin];
    return Take(run, level, nowMs);
}

bool CLogSummary::Take(Run& run, int level, int64_t nowMs)
{
    // startMs 0 marks a run never opened, so an opened run stores 1 for a clock at 0. With
    // intervalMs 60000 and a start at 1000, a line at 30000 is counted (more 1); one at 61000
    // writes "1 more" and reopens the run at 61000.
    const bool open = run.startMs != 0 && !HasPassed(run, nowMs);
    if (open) {
        ++run.more;
        return false;
    }
    WriteSummary(run, nowMs);
    run.startMs = nowMs != 0 ? nowMs : 1;
    run.level = level;
    run.more = 0;
    return true;
}

bool CLogSummary::HasPassed(const Run& run, int64_t nowMs) const
{
    // The interval runs from the run's written line, not from its latest line.
    return nowMs - run.startMs >= m_Limits.intervalMs;
}

void CLogSummary::Forget(std::unordered_map<std::string, Run>::iterator run)
{
    // Once an origin's count reaches zero it is dropped, and that origin has its full
    // maxRunsPerOrigin again.
    auto held = m_RunsOfOrigin.find(run->second.origin);
    if (held != m_RunsOfOrigin.end() && --held->second == 0)
        m_RunsOfOrigin.erase(held);
    m_Runs.erase(run);
}

void CLogSummary::Flush(int64_t nowMs)
{
    std::lock_guard lock(m_Lock);
    for (auto it = m_Runs.begin(); it != m_Runs.end();) {
        // Taken before Forget, which erases it and invalidates it.
        auto next = std::next(it);
        if (HasPassed(it->second, nowMs)) {
            WriteSummary(it->second, nowMs);
            Forget(it);
        }
        it = next;
    }
    for (auto it = m_OtherKinds.begin(); it != m_OtherKinds.end();) {
        if (!HasPassed(it->second, nowMs)) {
            ++it;
            continue;
        }
        WriteSummary(it->second, nowMs);
        it = m_OtherKinds.erase(it);
    }
    if (m_Others.startMs != 0 && HasPassed(m_Others, nowMs)) {
        WriteSummary(m_Others, nowMs);
        // A reset run has startMs 0 again, so OpenRuns stops counting it.
        m_Others = Run{};
    }
}

void CLogSummary::FlushAll(int64_t nowMs)
{
    std::lock_guard lock(m_Lock);
    // Every run is reported whether or not its interval has passed; WriteSummary skips those with
    // nothing counted.
    for (const auto& [key, run] : m_Runs)
        WriteSummary(run, nowMs);
    for (const auto& [origin, run] : m_OtherKinds)
        WriteSummary(run, nowMs);
    WriteSummary(m_Others, nowMs);
    m_Runs.clear();
    m_RunsOfOrigin.clear();
    m_OtherKinds.clear();
    m_Others = Run{};
}

size_t CLogSummary::OpenRuns() const
{
    std::lock_guard lock(m_Lock);
    return m_Runs.size() + m_OtherKinds.size() + (m_Others.startMs != 0 ? 1 : 0);
}

void CLogSummary::WriteSummary(const Run& run, int64_t nowMs) const
{
    if (run.more == 0)
        return;
    // The time the count covers: the interval, or less when the server
    // stops before it has passed; in whole seconds, rounded up.
    const int64_t spanMs = std::clamp<int64_t>(nowMs - run.startMs, 1, m_Limits.intervalMs);
    const int seconds = static_cast<int>((spanMs + 999) / 1000);
    const auto more = static_cast<unsigned>(run.more);
    // An empty kind marks an origin's other-kinds run; an empty origin as well marks m_Others.
    if (!run.kind.empty())
        Log(run.level, "%u more \"%s\" from %s in %d s", more, run.kind, run.origin, seconds);
    else if (!run.origin.empty())
        Log(run.level, "%u more lines of other kinds from %s in %d s", more, run.origin, seconds);
    else
        Log(run.level, "%u more lines of other kinds or origins in %d s", more, seconds);
}

std::string LogKind(const std::string& text)
{
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::string kind;
    // Characters that are not hexadecimal digits are copied one by one. A maximal run of hex
    // digits becomes N when it holds a decimal digit, so "abc123x" gives "Nx" while "dead" stays.
    for (size_t at = 0; at < text.size();) {
        if (!isHex(text[at])) {
            kind += text[at++];
            continue;
        }
        size_t end = at;
        while (end < text.size() && isHex(text[end]))
            ++end;
        // A word of letters a to f ("face", "bad") stays as it is.
        if (std::any_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end),
                        isDigit))
            kind += 'N';
        else
            kind.append(text, at, end - at);
        at = end;
    }
    return kind;
}

CLogSummary& ServerLogSummary()
{
    // One summary per process, built at the first call.
    static CLogSummary summary;
    return summary;
}

bool AdmitSummarised(int level, const std::string& kind, const std::string& origin)
{
    return ServerLogSummary().Admit(level, kind, origin, CEventLoop::NowMs());
}
