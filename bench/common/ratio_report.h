#pragma once
// Ratios of benchmarks measured in one run: each comparison names a subject
// and its baseline; for every repetition the ratio of their times per
// iteration is taken, and the summary gives the median of those ratios
// (with the lowest and highest), so a busy machine that slows one
// repetition does not decide the figure.
//
// Repetitions and random interleaving are on by default (see
// WithRepetitionDefaults), so subject and baseline run side by side in time.
//
// A drawing benchmark sets the counter PixelsCounter to the pixels it drew
// (averaged over its iterations, SetDrawnPixels). The summary lists them,
// and refuses a comparison whose subject or baseline drew none in some
// repetition: the time of a frame that draws nothing says nothing about
// drawing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Kind {
        Speed, // baseline time / subject time: how many times faster the subject is
        Cost,  // subject time / baseline time: how many baselines the subject costs
    };

    CRatioReporter();

    // Names are "function/args" as the benchmark library prints them, without
    // the suffixes for time type, repetitions or threads.
    void AddComparison(std::string label, std::string subject, std::string baseline, Kind kind = Kind::Speed);

    static constexpr const char* PixelsCounter = "pixels";
    // Sets the state's PixelsCounter to pixels drawn over its iterations.
    static void SetDrawnPixels(benchmark::State& state, uint64_t pixels);

    void ReportRuns(const std::vector<Run>& runs) override;

    // The median ratios, with the machine's load averages, and the pixels
    // the drawing benchmarks drew a frame. False when a comparison was
    // refused (said on stderr).
    bool PrintComparisons() const;

private:
    struct CComparison {
        std::string m_Label, m_Subject, m_Baseline;
        Kind m_Kind;
    };

    // Seconds per iteration (wall clock) of each repetition, by name.
    std::map<std::string, std::map<int64_t, double>> m_Times;
    // Pixels drawn per iteration of each repetition, of those that count them.
    std::map<std::string, std::map<int64_t, double>> m_Pixels;
    std::vector<CComparison> m_Comparisons;
};

// The command line with --benchmark_repetitions=repetitions and
// --benchmark_enable_random_interleaving=true added unless it sets them.
// The strings live as long as the returned object.
class CBenchmarkArguments {
public:
    CBenchmarkArguments(int argc, char** argv, int repetitions);
    int& Count() { return m_Count; }
    char** Values() { return m_Pointers.data(); }

private:
    std::vector<std::string> m_Strings;
    std::vector<char*> m_Pointers;
    int m_Count = 0;
};

// The median of values (not empty).
double Median(std::vector<double> values);
