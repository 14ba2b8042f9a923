#pragma once
// CLogSummary: keeps floods of alike lines out of the server's log. Every
// line a peer can make the server write goes through it, but for those it
// cannot cause without an account's password or an administrator's right:
// an account's login let in, its password changed, an account registered,
// an administrator's command and what it did. These are written as they
// are (Log), so that no flood, however many origins it comes from, hides
// them; each costs a password check, a registration within its address's
// and machine's rate (registration.h) or an administrator. Lines are grouped
// into runs by their kind (what happened, with neither figures nor any text
// from the peer: "login refused with 9", "file refused") and their origin
// (a peer address, or a table). The first line of a run is written; the
// others within its interval are only counted, and one line tells their
// number once the interval has passed: at the next line of that kind and
// origin, or at Flush (the server calls it every second), whichever comes
// first; and at FlushAll, when the server stops:
//
//   @INFO: login from 10.0.0.7 refused with 9
//   @INFO: 4999 more "login refused with 9" from 10.0.0.7 in 60 s
//
// So one origin writes at most two lines of a kind an interval, however
// fast it goes. Memory is bounded by count, and so that one origin's flood
// never hides another origin's first line, one origin holds at most
// maxRunsPerOrigin runs: its lines of further kinds share one run of their
// own ("other kinds from 10.0.0.7"). Only once maxRuns runs are open, which
// takes the floods of many origins, do lines of further kinds and origins
// share one run ("others"); a flood from ever new addresses writes at most
// 2 * maxRuns lines an interval, and a few more.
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
    size_t maxRuns = 1024;
    size_t maxRunsPerOrigin = 16;
};

class CLogSummary {
public:
    explicit CLogSummary(LogSummaryLimits limits = {}) : m_Limits(limits) {}

    // Whether the line of kind from origin is to be written now; false when
    // it is only counted. Writes the summary of the run it ends, if any.
    bool Admit(int level, const std::string& kind, const std::string& origin, int64_t nowMs);
    // Writes the summaries of the runs whose interval has passed and forgets them.
    void Flush(int64_t nowMs);
    // Writes the summaries of all runs, over the time they have run, and
    // forgets them: nothing counted is lost when the server stops.
    void FlushAll(int64_t nowMs);
    size_t OpenRuns() const;

private:
    struct Run {
        int64_t startMs = 0;
        int level = 0;
        size_t more = 0;  // lines counted, not written
        std::string kind;  // empty for a run of other kinds
        std::string origin;  // empty for the others of every origin
    };
    // Starts run anew with a written line, or counts the line in it.
    bool Take(Run& run, int level, int64_t nowMs);
    bool HasPassed(const Run& run, int64_t nowMs) const;
    void WriteSummary(const Run& run, int64_t nowMs) const;
    void Forget(std::unordered_map<std::string, Run>::iterator run);

    const LogSummaryLimits m_Limits;
    mutable std::mutex m_Lock;
    // By kind and origin, joined with a zero byte.
    std::unordered_map<std::string, Run> m_Runs;
    // How many of m_Runs each origin holds.
    std::unordered_map<std::string, size_t> m_RunsOfOrigin;
    // By origin: the run of the other kinds of an origin that holds
    // maxRunsPerOrigin runs.
    std::unordered_map<std::string, Run> m_OtherKinds;
    Run m_Others;
};

// The kind of a line made of text: its text with each figure as "N" (a run
// of hexadecimal digits with a decimal digit among them: "81920",
// "0A000126"), so that "it does not read its messages (81920 bytes unsent)"
// and its kind-mates from other sessions make one run.
std::string LogKind(const std::string& text);

// The summary of this process's log.
CLogSummary& ServerLogSummary();

// Log(level, format, arguments...) through the process's summary, at the
// event loop's clock. Text from the peer among the arguments goes through
// LogText (qnp/log.h).
bool AdmitSummarised(int level, const std::string& kind, const std::string& origin);
template <typename... Arguments>
void LogSummarised(int level, const std::string& kind, const std::string& origin, const char* format,
                   const Arguments&... arguments)
{
    if (AdmitSummarised(level, kind, origin))
        Log(level, format, arguments...);
}
