// Leaks on purpose, from the main thread and from a second one, so that the
// sanitizer build can check that its runtime options (scripts/sanitize-build.sh)
// still let the leak checker report a leak: the test that runs this program
// passes only when the report is printed.
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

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

int main()
{
    LeakBlock(4096);
    std::thread worker([] { LeakBlock(8192); });
    worker.join();
    std::puts("leak probe: two blocks dropped");
    return 0;
}
