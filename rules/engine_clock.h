#pragma once
// The rules engine's time source: milliseconds of a monotonic clock as a
// 64-bit count, so engine time never wraps. Tests drive their own clock.

#include <cstdint>

class IEngineClock {
public:
    virtual ~IEngineClock() = default;
    virtual uint64_t GetMilliseconds() = 0;
};

// Milliseconds of the monotonic system clock.
class CSystemEngineClock : public IEngineClock {
public:
    uint64_t GetMilliseconds() override;
};
