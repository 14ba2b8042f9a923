// Moves the X server's pointer as a hand on a mouse would, for
// idle_bench.sh: round and round an ellipse inside a rectangle of the
// screen, one step every 10 ms (once round every four seconds). Core
// protocol only (WarpPointer), so it needs no extension.
//
//   idle_pointer_mover X Y WIDTH HEIGHT SECONDS
//   idle_pointer_mover --alternate SLICE SECONDS NAME PID X Y WIDTH HEIGHT
//                      [NAME PID X Y WIDTH HEIGHT ...]
//
// The first form moves over one rectangle. The second takes turns: SLICE
// seconds over the first program's rectangle, then SLICE over the next one's
// and so on for SECONDS, and at the end prints for each program its share of
// one processor and its wake-ups a second (read from /proc as idle_bench.sh
// reads them) over its own turns, and the same over the others' turns (the
// program at rest beside a pointer moving elsewhere). So every program is measured
// under the pointer at the same times of the run, and a machine that is
// slower in one part of the run than in another weighs on all alike.
// Both forms print how many steps they made a second and their longest gap
// between two steps, so a run whose mover fell behind shows.

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct CTarget {
    std::string m_Name;
    int m_Pid = 0;
    int m_X = 0, m_Y = 0, m_Width = 0, m_Height = 0;
    // Over its own turns (index 0) and the others' (index 1): user + system
    // time in clock ticks, context switches, seconds.
    long m_Ticks[2] = {};
    long m_Switches[2] = {};
    double m_Seconds[2] = {};
};

// User + system time of the whole process, in clock ticks; -1 once it ended.
long ProcessTicks(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the name, which is in parentheses and may hold spaces.
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long user = 0, system = 0;
    // state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            user = std::atol(field.c_str());
        else if (index == 15)
            system = std::atol(field.c_str());
    }
    return user + system;
}

// Voluntary and involuntary context switches of every thread, by thread id.
std::map<int, long> ThreadSwitches(int pid)
{
    std::map<int, long> switches;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        long sum = 0;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                sum += std::atol(line.c_str() + line.find(':') + 1);
        switches[std::atoi(task.path().filename().c_str())] = sum;
    }
    return switches;
}

// The switches between two listings; a thread that started in between counts from 0.
long SwitchesSince(const std::map<int, long>& start, const std::map<int, long>& end)
{
    long sum = 0;
    for (const auto& [thread, count] : end) {
        const auto found = start.find(thread);
        sum += count - (found == start.end() ? 0 : found->second);
    }
    return sum;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<CTarget> targets;
    double seconds = 0, slice = 0;
    if (argc == 6) {
        targets.push_back({"", 0, std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])});
        seconds = std::atof(argv[5]);
        slice = seconds;
    } else if (argc >= 10 && (argc - 4) % 6 == 0 && !std::strcmp(argv[1], "--alternate")) {
        slice = std::atof(argv[2]);
        seconds = std::atof(argv[3]);
        for (int i = 4; i < argc; i += 6)
            targets.push_back({argv[i], std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                               std::atoi(argv[i + 4]), std::atoi(argv[i + 5])});
    } else {
        std::fprintf(stderr,
                     "usage: %s X Y WIDTH HEIGHT SECONDS\n"
                     "       %s --alternate SLICE SECONDS NAME PID X Y WIDTH HEIGHT [NAME PID X Y WIDTH HEIGHT ...]\n",
                     argv[0], argv[0]);
        return 2;
    }
    if (slice <= 0) {
        std::fprintf(stderr, "the slice must be longer than 0 s\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto step = std::chrono::milliseconds(10);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto sliceLength = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slice));
    auto next = start;
    auto last = start;
    std::chrono::duration<double, std::milli> longest{0};
    int k = 0;
    for (size_t turn = 0; Clock::now() < end; ++turn) {
        CTarget& target = targets[turn % targets.size()];
        const auto turnStart = Clock::now();
        const auto turnEnd = std::min(end, turnStart + sliceLength);
        std::vector<long> ticks;
        std::vector<std::map<int, long>> switches;
        for (const CTarget& each : targets) {
            ticks.push_back(each.m_Pid ? ProcessTicks(each.m_Pid) : 0);
            switches.push_back(each.m_Pid ? ThreadSwitches(each.m_Pid) : std::map<int, long>());
        }
        for (; Clock::now() < turnEnd; ++k) {
            // The angle goes on from turn to turn: each ellipse is walked as
            // if the pointer had never left it.
            const double angle = k * 2 * 3.14159265358979 / 400;
            const int px = target.m_X + int(target.m_Width * (0.5 + 0.45 * std::cos(angle)));
            const int py = target.m_Y + int(target.m_Height * (0.5 + 0.45 * std::sin(angle)));
            xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, int16_t(px), int16_t(py));
            xcb_flush(connection);
            const auto now = Clock::now();
            if (k > 0)
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last));
            last = now;
            next += step;
            std::this_thread::sleep_until(next);
        }
        const double turnSeconds = std::chrono::duration<double>(Clock::now() - turnStart).count();
        for (size_t i = 0; i < targets.size(); ++i) {
            CTarget& each = targets[i];
            if (!each.m_Pid)
                continue;
            const long ticksNow = ProcessTicks(each.m_Pid);
            // A program that ended during the turn is not counted for it.
            if (ticks[i] < 0 || ticksNow < 0)
                continue;
            const int whose = &each == &target ? 0 : 1;
            each.m_Ticks[whose] += ticksNow - ticks[i];
            each.m_Switches[whose] += SwitchesSince(switches[i], ThreadSwitches(each.m_Pid));
            each.m_Seconds[whose] += turnSeconds;
        }
    }
    xcb_disconnect(connection);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double hz = double(sysconf(_SC_CLK_TCK));
    const auto share = [hz](const CTarget& target, int whose) {
        return 100 * double(target.m_Ticks[whose]) / hz / target.m_Seconds[whose];
    };
    const auto rate = [](const CTarget& target, int whose) {
        return double(target.m_Switches[whose]) / target.m_Seconds[whose];
    };
    for (const CTarget& target : targets) {
        if (!target.m_Pid || target.m_Seconds[0] <= 0 || target.m_Seconds[1] <= 0)
            continue;
        std::printf("  %-24s %6.2f %% of a processor  %8.1f wake-ups/s under the pointer (%.0f s);"
                    " %.2f %%, %.1f/s while it is elsewhere\n",
                    target.m_Name.c_str(), share(target, 0), rate(target, 0), target.m_Seconds[0], share(target, 1),
                    rate(target, 1));
    }
    std::printf("pointer steps/s: %.1f, longest gap %.1f ms\n", k / elapsed, longest.count());
    return 0;
}
