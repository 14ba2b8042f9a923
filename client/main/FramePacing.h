#pragma once
// When the frame pump posts its next frame message: once the window says
// the frame is due, with one wake-up a frame where the frames take about
// the same time.
//
// After a post the window takes the message, runs its frame and says when
// the next one is due (the frame's end plus the frame period). The pump does
// not wait for that word, which would cost a second wake-up a frame: it
// sleeps one period plus a guess of the time the window will take, and then,
// if the due time it finds is still ahead, until then. A guess that is late
// delays the frame by as much. Where the recent frames took about the same
// time (within a millisecond: a clock's bar), the guess is the longest of
// them, so the pump looks once a frame and is late by no more than their
// spread. Where they differ more (cards flying), it is the shortest: the
// pump looks early and sleeps again until the frame is due, two wake-ups
// that leave the frame on time.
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
