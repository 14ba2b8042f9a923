#pragma once
// When the frame pump posts its next frame message: once the window says
// the frame is due, with one wake-up a frame where the frames take about
// the same time.
//
// After a post the window takes the message, runs its frame and says when
// the next one is due (the frame's end plus the frame period). The pump does
// not wait for that word, which would cost a second wake-up a frame: it
// sleeps one period plus a guess of the time the window will take, and then,
// if the due time it finds is still ahead, until then. The guess is the
// least such time of the recent frames plus a millisecond (the window's
// ticks are whole milliseconds): frames that take different times (cards
// flying) then find the pump early after a slow frame, never late by the
// slow frame's time.
//
// Owned by the pump thread; no locking.

#include <array>
#include <chrono>
#include <cstddef>

class CFramePacing {
public:
    using Clock = std::chrono::steady_clock;

    explicit CFramePacing(Clock::duration period) : m_Period(period) {}

    // A frame message went out at now: when to look again for the due time.
    Clock::time_point Posted(Clock::time_point now);
    // The window said the next frame is due at due: the time to post (due
    // itself). What the window took beyond the period is kept for the guess.
    Clock::time_point Due(Clock::time_point due);

private:
    static constexpr std::size_t Kept = 8;

    const Clock::duration m_Period;
    Clock::time_point m_Posted{};
    // The window's time beyond the period after the last posts, a ring;
    // zero until that many frames have been drawn.
    std::array<Clock::duration, Kept> m_Taken{};
    std::size_t m_Next = 0;
};
