// Leaks on purpose, from the main thread and from a second one, so that the
// sanitizer build can check that the leak checker still reports a leak under
// the runtime options the test command runs everything with
// (scripts/sanitize-build.sh). Many threads that live on while the checker
// runs at exit each hold a block of dynamic TLS, of the library named by the
// argument: with the runtime's __tls_get_addr interceptor on, a block that
// happens to start 16 bytes into a page (one of the heap's 64-byte chunks in
// 64 does) is taken for an old C library's and the checker dies reading
// outside it, before its report. The test passes only when the report is
// printed and names just the two blocks dropped here.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int TlsThreads = 256;

// Written by the threads so that the compiler keeps the allocations.
volatile char* g_LastBlock = nullptr;

void LeakBlock(size_t size)
{
    char* block = new char[size];
    std::memset(block, 1, size);
    g_LastBlock = block;
    g_LastBlock = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TLS-LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "leak probe: %s\n", dlerror());
        return 2;
    }
    using TouchFunction = char* (*)();
    const auto touch = reinterpret_cast<TouchFunction>(dlsym(library, "TouchTlsBlock"));
    if (!touch) {
        std::fprintf(stderr, "leak probe: %s\n", dlerror());
        return 2;
    }

    // Threads that touch their TLS block and sleep, still there at exit.
    static std::atomic<int> touched{0};
    for (int i = 0; i < TlsThreads; ++i) {
        std::thread([touch] {
            touch();
            ++touched;
            for (;;)
                pause();
        }).detach();
    }
    while (touched < TlsThreads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    LeakBlock(4096);
    std::thread worker([] { LeakBlock(8192); });
    worker.join();
    std::printf("leak probe: %d threads hold dynamic TLS; two blocks dropped\n", TlsThreads);
    std::fflush(stdout);
    return 0;
}
