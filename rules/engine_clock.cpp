#include "rules/engine_clock.h"

#include <chrono>

// The steady clock never steps back; its offset is cut to whole milliseconds.
uint64_t CSystemEngineClock::GetMilliseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
