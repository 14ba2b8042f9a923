/*
 * Keeps one atomic hook pointer; FaultPoint calls it when set, from any thread.
 */
#include "server/fault_points.h"

#include <atomic>

namespace {

std::atomic<FaultHook> g_Hook{nullptr};

}  // namespace

void SetFaultHook(FaultHook hook)
{
    g_Hook.store(hook);
}

void FaultPoint(const char* point)
{
    if (FaultHook hook = g_Hook.load())
        hook(point);
}
