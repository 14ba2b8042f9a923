/*
 * Table-driven checks of the number helpers (grouped formatting, local time text, integer checks
 * and parsing, powers, hex digits, colour text) and of the IPv4 helpers. Each table names the edge
 * cases where the helpers disagree or clamp.
 */
#include "util/ipv4.h"
#include "util/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <regex>

namespace {

TEST(Numbers, FormatGroupedInt64)
{
    struct Case {
        int64_t value;
        const char* text;
    };
    // INT64_MIN is included because its magnitude does not fit in int64_t, so the grouping must
    // not start by negating the value.
    const Case cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {-1000, "-1,000"}, {1234567, "1,234,567"},
        {-999999, "-999,999"}, {INT64_MIN, "-9,223,372,036,854,775,808"}, {INT64_MAX, "9,223,372,036,854,775,807"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGroupedInt64(c.value), c.text) << c.value;
}

TEST(Numbers, FormatTimeIsLocalTimeAndZeroMeansNow)
{
    std::time_t when = 1700000000;
    // The expected text is built with localtime_r and the same format, so the check holds in any
    // time zone the test runs in.
    std::tm local{};
    localtime_r(&when, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(FormatTime(when), expected);

    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    std::string now = FormatTime(0);
    EXPECT_TRUE(std::regex_match(now, shape)) << now;
    // Both 0 and -5 give the current time rather than the epoch, so a value of zero or below means
    // "now".
    EXPECT_NE(now.substr(0, 4), "1970");
    EXPECT_NE(FormatTime(-5).substr(0, 4), "1970");
}

TEST(Numbers, IntegerTextChecks)
{
    struct Case {
        const char* text;
        bool integer;
        bool digits;
    };
    // IsIntegerText takes an optional minus (never a plus), no spaces, no leading zero and only
    // values within int32 range: "2147483648" fails while "-2147483648" passes. IsAllDigits wants
    // at least one digit and nothing else, with no range check.
    const Case cases[] = {
        {"-7", true, false}, {"7", true, true}, {"+7", false, false}, {" 7", false, false}, {"07", false, true},
        {"", false, false}, {"2147483647", true, true}, {"2147483648", false, true}, {"-2147483648", true, false},
        {"12a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
        EXPECT_EQ(IsAllDigits(c.text), c.digits) << c.text;
    }
    // ParseLeadingInt32 skips leading spaces, reads a sign and digits, and stops at the first
    // other character. It gives 0 when there are no digits and clamps values that overflow, as
    // does the 64-bit form.
    EXPECT_EQ(ParseLeadingInt32("  -12abc"), -12);
    EXPECT_EQ(ParseLeadingInt32("x"), 0);
    EXPECT_EQ(ParseLeadingInt32("99999999999"), INT32_MAX);
    EXPECT_EQ(ParseLeadingInt64("-99999999999999999999"), INT64_MIN);
}

TEST(Numbers, PowersHexDigitsAndColours)
{
    EXPECT_EQ(IntPower(2, 10), 1024);
    // A negative exponent yields 1 rather than a fraction.
    EXPECT_EQ(IntPower(5, -1), 1);
    EXPECT_EQ(IntPower(7, 0), 1);
    EXPECT_EQ(IntPower(-3, 3), -27);

    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // Characters that are not hex digits count as 0 instead of failing.
    EXPECT_EQ(HexDigitValue('g'), 0);

    struct Case {
        const char* text;
        uint32_t colour;
    };
    // Colours pack red into the low byte: "#123456" gives red 0x12, green 0x34 and blue 0x56, so
    // 0x563412. Up to three digits, each digit stands for one doubled channel, so "#F80" gives
    // 0x0088FF. With four digits the pairs are read and the missing blue is 0. A bad digit gives 0
    // for the whole colour.
    const Case cases[] = {
        {"#FFFFFF", 0xFFFFFF}, {"00FF00", 0x00FF00}, {"#0F", 0x00FF00}, {"#F80", 0x0088FF}, {"", 0},
        {"#", 0}, {"#123456", 0x563412}, {"#1234", 0x003412}, {"#zz0000", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColorText(c.text), c.colour) << c.text;
}

TEST(Ipv4, HostAndAddressChecks)
{
    struct Case {
        const char* text;
        bool numericHost;
        bool ipv4;
        uint32_t value;
    };
    const Case cases[] = {
        {"1.2.3.4", true, true, 0x01020304},
        {"192.168.0.1", true, true, 0xC0A80001},
        {"256.1.1.1", false, false, 0},
        {"a.b.c.d", false, false, 0},
        {"1.2.3", false, false, 0},
        {"1.2.3.4.5", false, false, 0},
        {"1234.1.1.1", false, false, 0},
        {"010.1.1.1", false, true, 0x0A010101},
        {"1..2.3.4", true, false, 0},
        {"0.0.0.0", true, true, 0},
        {"1.2.3.", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumericHost(c.text), c.numericHost) << c.text;
        EXPECT_EQ(IsIPv4(c.text), c.ipv4) << c.text;
        EXPECT_EQ(ParseIPv4(c.text), c.value) << c.text;
    }
    EXPECT_EQ(FormatIPv4(ParseIPv4("192.168.0.1")), "192.168.0.1");
    // 0xFFFFFFFF checks that each octet is formatted as unsigned, giving 255 rather than -1.
    EXPECT_EQ(FormatIPv4(0xFFFFFFFF), "255.255.255.255");
    EXPECT_TRUE(IsIPv4W(L"10.0.0.1"));
    // Each character counts by its low byte: U+0131 narrows to '1'.
    EXPECT_TRUE(IsIPv4W(L"\u0131.0.0.1"));
    EXPECT_FALSE(IsIPv4W(L"1.0.0"));
}

}  // namespace
