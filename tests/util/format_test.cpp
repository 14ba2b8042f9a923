/*
 * Checks FormatString and FormatStringW against the Windows printf rules: %ld and %d are 32-bit,
 * %I64 and %ll take 64-bit values, and %S takes text of the other width than the format. Any error
 * empties the whole result instead of giving partial text. A '%' that no conversion letter follows
 * stays as text. The table tests build every result up front and report each failing case by its
 * name, so one failure does not hide the others.
 */
#include "util/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

TEST(Format, NarrowConversionsFollowTheWindowsRules)
{
    struct Case {
        const char* name;
        std::string result;
        std::string expected;
    };
    // Below INT32_MIN, so a conversion that cut the value to 32 bits would show a different
    // number.
    const int64_t big = INT64_C(-9000000000);
    // Worked cases: %ld of 0x100000001 keeps the low 32 bits, giving 1; %hd of 65535 is -1 as a
    // signed 16-bit value; %hhu of 257 is 257 mod 256, giving 1.
    const Case cases[] = {
        {"plain %d", FormatString("%d|%i", -7, 42), "-7|42"},
        {"%I64d and %I64u", FormatString("%I64d %I64u", big, UINT64_MAX), "-9000000000 18446744073709551615"},
        {"%lld and %llu", FormatString("%lld %llu", big, uint64_t{5}), "-9000000000 5"},
        {"%ld is 32-bit", FormatString("%ld", int64_t{0x100000001}), "1"},
        {"%d takes the low 32 bits", FormatString("%d", uint32_t{0xFFFFFFFF}), "-1"},
        {"%u of a negative int", FormatString("%u", -1), "4294967295"},
        {"%hd and %hhu", FormatString("%hd %hhu", 65535, 257), "-1 1"},
        {"hex, octal and flags", FormatString("%x %X %#x %o %08X", 255, 255, 255, 8, 0xBEEF), "ff FF 0xff 10 0000BEEF"},
        {"width, left align, sign", FormatString("[%5d][%-5d][%+d][% d]", 42, 42, 42, 42), "[   42][42   ][+42][ 42]"},
        {"star width and precision", FormatString("[%*d][%.*s]", 4, 7, 2, "abcdef"), "[   7][ab]"},
        {"negative star width aligns left", FormatString("[%*d]", -3, 1), "[1  ]"},
        {"floating", FormatString("%.2f %e %g", 3.14159, 1500.0, 0.5), "3.14 1.500000e+03 0.5"},
        {"%s narrow", FormatString("%s=%s", "k", std::string("v")), "k=v"},
        {"%S in a narrow format takes wide text", FormatString("%S|%ls", L"宽", std::wstring(L"ü")), "宽|ü"},
        {"%s with width and precision", FormatString("[%6.3s][%-4s]", "abcdef", "x"), "[   abc][x   ]"},
        {"null text", FormatString("%s", static_cast<const char*>(nullptr)), "(null)"},
        {"%c and %C", FormatString("%c%C", 'A', L'é'), "Aé"},
        {"percent", FormatString("100%%"), "100%"},
        {"text is copied, not interpreted", FormatString("%s", "%d%s%n"), "%d%s%n"},
        {"extra arguments are ignored", FormatString("x", 1, 2), "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(Format, WideFormatTakesWideTextForPercentS)
{
    // %s in a wide format takes wide text and %S takes narrow text, the reverse of the narrow
    // format.
    EXPECT_EQ(FormatStringW(L"%s %d %I64d", L"127.0.0.1", 8000, int64_t{0x12345678ABCD}), L"127.0.0.1 8000 20015998348237");
    EXPECT_EQ(FormatStringW(L"%S", "窄"), L"窄");
    EXPECT_EQ(FormatStringW(L"%hs|%ls|%ws", "a", L"b", L"c"), L"a|b|c");
    EXPECT_EQ(FormatStringW(L"注册错误，errcode = %d", 5), L"注册错误，errcode = 5");
    EXPECT_EQ(FormatStringW(L"%c%C", L'字', 'z'), L"字z");
    EXPECT_EQ(FormatStringW(L"[%-3s]", L"x"), L"[x  ]");
}

// A '%' that no conversion letter follows is text; the arguments still go to
// the conversions around it.
TEST(Format, PercentWithoutAConversionLetterIsWrittenAsItStands)
{
    EXPECT_EQ(FormatString("%s的%s至少1000%s，%s过程中有1%的损耗", "传输", "内力", "点", "传输"),
              "传输的内力至少1000点，传输过程中有1%的损耗");
    EXPECT_EQ(FormatStringW(L"%s的%s至少1000%s，%s过程中有1%的损耗", L"传输", L"内力", L"点", L"传输"),
              L"传输的内力至少1000点，传输过程中有1%的损耗");
    EXPECT_EQ(FormatString("50%, %d left", 3), "50%, 3 left");
    // The blank-flagged octal conversion gets the text "x" as its argument; that mismatch is an
    // error, so the whole result is empty.
    EXPECT_EQ(FormatString("1% of %s", "x"), "") << "\"% o\" is an octal conversion with a blank flag";
    EXPECT_EQ(FormatString("[%5的%d]", 7), "[%5的7]");
    EXPECT_EQ(FormatString("[%*的%d]", 7), "[%*的7]") << "the star takes no argument";
    EXPECT_EQ(FormatStringW(L"[%l!%s]", L"x"), L"[%l!x]");
}

// In a wide format the letter is the whole character: U+5165 '入' is not
// 'e' though its low byte is 0x65, and U+FF44 (a full-width d) is not 'D'.
TEST(Format, WideConversionLetterIsComparedAsTheWholeCharacter)
{
    EXPECT_EQ(FormatStringW(L"%入%d", 5), L"%入5");
    EXPECT_EQ(FormatStringW(L"%\uff44%d", 5), L"%\uff44" L"5");
    EXPECT_EQ(FormatStringW(L"%e", 1.5), L"1.500000e+00");
}

// An error gives no partial text; an empty result is likewise "", so callers cannot tell the two
// apart.
TEST(Format, ErrorsAndEmptyFormatsGiveEmptyText)
{
    struct Case {
        const char* name;
        std::string result;
    };
    const Case cases[] = {
        {"null format", FormatString(nullptr)},
        {"empty format", FormatString("")},
        {"too few arguments", FormatString("%d %d", 1)},
        {"text for %d", FormatString("%d", "7")},
        {"number for %s", FormatString("%s", 7)},
        {"number for %f", FormatString("%f", 7)},
        {"%n is refused", FormatString("%d%n", 1, 2)},
        {"unknown conversion", FormatString("%y", 1)},
        {"dangling percent", FormatString("abc%")},
        {"empty result", FormatString("%s", "")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, "") << c.name;
    EXPECT_EQ(FormatStringW(nullptr), L"");
    EXPECT_EQ(FormatStringW(L"%s", 1), L"");
}

TEST(Format, LongResultsAreComplete)
{
    std::string text(100000, 'q');
    // 100000 characters check that the output is complete, not cut short.
    EXPECT_EQ(FormatString("<%s>", text), "<" + text + ">");
}

TEST(Format, PointersPrintAllHexDigits)
{
    // %p prints 2 * sizeof(void*) upper-case hex digits, zero-padded: with 8-byte pointers that is
    // 14 zeros followed by AB.
    EXPECT_EQ(FormatString("%p", reinterpret_cast<const void*>(uintptr_t{0xAB})), std::string(2 * sizeof(void*) - 2, '0') + "AB");
}

}  // namespace
