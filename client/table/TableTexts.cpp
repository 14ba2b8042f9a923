/*
 * Turns table state and server JSON into the strings and numbers the text layer draws. Remaining
 * time and hand counts become the card-counter line, measured frame times become a shown rate, and
 * win, lose and draw tallies become rates in tenths of a percent and their text. Seat placeholders
 * take card counts from the client data's hands. CDrawnFrameRate holds the only state here, a
 * period start and a frame count that FrameDrawn updates on each drawn frame. JsonColour and
 * JsonInt give nullopt or a fallback for a missing or non-integer member.
 */
#include "client/table/TableTexts.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "qnp/json_helpers.h"
#include "rules/card_codes.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tabletexts {

namespace {

constexpr int64_t SecondsPerDay = 86400;
constexpr int64_t SecondsPerHour = 3600;
constexpr int64_t SecondsPerMinute = 60;
// Thresholds of three days, three hours and three minutes; below each one the next finer unit is
// used.
constexpr int64_t DaysFrom = 259200;
constexpr int64_t HoursFrom = 10800;
constexpr int64_t MinutesFrom = 180;
constexpr int ShownAsSixtyFrom = 55;
constexpr int ShownAsSixtyTo = 65;
constexpr int SixtyFramesPerSecond = 60;
constexpr double MillisecondsPerSecond = 1000;
constexpr int Seats = 4;
constexpr const wchar_t* PlaceholderOpen = L"{PC";

}  // namespace

std::wstring CardCounterText(int64_t seconds, int64_t hands)
{
    // (seconds - 1) / unit + 1 rounds a positive time up to whole units: 10800 s gives 2 + 1 = 3
    // hours, 10801 s gives 3 + 1 = 4, and 180 s gives 3 minutes.
    if (seconds >= DaysFrom)
        return FormatStringW(L"记牌: 剩余%I64d天 ", (seconds - 1) / SecondsPerDay + 1);
    if (seconds >= HoursFrom)
        return FormatStringW(L"记牌: 剩余%I64d小时 ", (seconds - 1) / SecondsPerHour + 1);
    if (seconds >= MinutesFrom)
        return FormatStringW(L"记牌: 最后%I64d分钟 ", (seconds - 1) / SecondsPerMinute + 1);
    if (seconds > 0)
        return FormatStringW(L"记牌: 最后%I64d秒 ", seconds);
    return FormatStringW(L"记牌: %s%I64d局 ", hands > 1 ? L"剩余" : L"最后", hands);
}

int ShownFramesPerSecond(double averageSeconds)
{
    // The comparison is negated so that NaN returns 0, like 0 and negative averages.
    if (!(averageSeconds > 0))
        return 0;
    // Adding 0.5 before truncating rounds to nearest: an average of 0.0167 s gives 59.88 + 0.5,
    // truncated to 60. A tiny average gives a rate beyond int's range, which is clamped before the
    // cast.
    const double rate = std::trunc(1.0 / averageSeconds + 0.5);
    const int fps = rate >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(rate);
    return fps >= ShownAsSixtyFrom && fps <= ShownAsSixtyTo ? SixtyFramesPerSecond : fps;
}

void CDrawnFrameRate::FrameDrawn(uint32_t now)
{
    // The first frame only opens a period, and frames are counted from the next one on, so a
    // period of N frame intervals is divided by N.
    if (!m_PeriodStart) {
        m_PeriodStart = now;
        return;
    }
    ++m_FramesSince;
    // Unsigned subtraction keeps the length correct across a wrap of the tick count.
    const uint32_t length = now - *m_PeriodStart;
    if (length < m_PeriodMs)
        return;
    // For a 1000 ms period closed by its 60th counted frame at length 1000, the average is 1000 /
    // 1000 / 60 = 0.0167 s. The closing frame also opens the next period.
    m_AverageFrameTime = length / MillisecondsPerSecond / m_FramesSince;
    m_PeriodStart = now;
    m_FramesSince = 0;
}

std::wstring RateText(int64_t tenths)
{
    std::wstring digits = FormatStringW(L"%I64d", tenths);
    // The sign is stripped so that padding and the point act on digits only: -5 becomes "05", then
    // "0.5", and is shown as " (-0.5%)".
    const bool negative = !digits.empty() && digits.front() == L'-';
    if (negative)
        digits.erase(0, 1);
    // A single digit is padded to two so there is always a digit before the point: 7 gives "0.7",
    // and 0 gives "0.0".
    if (digits.size() < 2)
        digits.insert(0, L"0");
    digits.insert(digits.size() - 1, L".");
    return L" (" + std::wstring(negative ? L"-" : L"") + digits + L"%)";
}

int64_t WinRate(int64_t win, int64_t lose, int64_t draw)
{
    const int64_t games = win + lose + draw;
    // Each pair of draws counts as one win through integer division: 3 wins, 1 loss and 1 draw
    // give (3000 + 0) / 5 = 600, which is 60.0%.
    return games == 0 ? 0 : (win * 1000 + (draw / 2) * 1000) / games;
}

int64_t EscapeRate(int64_t escape, int64_t win, int64_t lose, int64_t draw)
{
    const int64_t games = win + lose + draw;
    return games == 0 ? 0 : escape * 1000 / games;
}

std::wstring ExpandSeatPlaceholders(const std::wstring& text, const CClientData& data, const CPlayerList& players)
{
    // With game state 0, the placeholders of all four seats are removed, whatever the rest of the
    // text holds.
    if (data.m_GameState == 0) {
        std::wstring idle = text;
        for (int seat = 0; seat < Seats; ++seat)
            idle = ReplaceAllW(idle, FormatStringW(L"{PC%d}", seat), L"");
        return idle;
    }
    // Only the first "{PC" decides the number. Every placeholder with that number is then
    // replaced, and the others stay.
    const size_t open = text.find(PlaceholderOpen);
    if (open == std::wstring::npos)
        return text;
    const size_t numberStart = open + std::char_traits<wchar_t>::length(PlaceholderOpen);
    const size_t close = text.find(L'}', numberStart);
    // Without a closing brace, the number runs to the end of the text.
    const std::wstring number =
        text.substr(numberStart, close == std::wstring::npos ? std::wstring::npos : close - numberStart);
    const int seat = ParseLeadingInt32(WideToUtf8(number));
    // Only the four seats have hands: any other number is left as it is.
    if (seat < 0 || seat >= Seats)
        return text;
    // The server's seat number is mapped to a view seat, because m_Hands is indexed by view seat.
    const int view = players.SeatToView(seat);
    if (view < 0 || view >= Seats)
        return text;
    const CClientData::CardRow& hand = data.m_Hands[static_cast<size_t>(view)];
    const int count = CountCards(hand.data(), CClientData::SEAT_CARDS);
    // A hand with any face-down card, or with no cards, gets no count. "A{PC2}B" with 13 face-up
    // cards in seat 2's hand gives "A (13)B"; otherwise it gives "AB".
    const bool shown = !HasHiddenCard(hand.data(), CClientData::SEAT_CARDS) && count > 0;
    return ReplaceAllW(text, FormatStringW(L"{PC%d}", seat), shown ? FormatStringW(L" (%d)", count) : L"");
}

std::optional<uint32_t> JsonColour(const Json::Value& object, const char* key)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!qnp::JsonIsInteger(value))
        return std::nullopt;
    // The range is checked on the 64-bit value, so a negative or oversized colour reads as absent
    // instead of wrapping.
    const int64_t colour = value.asInt64();
    if (colour < 0 || colour > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    return static_cast<uint32_t>(colour);
}

std::wstring JsonText(const Json::Value& object, const char* key)
{
    return Utf8ToWide(qnp::JsonString(object, key));
}

int JsonInt(const Json::Value& object, const char* key, int fallback)
{
    const Json::Value& value = qnp::JsonMember(object, key);
    if (!qnp::JsonIsInteger(value))
        return fallback;
    // The value saturates instead of truncating: 5000000000 reads as 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value.asInt64(), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

std::wstring GetLevelTitle(const CPlayerList& players, int64_t level)
{
    // Levels outside int's range are rejected before the cast, so a level of 2^32 + 1 cannot alias
    // level 1.
    if (level < std::numeric_limits<int>::min() || level > std::numeric_limits<int>::max())
        return {};
    auto found = players.m_Levels.find(static_cast<int>(level));
    return found == players.m_Levels.end() ? std::wstring() : Utf8ToWide(found->second.title);
}

}  // namespace tabletexts
