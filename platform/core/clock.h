#pragma once
// The clock interface for code that reads the time: the rules engine, the
// connection's keep-alive, the turn countdown. Production code uses the
// system clock; tests drive a manual one.
//
// Thread affinity: the system clock may be read from any thread; a manual
// clock belongs to the test that drives it.

#include "platform/core/win32.h"

#include <chrono>
#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds, 32-bit and wrapping at 2^32 (compare ticks only by
    // unsigned difference).
    virtual DWORD GetTickCount() = 0;
    // Seconds since 1970-01-01 UTC, as the C library's time().
    virtual int64_t Now() = 0;
};

// Ticks count the milliseconds since construction, starting at firstTick
// (a value near 2^32 shows the wrap at once); Now is the calendar time.
class CSystemClock final : public IClock {
public:
    explicit CSystemClock(DWORD firstTick = 0);
    DWORD GetTickCount() override;
    int64_t Now() override;

private:
    const std::chrono::steady_clock::time_point m_Start;
    const DWORD m_FirstTick;
};

// Stands still until the test moves it.
class CManualClock final : public IClock {
public:
    CManualClock(DWORD tick = 0, int64_t now = 0);
    DWORD GetTickCount() override;
    int64_t Now() override;

    void SetTickCount(DWORD tick);
    void SetNow(int64_t now);
    // Moves both readings: the tick count by milliseconds (wrapping), the
    // calendar time by every whole second those milliseconds complete.
    void Advance(DWORD milliseconds);

private:
    DWORD m_Tick;
    int64_t m_Now;
    DWORD m_MillisecondsIntoSecond = 0;
};

// The process's system clock, started before main; GetTickCount reads it.
IClock& SystemClock();
