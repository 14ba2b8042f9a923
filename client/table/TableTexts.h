#pragma once
// The window-free pieces of the table's text layer: the card-counter status
// line, the measured and the shown frame rate, the partner box's rate text,
// the {PCn} placeholders of the server's seat texts, and the typed reads of
// the server's text JSON (a member of the wrong type reads as absent,
// nothing throws: these run inside the render callback).

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

class CClientData;
class CPlayerList;

namespace tabletexts {

// The card-counter line for the time left in seconds and the hands left:
// days from 259200 s, hours from 10800 s, minutes from 180 s, seconds above
// 0, else the hands ("剩余" for more than one, "最后" for one).
std::wstring CardCounterText(int64_t seconds, int64_t hands);

// trunc(1 / average + 0.5) frames per second, shown as 60 from 55 to 65;
// 0 for an average of 0 or less.
int ShownFramesPerSecond(double averageSeconds);

// The time per drawn frame, measured on the wall clock: a period runs from
// one drawn frame to the first frame drawn at least periodMs later, and its
// length divided by the frames drawn after its start is the average. The
// engine's delta is no measure of this: its timer restarts when a change
// wakes the frames from rest, so a frame drawn just after one has a delta
// near 0 however long the table stood still.
class CDrawnFrameRate {
public:
    explicit CDrawnFrameRate(uint32_t periodMs) : m_PeriodMs(periodMs) {}

    // A frame is drawn at tick count now (milliseconds, may wrap).
    void FrameDrawn(uint32_t now);
    // Seconds per frame over the last whole period; 0 before the first.
    double AverageFrameTime() const { return m_AverageFrameTime; }

private:
    const uint32_t m_PeriodMs;
    std::optional<uint32_t> m_PeriodStart;  // none before the first frame
    int m_FramesSince = 0;
    double m_AverageFrameTime = 0;
};

// A rate in tenths of a percent as " (52.3%)"; 7 gives " (0.7%)".
std::wstring RateText(int64_t tenths);
// Win and escape rates in tenths of a percent: (win + draw / 2) * 1000 /
// games and escape * 1000 / games with games = win + lose + draw, integer
// divisions; 0 without games.
int64_t WinRate(int64_t win, int64_t lose, int64_t draw);
int64_t EscapeRate(int64_t escape, int64_t win, int64_t lose, int64_t draw);

// The seat text with its first "{PCn}" expanded: idle (game state 0) every
// {PC0}..{PC3} is removed; otherwise, for n in 0..3, every "{PCn}" becomes
// " (c)" when seat n's hand (in view seats) holds c > 0 cards and no face-down
// card, and is removed otherwise. Placeholders of other numbers stay.
std::wstring ExpandSeatPlaceholders(const std::wstring& text, const CClientData& data, const CPlayerList& players);

// The level's title converted from UTF-8; empty when the level table has no
// such level.
std::wstring GetLevelTitle(const CPlayerList& players, int64_t level);

// A colour member: an integer 0..0xFFFFFFFF; anything else is absent.
std::optional<uint32_t> JsonColour(const Json::Value& object, const char* key);
// A text member converted from UTF-8; empty when absent or not a string.
std::wstring JsonText(const Json::Value& object, const char* key);
// An integer member cut to 32 bits with saturation; fallback when absent.
int JsonInt(const Json::Value& object, const char* key, int fallback = 0);

}  // namespace tabletexts
