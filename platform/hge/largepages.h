#pragma once
// Memory for large pixel buffers (frames, pictures, kept samples), asked for
// on the system's large pages where it offers them on request (transparent
// huge pages, "madvise" mode): the first touch of a fresh buffer of several
// megabytes then costs a few page faults instead of thousands, which is most
// of what drawing a fresh frame at a new size costs. Small buffers come from
// the ordinary heap.

#include <cstddef>
#include <vector>

namespace hgecore {

// Raw memory of at least bytes; large requests are aligned to and rounded up
// to whole large pages. Freed by FreeLargePages.
void* AllocateLargePages(size_t bytes);
void FreeLargePages(void* memory);

template <typename T>
struct CLargePageAllocator {
    using value_type = T;

    CLargePageAllocator() = default;
    template <typename U>
    CLargePageAllocator(const CLargePageAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count) { return static_cast<T*>(AllocateLargePages(count * sizeof(T))); }
    void deallocate(T* memory, size_t) noexcept { FreeLargePages(memory); }

    template <typename U>
    bool operator==(const CLargePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using LargePageVector = std::vector<T, CLargePageAllocator<T>>;

} // namespace hgecore
