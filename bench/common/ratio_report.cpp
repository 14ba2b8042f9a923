/*
 * Benchmark reporting that turns repeated runs into per-repetition time ratios. CRatioReporter is
 * passed to the benchmark library, which calls ReportRuns as runs finish; it stores each
 * repetition's seconds per iteration and pixel counter by name, then passes the runs on to the
 * console reporter. PrintComparisons, called after the runs, pairs subject and baseline
 * repetitions by index for each comparison added earlier. CBenchmarkArguments builds the argument
 * array handed to benchmark::Initialize.
 */
#include "bench/common/ratio_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

CRatioReporter::CRatioReporter() : ConsoleReporter(OO_Tabular) {}

void CRatioReporter::AddComparison(std::string label, std::string subject, std::string baseline, Kind kind)
{
    m_Comparisons.push_back({std::move(label), std::move(subject), std::move(baseline), kind});
}

void CRatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Aggregate rows, runs with no iterations (which would divide by zero) and failed runs are
        // left out.
        if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
            continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        // The name must match the strings given to AddComparison exactly; a repeated name and
        // repetition overwrites the earlier time.
        m_Times[name][run.repetition_index] = run.real_accumulated_time / double(run.iterations);
        auto pixels = run.counters.find(PixelsCounter);
        if (pixels != run.counters.end())
            m_Pixels[name][run.repetition_index] = pixels->second.value;
    }
    // The usual console table still prints after the values are recorded.
    ConsoleReporter::ReportRuns(runs);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    // Precondition: values is not empty. Example: {3, 1, 2, 4} sorts to 1, 2, 3, 4 with middle 2,
    // so the result is (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void CRatioReporter::SetDrawnPixels(benchmark::State& state, uint64_t pixels)
{
    // kAvgIterations divides the total by the iteration count, so the stored value is pixels per
    // frame.
    state.counters[PixelsCounter] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}

bool CRatioReporter::PrintComparisons() const
{
    double load[3] = {0, 0, 0};
    // getloadavg returns how many averages it filled, or -1; any not filled print as 0.
    int loads = getloadavg(load, 3);
    std::printf("\nmedian ratios of repetitions measured in this run (load average %.2f %.2f %.2f)\n",
                loads > 0 ? load[0] : 0.0, loads > 1 ? load[1] : 0.0, loads > 2 ? load[2] : 0.0);
    std::printf("%-44s %9s %9s %9s %5s\n", "comparison", "median", "lowest", "highest", "reps");
    // The repetitions in which a drawing benchmark drew nothing.
    auto idleRepetitions = [this](const std::string& name) {
        int idle = 0;
        auto pixels = m_Pixels.find(name);
        if (pixels != m_Pixels.end())
            for (const auto& [repetition, drawn] : pixels->second)
                idle += drawn <= 0;
        return idle;
    };
    bool refusedAny = false;
    for (const CComparison& comparison : m_Comparisons) {
        auto subject = m_Times.find(comparison.m_Subject);
        auto baseline = m_Times.find(comparison.m_Baseline);
        // A comparison whose benchmarks did not run, for example because a filter left them out,
        // is skipped without a line.
        if (subject == m_Times.end() || baseline == m_Times.end())
            continue;
        bool refused = false;
        for (const std::string* name : {&comparison.m_Subject, &comparison.m_Baseline}) {
            // A repetition counts as idle when it drew zero or fewer pixels; both names are
            // checked so each is reported on stderr.
            if (int idle = idleRepetitions(*name)) {
                std::fprintf(stderr, "refused: %s: %s drew no pixels in %d repetitions, so its time says nothing\n",
                             comparison.m_Label.c_str(), name->c_str(), idle);
                refused = true;
            }
        }
        if (refused) {
            std::printf("%-44s %9s\n", comparison.m_Label.c_str(), "refused");
            refusedAny = true;
            continue;
        }
        std::vector<double> ratios;
        for (const auto& [repetition, subjectTime] : subject->second) {
            auto baselineTime = baseline->second.find(repetition);
            // Only repetitions present for both names with positive times give a ratio.
            if (baselineTime == baseline->second.end() || subjectTime <= 0 || baselineTime->second <= 0)
                continue;
            // Example: baseline 10 ms and subject 4 ms give 2.50x for Speed and 0.40x for Cost.
            ratios.push_back(comparison.m_Kind == Kind::Speed ? baselineTime->second / subjectTime
                                                              : subjectTime / baselineTime->second);
        }
        if (ratios.empty())
            continue;
        auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-44s %8.2fx %8.2fx %8.2fx %5zu\n", comparison.m_Label.c_str(), Median(ratios), *lowest,
                    *highest, ratios.size());
    }
    if (!m_Pixels.empty()) {
        std::printf("\npixels drawn a frame (median, lowest and highest of the repetitions)\n");
        for (const auto& [name, byRepetition] : m_Pixels) {
            std::vector<double> pixels;
            for (const auto& [repetition, drawn] : byRepetition)
                pixels.push_back(drawn);
            auto [lowest, highest] = std::minmax_element(pixels.begin(), pixels.end());
            std::printf("%-44s %9.0f %9.0f %9.0f\n", name.c_str(), Median(pixels), *lowest, *highest);
        }
    }
    return !refusedAny;
}

CBenchmarkArguments::CBenchmarkArguments(int argc, char** argv, int repetitions)
{
    bool hasRepetitions = false, hasInterleaving = false;
    // argv[0] is copied too, and the prefix check also matches a flag already given with a value.
    for (int i = 0; i < argc; ++i) {
        std::string_view argument = argv[i];
        hasRepetitions |= argument.starts_with("--benchmark_repetitions");
        hasInterleaving |= argument.starts_with("--benchmark_enable_random_interleaving");
        m_Strings.emplace_back(argument);
    }
    if (!hasRepetitions)
        m_Strings.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    if (!hasInterleaving)
        m_Strings.push_back("--benchmark_enable_random_interleaving=true");
    // Pointers are taken only after every string is in place; growing m_Strings could move the
    // strings and their characters.
    for (std::string& text : m_Strings)
        m_Pointers.push_back(text.data());
    // A null entry ends the array as argv does; m_Count leaves it out, and Count returns a
    // reference so benchmark::Initialize can lower it as it removes flags.
    m_Pointers.push_back(nullptr);
    m_Count = int(m_Strings.size());
}
