// Frames per second of a table-like frame drawn by our engine and by
// QPainter's raster engine, at two screen sizes, with the ratio of the two.
//
//   hge_bench [--benchmark_min_time=...]

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <map>
#include <string>

#include "table_frame.h"

namespace {

struct CScreenSize {
    int m_Width, m_Height;
};

constexpr CScreenSize ScreenSizes[] = {{1024, 768}, {1920, 1080}};

void BM_Engine(benchmark::State& state)
{
    CTableScene scene(int(state.range(0)), int(state.range(1)));
    CEngineTable table(scene);
    for (auto _ : state)
        table.DrawFrame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QPainter(benchmark::State& state)
{
    CTableScene scene(int(state.range(0)), int(state.range(1)));
    CPainterTable table(scene);
    for (auto _ : state) {
        table.DrawFrame();
        benchmark::DoNotOptimize(table.GetFrame().constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Keeps each run's time per frame so the summary can set the two side by side.
class CSummaryReporter : public benchmark::ConsoleReporter {
public:
    CSummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_Times[run.run_name.function_name + "/" + run.run_name.args] = {run.real_accumulated_time / double(run.iterations),
                                                 run.cpu_accumulated_time / double(run.iterations)};
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const
    {
        std::printf("\nframes per second (wall clock; ratio also by CPU time of all threads)\n");
        std::printf("%-11s %10s %13s %7s %11s\n", "size", "ours", "QPainter", "ratio", "CPU ratio");
        for (const CScreenSize& size : ScreenSizes) {
            std::string suffix = "/" + std::to_string(size.m_Width) + "/" + std::to_string(size.m_Height);
            auto ours = m_Times.find("BM_Engine" + suffix);
            auto painter = m_Times.find("BM_QPainter" + suffix);
            if (ours == m_Times.end() || painter == m_Times.end())
                continue;
            double oursFps = 1 / ours->second.m_Real, painterFps = 1 / painter->second.m_Real;
            std::printf("%4dx%-6d %10.1f %13.1f %6.2fx %10.2fx\n", size.m_Width, size.m_Height, oursFps, painterFps,
                        oursFps / painterFps, painter->second.m_Cpu / ours->second.m_Cpu);
        }
    }

private:
    struct CFrameTime {
        double m_Real, m_Cpu; // seconds per frame
    };
    std::map<std::string, CFrameTime> m_Times;
};

// The share of pixels where the two frames differ by more than a few steps
// in some channel: both draw the same picture, up to edge rounding.
void PrintFrameDifference()
{
    CTableScene scene(ScreenSizes[0].m_Width, ScreenSizes[0].m_Height);
    CEngineTable ours(scene);
    CPainterTable painter(scene);
    ours.DrawFrame();
    painter.DrawFrame();
    QImage a = ours.GetFrame();
    QImage b = painter.GetFrame().convertToFormat(QImage::Format_ARGB32);
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8
                || std::abs(qBlue(p) - qBlue(q)) > 8)
                ++differing;
        }
    std::printf("pixels differing between the two frames: %.2f%%\n", 100.0 * differing / (a.width() * a.height()));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    for (const CScreenSize& size : ScreenSizes) {
        benchmark::RegisterBenchmark("BM_Engine", BM_Engine)
            ->Args({size.m_Width, size.m_Height})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("BM_QPainter", BM_QPainter)
            ->Args({size.m_Width, size.m_Height})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
    benchmark::Initialize(&argc, argv);
    CSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    PrintFrameDifference();
    benchmark::Shutdown();
    return 0;
}
