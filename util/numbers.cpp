/*
 * Turns numbers and times into text, and reads integers, hex digits and colours from text. Both
 * leading-integer parsers share one template that skips blanks, reads a sign and saturates.
 * IsIntegerText checks text by parsing it and printing it again. FormatTime alone depends on the
 * clock and the local time zone.
 */
#include "util/numbers.h"

#include "util/format.h"

#include <cctype>
#include <ctime>
#include <limits>

namespace {

template <typename Integer>
Integer ParseLeading(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulate the magnitude as unsigned and saturate like strtol does.
    using Unsigned = std::make_unsigned_t<Integer>;
    // A negative value may reach one past max, because the magnitude of min is max + 1: for
    // int32_t that is 2147483648 when negative and 2147483647 otherwise.
    const Unsigned limit = negative ? Unsigned(std::numeric_limits<Integer>::max()) + 1
                                    : Unsigned(std::numeric_limits<Integer>::max());
    Unsigned magnitude = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        Unsigned digit = text[i] - '0';
        // Rejects a digit when magnitude * 10 + digit would pass limit, yet keeps scanning to the
        // first non-digit. For int32_t, "-2147483649" saturates at 2147483648, and the negation
        // below turns that into the minimum.
        if (saturated || magnitude > (limit - digit) / 10) {
            saturated = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (saturated)
        magnitude = limit;
    return negative ? static_cast<Integer>(Unsigned(0) - magnitude) : static_cast<Integer>(magnitude);
}

}  // namespace

std::string FormatTime(int64_t secondsSince1970)
{
    std::time_t when = secondsSince1970 > 0 ? static_cast<std::time_t>(secondsSince1970) : std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return std::string();
    return FormatString("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour, local.tm_min, local.tm_sec);
}

std::string FormatGroupedInt64(int64_t value)
{
    // The magnitude as unsigned, so the most negative value has one too.
    uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string result;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose remaining count, itself included, is a multiple of
        // three: for "1234567" that is before indexes 1 and 4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += ',';
        result += digits[i];
    }
    return value < 0 ? "-" + result : result;
}

int32_t ParseLeadingInt32(const std::string& text) { return ParseLeading<int32_t>(text); }
int64_t ParseLeadingInt64(const std::string& text) { return ParseLeading<int64_t>(text); }

bool IsIntegerText(const std::string& text)
{
    // The round trip makes leading zeros, a '+', blanks, trailing text, out-of-range values and
    // "-0" all fail.
    return FormatString("%d", ParseLeadingInt32(text)) == text;
}

bool IsAllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int IntPower(int base, int exponent)
{
    // Unsigned arithmetic wraps like the 32-bit multiply it stands for.
    uint32_t result = 1;
    uint32_t factor = static_cast<uint32_t>(base);
    // Square-and-multiply over the exponent's bits. For 3 to the power 5 (binary 101), result is
    // multiplied by 3 and later by 81, giving 243.
    for (; exponent > 0; exponent >>= 1) {
        if (exponent & 1)
            result *= factor;
        factor *= factor;
    }
    return static_cast<int>(result);
}

int HexDigitValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return 0;
}

uint32_t ParseColorText(const std::string& text)
{
    std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    auto digit = [&digits](size_t index) { return index < digits.size() ? HexDigitValue(digits[index]) : 0; };
    uint32_t red, green, blue;
    // Three digits or fewer are the short form, each doubled by multiplying by 17: "#F80" gives
    // red 255, green 136, blue 0. Absent digits count as 0.
    if (digits.size() < 4) {
        red = digit(0) * 17;
        green = digit(1) * 17;
        blue = digit(2) * 17;
    } else {
        red = digit(0) * 16 + digit(1);
        green = digit(2) * 16 + digit(3);
        blue = digit(4) * 16 + digit(5);
    }
    return red | green << 8 | blue << 16;
}
