// Moves the X server's pointer as a hand on a mouse would, for
// idle_bench.sh: round and round an ellipse inside a rectangle of the
// screen, one step every 10 ms, for a number of seconds. Core protocol only
// (WarpPointer), so it needs no extension. At the end it prints how many
// steps it made a second and its longest gap between two steps, so that a
// run whose mover fell behind (a busy processor) shows.
//
//   idle_pointer_mover X Y WIDTH HEIGHT SECONDS

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT SECONDS\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const double seconds = std::atof(argv[5]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto step = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    auto last = start;
    std::chrono::duration<double, std::milli> longest{0};
    int k = 0;
    for (; std::chrono::steady_clock::now() < end; ++k) {
        // Once round every four seconds.
        const double angle = k * 2 * 3.14159265358979 / 400;
        const int px = x + int(width * (0.5 + 0.45 * std::cos(angle)));
        const int py = y + int(height * (0.5 + 0.45 * std::sin(angle)));
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, int16_t(px), int16_t(py));
        xcb_flush(connection);
        const auto now = std::chrono::steady_clock::now();
        if (k > 0)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last));
        last = now;
        next += step;
        std::this_thread::sleep_until(next);
    }
    xcb_disconnect(connection);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("pointer steps/s: %.1f, longest gap %.1f ms\n", k / elapsed, longest.count());
    return 0;
}
