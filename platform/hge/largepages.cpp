#include "platform/hge/largepages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace hgecore {

namespace {

constexpr size_t LargePage = size_t(2) << 20;
// From here on a buffer is worth whole large pages.
constexpr size_t LargeRequest = LargePage / 2;

size_t Rounded(size_t bytes)
{
    return (bytes + LargePage - 1) / LargePage * LargePage;
}

} // namespace

void* AllocateLargePages(size_t bytes)
{
    if (bytes < LargeRequest) {
        void* memory = std::malloc(bytes ? bytes : 1);
        if (!memory)
            throw std::bad_alloc();
        return memory;
    }
    const size_t size = Rounded(bytes);
    void* memory = std::aligned_alloc(LargePage, size);
    if (!memory)
        throw std::bad_alloc();
    // Only advice: without large pages the buffer is ordinary memory.
    madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void FreeLargePages(void* memory)
{
    std::free(memory);
}

} // namespace hgecore
