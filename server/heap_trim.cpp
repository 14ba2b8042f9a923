#include "server/heap_trim.h"

#include <malloc.h>

#include "server/event_loop.h"

namespace {

struct TrimState {
    size_t freed = 0;   // since the last trim
    bool waiting = false;
};

TrimState& State()
{
    thread_local TrimState state;
    return state;
}

// Trims TRIM_DELAY_MS from now unless more than freedBefore was counted by
// then; else looks again after as long.
void TrimWhenQuiet(CEventLoop& loop, size_t freedBefore)
{
    loop.AddTimer(TRIM_DELAY_MS, [&loop, freedBefore] {
        TrimState& state = State();
        if (state.freed != freedBefore)
            return TrimWhenQuiet(loop, state.freed);
        state.freed = 0;
        state.waiting = false;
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
    if (state.waiting || state.freed < FREED_BEFORE_TRIM)
        return;
    state.waiting = true;
    TrimWhenQuiet(loop, state.freed);
}
