#pragma once
// CLogSummary: keeps floods of alike lines out of the server's log. Lines
// are grouped into runs by their kind (what happened, without the origin:
// "login refused with 9") and their origin (a peer address). The first line
// of a run is written; the others within its interval are only counted, and
// one line tells their number once the interval has passed: at the next
// line of that kind and origin, or at Flush (the server calls it every
// second), whichever comes first:
//
//   @INFO: login from 10.0.0.7 refused with 9
//   @INFO: 4999 more "login refused with 9" from 10.0.0.7 in 60 s
//
// So one origin writes at most two lines of a kind an interval, however
// fast it goes. Memory is bounded by count: with maxRuns runs open, lines of
// further kinds and origins share one run of their own ("others"), so a
// flood from ever new addresses writes at most 2 * maxRuns + 2 lines an
// interval as well.
//
// The log is the process's (qnp/log.h), and so is its summary
// (ServerLogSummary); tests make summaries of their own and pass the time
// themselves. Any thread: a mutex guards the runs (several servers run in
// one test process).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qnp/log.h"

struct LogSummaryLimits {
    int64_t intervalMs = 60 * 1000;
    size_t maxRuns = 256;
};

class CLogSummary {
public:
    explicit CLogSummary(LogSummaryLimits limits = {}) : m_Limits(limits) {}

    // Whether the line of kind from origin is to be written now; false when
    // it is only counted. Writes the summary of the run it ends, if any.
    bool Admit(int level, const std::string& kind, const std::string& origin, int64_t nowMs);
    // Writes the summaries of the runs whose interval has passed and forgets them.
    void Flush(int64_t nowMs);
    size_t OpenRuns() const;

private:
    struct Run {
        int64_t startMs = 0;
        int level = 0;
        size_t more = 0;  // lines counted, not written
        std::string kind;
        std::string origin;
    };
    // Starts run anew with a written line, or counts the line in it.
    bool Take(Run& run, int level, int64_t nowMs);
    void WriteSummary(const Run& run) const;

    const LogSummaryLimits m_Limits;
    mutable std::mutex m_Lock;
    // By kind and origin, joined with a zero byte.
    std::unordered_map<std::string, Run> m_Runs;
    Run m_Others;
};

// The summary of this process's log.
CLogSummary& ServerLogSummary();

// Log(level, format, arguments...) through the process's summary, at the
// event loop's clock.
bool AdmitSummarised(int level, const std::string& kind, const std::string& origin);
template <typename... Arguments>
void LogSummarised(int level, const std::string& kind, const std::string& origin, const char* format,
                   const Arguments&... arguments)
{
    if (AdmitSummarised(level, kind, origin))
        Log(level, format, arguments...);
}
