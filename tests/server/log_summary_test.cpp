// The log's summary of alike lines: a flood of refusals from one origin, or
// from ever new ones, writes a handful of lines and keeps a bounded number
// of runs; one origin's lines of many kinds leave room for another origin's
// first line; and the counts still pending are written when the server stops.
#include "server/log_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t INTERVAL_MS = 60 * 1000;

// The lines written to the log while write runs.
std::vector<std::string> LinesWritten(const std::function<void()>& write)
{
    testing::internal::CaptureStdout();
    write();
    std::istringstream text(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// A refused login as the server logs it.
void Refusal(CLogSummary& summary, const std::string& address, int result, int64_t nowMs)
{
    if (summary.Admit(6, "login refused with " + std::to_string(result), address, nowMs))
        Log(6, "login from %s refused with %d", address, result);
}

// A session closed as the server logs it: the figures of the reason are
// not part of its kind.
void Closing(CLogSummary& summary, const std::string& address, const std::string& reason, int64_t nowMs)
{
    if (summary.Admit(6, "closing a session: " + LogKind(reason), address, nowMs))
        Log(6, "closing the session of %s: %s", address, reason);
}

std::string SlowReader(int unsent)
{
    return "it does not read its messages (" + std::to_string(unsent) + " bytes unsent)";
}

}  // namespace

TEST(LogSummary, TenThousandRefusalsFromOneOriginWriteTheFirstAndOneCount)
{
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, 256});
    const std::vector<std::string> lines = LinesWritten([&] {
        for (int i = 0; i < 10000; ++i)
            Refusal(summary, "10.0.0.7", 9, 1000 + i);
        summary.Flush(1000 + INTERVAL_MS - 1);  // the interval has not passed yet
        summary.Flush(1000 + INTERVAL_MS);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "@INFO: login from 10.0.0.7 refused with 9");
    EXPECT_EQ(lines[1], "@INFO: 9999 more \"login refused with 9\" from 10.0.0.7 in 60 s");
    EXPECT_EQ(summary.OpenRuns(), 0u);
}

TEST(LogSummary, TheNextLineAfterTheIntervalWritesTheCountAndStartsAnew)
{
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, 256});
    const std::vector<std::string> lines = LinesWritten([&] {
        for (int64_t at : {int64_t{0}, int64_t{10}, int64_t{20}, INTERVAL_MS + 5, INTERVAL_MS + 6})
            Refusal(summary, "10.0.0.7", 8, 1000 + at);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"@INFO: login from 10.0.0.7 refused with 8",
                                               "@INFO: 2 more \"login refused with 8\" from 10.0.0.7 in 60 s",
                                               "@INFO: login from 10.0.0.7 refused with 8"}));
}

TEST(LogSummary, OtherKindsAndOriginsAreRunsOfTheirOwn)
{
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, 256});
    const std::vector<std::string> lines = LinesWritten([&] {
        for (int i = 0; i < 3; ++i) {
            Refusal(summary, "10.0.0.7", 9, 1000 + i);
            Refusal(summary, "10.0.0.7", 8, 1000 + i);
            Refusal(summary, "10.0.0.8", 9, 1000 + i);
        }
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"@INFO: login from 10.0.0.7 refused with 9",
                                               "@INFO: login from 10.0.0.7 refused with 8",
                                               "@INFO: login from 10.0.0.8 refused with 9"}));
}

TEST(LogSummary, AFloodFromEverNewOriginsKeepsBoundedRunsAndWritesAHandfulOfLines)
{
    constexpr size_t MAX_RUNS = 8;
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, MAX_RUNS});
    const std::vector<std::string> lines = LinesWritten([&] {
        for (int i = 0; i < 10000; ++i)
            Refusal(summary, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 9, 1000 + i);
        EXPECT_LE(summary.OpenRuns(), MAX_RUNS + 1);
        summary.Flush(1000 + 10000 + INTERVAL_MS);
    });
    // The first line of each run, the first of the others, and their count.
    ASSERT_EQ(lines.size(), MAX_RUNS + 2);
    EXPECT_EQ(lines.back(), "@INFO: 9991 more lines of other kinds or origins in 60 s");
    EXPECT_EQ(summary.OpenRuns(), 0u);
}

TEST(LogSummary, AnOriginsLinesOfManyKindsLeaveRoomForAnotherOriginsFirstLine)
{
    constexpr size_t MAX_RUNS = 256;
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, MAX_RUNS});
    const std::vector<std::string> lines = LinesWritten([&] {
        // Each a kind of its own, as slow readers' closes once were.
        for (int i = 0; i < 300; ++i)
            if (summary.Admit(6, "closing a session: " + SlowReader(70000 + i), "10.0.0.7", 1000 + i))
                Log(6, "closing the session of 10.0.0.7: %s", SlowReader(70000 + i));
        Refusal(summary, "10.0.0.8", 9, 2000);
        EXPECT_LE(summary.OpenRuns(), LogSummaryLimits{}.maxRunsPerOrigin + 2);
        summary.Flush(2000 + INTERVAL_MS);
    });
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "@INFO: login from 10.0.0.8 refused with 9"), 1)
        << lines.size() << " lines";
    // The origin's own runs, the first of its other kinds, and their count.
    const size_t ownRuns = LogSummaryLimits{}.maxRunsPerOrigin;
    ASSERT_EQ(lines.size(), ownRuns + 3);
    EXPECT_EQ(lines.back(), "@INFO: " + std::to_string(300 - ownRuns - 1) + " more lines of other kinds from 10.0.0.7 in 60 s");
}

TEST(LogSummary, SlowReadersOfOneAddressAreOneRunWhateverTheyLeftUnsent)
{
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, 256});
    EXPECT_EQ(LogKind(SlowReader(81920)), "it does not read its messages (N bytes unsent)");
    EXPECT_EQ(LogKind("TLS read failed, TLS error: error:0A000126:SSL routines::unexpected eof while reading"),
              "TLS read failed, TLS error: error:N:SSL routines::unexpected eof while reading");
    const std::vector<std::string> lines = LinesWritten([&] {
        for (int i = 0; i < 300; ++i)
            Closing(summary, "10.0.0.7", SlowReader(70000 + i * 13), 1000 + i);
        Closing(summary, "10.0.0.8", SlowReader(65536), 2000);
        summary.Flush(2000 + INTERVAL_MS);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "@INFO: closing the session of 10.0.0.7: " + SlowReader(70000),
                         "@INFO: closing the session of 10.0.0.8: " + SlowReader(65536),
                         "@INFO: 299 more \"closing a session: it does not read its messages (N bytes unsent)\" from "
                         "10.0.0.7 in 60 s",
                     }));
}

TEST(LogSummary, CountsStillPendingWhenTheServerStopsAreWrittenOverTheTimeTheyRan)
{
    constexpr size_t MAX_RUNS = 3;
    CLogSummary summary(LogSummaryLimits{INTERVAL_MS, MAX_RUNS, 2});
    const std::vector<std::string> lines = LinesWritten([&] {
        for (int i = 0; i < 10; ++i) {
            Refusal(summary, "10.0.0.7", 9, 1000 + i);
            Refusal(summary, "10.0.0.7", 8, 1000 + i);
            Refusal(summary, "10.0.0.7", 7, 1000 + i);  // beyond the origin's runs
            Refusal(summary, "10.0.0.8", 9, 1000 + i);
            Refusal(summary, "10.0.0.9", 9, 1000 + i);  // beyond all runs
        }
        summary.FlushAll(3500);
    });
    ASSERT_EQ(lines.size(), 10u);
    const std::vector<std::string> counts(lines.begin() + 5, lines.end());
    for (const char* count : {"@INFO: 9 more \"login refused with 9\" from 10.0.0.7 in 3 s",
                              "@INFO: 9 more \"login refused with 8\" from 10.0.0.7 in 3 s",
                              "@INFO: 9 more lines of other kinds from 10.0.0.7 in 3 s",
                              "@INFO: 9 more \"login refused with 9\" from 10.0.0.8 in 3 s",
                              "@INFO: 9 more lines of other kinds or origins in 3 s"})
        EXPECT_EQ(std::count(counts.begin(), counts.end(), count), 1) << count;
    EXPECT_EQ(summary.OpenRuns(), 0u);
    // Nothing is left to write.
    EXPECT_TRUE(LinesWritten([&] { summary.FlushAll(100000); }).empty());
}
