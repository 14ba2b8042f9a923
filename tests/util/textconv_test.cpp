/*
 * Tests conversion between wide text and UTF-8 or GBK ("Ansi"). It covers round trips including a
 * four-byte character, replacement of invalid input, stopping at an embedded zero, and CutUtf8's
 * byte limit that never splits a character.
 */
#include "util/textconv.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConversion, Utf8RoundTripsEveryPlane)
{
    // The four-byte character is a single wchar_t here, so the round trip checks direct code
    // points with no surrogate pairs.
    const std::wstring text = L"aé中\U0001F600";
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(WideToUtf8(text), utf8);
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring text;
    };
    // A truncated sequence gives one U+FFFD, while overlong forms, encoded surrogates and values
    // beyond U+10FFFF give one U+FFFD per byte.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", L"a\uFFFDz"},
        {"truncated sequence at the end", "a\xE4\xB8", L"a\uFFFD"},
        {"truncated sequence before ASCII", "\xE4\xB8z", L"\uFFFDz"},
        {"overlong form", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"byte 0xFF", "\xFF", L"\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToWide(c.bytes), c.text) << c.name;
}

TEST(TextConversion, AnsiIsGbk)
{
    const std::string gbk = "\xD6\xD0\xCE\xC4 ok";  // 中文 ok
    EXPECT_EQ(AnsiToWide(gbk), L"中文 ok");
    EXPECT_EQ(WideToAnsi(L"中文 ok"), gbk);
    // Characters GBK lacks become '?'; undecodable bytes become U+FFFD.
    EXPECT_EQ(WideToAnsi(L"a\U0001F600b\u00A0"), "a?b?");
    EXPECT_EQ(AnsiToWide("a\xFF"), L"a\uFFFD");
    // A GBK lead byte with no byte after it becomes U+FFFD.
    EXPECT_EQ(AnsiToWide("a\xD6"), L"a\uFFFD");
}

TEST(TextConversion, ConversionsStopAtTheFirstZero)
{
    const std::wstring wide(L"ab\0cd", 5);
    const std::string narrow("ab\0cd", 5);
    // Each direction stops at the first zero, so "ab\0cd" yields only "ab".
    EXPECT_EQ(WideToUtf8(wide), "ab");
    EXPECT_EQ(WideToAnsi(wide), "ab");
    EXPECT_EQ(Utf8ToWide(narrow), L"ab");
    EXPECT_EQ(AnsiToWide(narrow), L"ab");
}

TEST(TextConversion, NonCharactersBecomeReplacements)
{
    const std::wstring surrogate(1, static_cast<wchar_t>(0xD800));
    // A lone surrogate becomes U+FFFD (EF BF BD) in UTF-8 and '?' in GBK.
    EXPECT_EQ(WideToUtf8(surrogate), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToAnsi(surrogate), "?");
}

}  // namespace

TEST(TextConversion, CutUtf8NeverEndsInsideACharacter)
{
    const std::string text = "ab\xE4\xB8\xAD";  // "ab中": a three-byte character from byte 2
    EXPECT_EQ(CutUtf8(text, 10), text);
    EXPECT_EQ(CutUtf8(text, 5), text);
    // A limit of 3 or 4 bytes would cut into the three-byte character starting at byte 2, so the
    // cut falls back to byte 2.
    EXPECT_EQ(CutUtf8(text, 4), "ab");
    EXPECT_EQ(CutUtf8(text, 3), "ab");
    EXPECT_EQ(CutUtf8(text, 2), "ab");
    EXPECT_EQ(CutUtf8(text, 0), "");
}
