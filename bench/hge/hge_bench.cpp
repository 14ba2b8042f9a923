// Frames per second of a table-like frame (table_frame.h) drawn by our
// engine and by QPainter's raster engine, at two screen sizes and 50, 150 and
// 500 cards, and a plain copy of the frame's pixels for scale. The summary
// gives, per case, the median over repetitions of the ratio measured in the
// same run: ours / QPainter in frames per second, and our frame's time in
// plain frame copies; and the cost of each part of the 1080p frame of 150
// cards (background, lines, unscaled, scaled and turned cards) drawn alone.
// Every frame moves the cards (table_frame.h), so each is drawn in earnest,
// and the summary gives the pixels our engine drew a frame; it refuses a
// ratio of frames that drew none (and exits 1).
//
// The whole process runs on one processor: unpinned, QPainter's image work
// spreads over Qt's pooled threads, which on a loaded machine makes it slower
// and flatters us. It pins itself to the processor given by --cpu=N, else to
// the last one it may run on (an outside `taskset -c N` comes to the same).
//
// Pinned, QPainter still hands every large fill and blend to Qt's global
// thread pool and waits for it: its pooled thread does the work on the same
// processor, and the hand-over and waiting cost switches the frame would not
// make on one thread. So QPainter is measured twice: as it runs by default
// (BM_QPainter, the old baseline) and on one thread (BM_QPainterOneThread:
// the loop runs on a pooled thread, and the raster engine fills inline on
// its pool's own threads). Every frame case gives the processor time a
// frame took on the thread that timed it and on all others, and the context
// switches a frame, so that the second shows the pool doing nothing.
//
//   hge_bench [--cpu=N] [--benchmark_repetitions=5] [--benchmark_min_time=0.5]

#include <benchmark/benchmark.h>

#include <sched.h>

#include <QGuiApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/ratio_report.h"
#include "table_frame.h"
#include "thread_usage.h"

namespace {

struct CScreenSize {
    int m_Width, m_Height;
};

constexpr CScreenSize ScreenSizes[] = {{1024, 768}, {1920, 1080}};
constexpr int CardCounts[] = {50, 150, 500};

// Times frames drawn by draw, and gives the processor time a frame took on
// this thread and on all others (ms) and the context switches a frame.
template <class Draw>
void RunFrames(benchmark::State& state, Draw draw)
{
    const pid_t self = CurrentThreadId();
    const CThreadUsage before = ReadThreadUsage(self);
    for (auto _ : state)
        draw();
    const CThreadUsage after = ReadThreadUsage(self);
    const double frames = double(state.iterations());
    state.counters["own_ms"] = 1e3 * (after.m_OwnSeconds - before.m_OwnSeconds) / frames;
    state.counters["others_ms"] = 1e3 * (after.m_OtherSeconds - before.m_OtherSeconds) / frames;
    state.counters["switches"] = double(after.m_Switches - before.m_Switches) / frames;
}

// Times engine frames and counts the pixels they draw.
void RunEngineFrames(benchmark::State& state, CEngineTable& table)
{
    const uint64_t before = table.GetDrawnPixels();
    RunFrames(state, [&table] { table.DrawFrame(); });
    CRatioReporter::SetDrawnPixels(state, table.GetDrawnPixels() - before);
}

void BM_Engine(benchmark::State& state)
{
    CTableScene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    CEngineTable table(scene);
    RunEngineFrames(state, table);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QPainter(benchmark::State& state)
{
    CTableScene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    CPainterTable table(scene);
    RunFrames(state, [&table] {
        table.DrawFrame();
        benchmark::DoNotOptimize(table.GetFrame().constBits());
    });
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// QPainter with all of its work on the thread timed: the raster engine hands
// a large fill to the global pool unless the thread drawing is one of the
// pool's own, so the whole loop runs on a pooled thread (which the pinning
// keeps on the same processor) while this one waits.
void BM_QPainterOneThread(benchmark::State& state)
{
    QSemaphore done;
    QThreadPool::globalInstance()->start([&state, &done] {
        BM_QPainter(state);
        done.release();
    });
    done.acquire();
}

// One part of the 1080p frame of 150 cards alone (TableFramePart in range 0),
// drawn whole over what the last frame left: where the frame's time goes.
void BM_EnginePart(benchmark::State& state)
{
    CTableScene scene(1920, 1080);
    CEngineTable table(scene, int(state.range(0)));
    table.DrawWholeFrames();
    RunEngineFrames(state, table);
}

// The frame's pixels copied once, as the background of every frame is.
void BM_FrameCopy(benchmark::State& state)
{
    size_t pixels = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint32_t> source(pixels, 0xFF204060u), frame(pixels);
    for (auto _ : state) {
        std::memcpy(frame.data(), source.data(), pixels * 4);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * 4));
}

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

// Pins the process to one processor before any thread starts, so that every
// thread Qt makes later inherits it; --cpu=N is taken out of the arguments.
void PinToOneProcessor(int& argc, char** argv)
{
    int requested = -1;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!argument.starts_with("--cpu="))
            continue;
        requested = std::atoi(argv[i] + 6);
        for (int k = i; k + 1 < argc; ++k)
            argv[k] = argv[k + 1];
        --argc;
        break;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::perror("sched_getaffinity");
        return;
    }
    int processor = requested;
    if (processor < 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                processor = cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (processor < 0 || sched_setaffinity(0, sizeof one, &one) != 0) {
        std::fprintf(stderr, "cannot pin to processor %d; the figures are not comparable\n", processor);
        return;
    }
    std::printf("pinned to processor %d\n", processor);
}

std::string CaseName(const char* function, const CScreenSize& size, int cards)
{
    return std::string(function) + "/" + std::to_string(size.m_Width) + "/" + std::to_string(size.m_Height) + "/"
        + std::to_string(cards);
}

} // namespace

int main(int argc, char** argv)
{
    PinToOneProcessor(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Pooled threads that end take their processor time with them.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    CRatioReporter reporter;
    for (const CScreenSize& size : ScreenSizes) {
        std::string sizeName = std::to_string(size.m_Width) + "x" + std::to_string(size.m_Height);
        for (int cards : CardCounts) {
            using Function = void (*)(benchmark::State&);
            const std::pair<const char*, Function> engines[] = {
                {"BM_Engine", BM_Engine}, {"BM_QPainter", BM_QPainter}, {"BM_QPainterOneThread", BM_QPainterOneThread}};
            for (auto [name, function] : engines)
                benchmark::RegisterBenchmark(name, function)
                    ->Args({size.m_Width, size.m_Height, cards})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            const std::string scene = sizeName + ", " + std::to_string(cards) + " cards";
            reporter.AddComparison("fps ours / QPainter, " + scene, CaseName("BM_Engine", size, cards),
                                   CaseName("BM_QPainter", size, cards));
            reporter.AddComparison("fps ours / QPainter on one thread, " + scene, CaseName("BM_Engine", size, cards),
                                   CaseName("BM_QPainterOneThread", size, cards));
        }
        benchmark::RegisterBenchmark("BM_FrameCopy", BM_FrameCopy)
            ->Args({size.m_Width, size.m_Height})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const std::pair<const char*, int> parts[] = {{"background", PartBackground},
                                                 {"40 lines", PartLines},
                                                 {"95 unscaled cards", PartUnscaledCards},
                                                 {"45 scaled cards", PartScaledCards},
                                                 {"15 cards turned a quarter", PartTurnedCards}};
    for (auto [name, part] : parts) {
        benchmark::RegisterBenchmark("BM_EnginePart", BM_EnginePart)
            ->Arg(part)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        reporter.AddComparison(std::string("part of the 1920x1080 frame in frame copies: ") + name,
                               "BM_EnginePart/" + std::to_string(part), "BM_FrameCopy/1920/1080",
                               CRatioReporter::Kind::Cost);
    }
    for (const CScreenSize& size : ScreenSizes)
        reporter.AddComparison("frame of 150 cards in frame copies, " + std::to_string(size.m_Width) + "x"
                                   + std::to_string(size.m_Height),
                               CaseName("BM_Engine", size, CTableScene::DefaultCardCount),
                               "BM_FrameCopy/" + std::to_string(size.m_Width) + "/" + std::to_string(size.m_Height),
                               CRatioReporter::Kind::Cost);
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool reported = reporter.PrintComparisons();
    PrintFrameDifference();
    benchmark::Shutdown();
    return reported ? 0 : 1;
}
