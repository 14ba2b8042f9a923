#include "server/heap_trim.h"

#include <malloc.h>

#include "server/event_loop.h"

namespace {

struct TrimState {
    size_t freed = 0;   // since the last trim
    size_t looked = 0;  // freed at the last look that did not trim
    bool waiting = false;
};

// Whether the heap's free pages are worth handing back now.
bool TrimWorthIt(const TrimState& state)
{
    if (state.freed >= FREED_BEFORE_TRIM)
        return true;
    const struct mallinfo2 heap = mallinfo2();
    return heap.fordblks >= HEAP_FREE_BEFORE_TRIM && heap.fordblks > heap.uordblks;
}

TrimState& State()
{
    thread_local TrimState state;
    return state;
}

// Looks at the heap TRIM_DELAY_MS from now unless more than freedBefore was
// counted by then; else waits as long again.
void TrimWhenQuiet(CEventLoop& loop, size_t freedBefore)
{
    loop.AddTimer(TRIM_DELAY_MS, [&loop, freedBefore] {
        TrimState& state = State();
        if (state.freed != freedBefore)
            return TrimWhenQuiet(loop, state.freed);
        state.waiting = false;
        if (!TrimWorthIt(state)) {
            state.looked = state.freed;
            return;
        }
        state.freed = 0;
        state.looked = 0;
        malloc_trim(0);
    });
}

}  // namespace

void KeepFreedMemoryUntilTrim()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

void CountFreedBuffer(size_t bytes)
{
    State().freed += bytes;
}

void TrimHeapWhenDue(CEventLoop& loop)
{
    TrimState& state = State();
    if (state.waiting || state.freed - state.looked < FREED_BEFORE_LOOK)
        return;
    state.waiting = true;
    TrimWhenQuiet(loop, state.freed);
}
