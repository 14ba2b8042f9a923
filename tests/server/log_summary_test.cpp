// The log's summary of alike lines: a flood of refusals from one origin, or
// from ever new ones, writes a handful of lines and keeps a bounded number
// of runs.
#include "server/log_summary.h"

#include <gtest/gtest.h>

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
