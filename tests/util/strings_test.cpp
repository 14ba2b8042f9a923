/*
 * Table-driven tests of the narrow and wide string helpers: splitting, taking text between
 * markers, replacing, trimming and counting. Each case names the edge it pins down.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(Strings, SplitStringAndSplitText)
{
    struct Case {
        const char* name;
        std::string text;
        std::string separator;
        Pieces all;        // SplitString, and SplitText keeping empty pieces
        Pieces nonEmpty;   // SplitText dropping them
    };
    // Empty text gives no pieces at all rather than one empty piece, and an empty separator gives
    // the whole text as one piece.
    const Case cases[] = {
        {"empty text gives no pieces", "", ",", {}, {}},
        {"empty separator gives the whole text", "abc", "", {"abc"}, {"abc"}},
        {"empty pieces inside and at the end", "a,,b,", ",", {"a", "", "b", ""}, {"a", "b"}},
        {"leading separator", ",a", ",", {"", "a"}, {"a"}},
        {"separator longer than one character", "a::b::c", "::", {"a", "b", "c"}, {"a", "b", "c"}},
        {"no separator in the text", "abc", ";", {"abc"}, {"abc"}},
    };
    for (const Case& c : cases) {
        // The output starts with a stale entry, and SplitText reuses the vector from the previous
        // call. Each call must therefore clear its output before filling it.
        Pieces pieces{"stale"};
        SplitString(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, c.all) << c.name;
        SplitText(c.text, c.separator, pieces, true);
        EXPECT_EQ(pieces, c.all) << c.name;
        SplitText(c.text, c.separator, pieces, false);
        EXPECT_EQ(pieces, c.nonEmpty) << c.name;
    }
    std::vector<std::wstring> wide;
    SplitStringW(L"甲,,乙", L",", wide);
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"甲", L"", L"乙"}));
    RemoveEmptyStringsW(wide);
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"甲", L"乙"}));
}

TEST(Strings, GetTextBetweenAndExtractAllBetween)
{
    struct Case {
        const char* name;
        std::string text, begin, end;
        std::string between;
        Pieces all;
    };
    // GetTextBetween takes the first pair only. An empty begin marker means the start of the text
    // and an empty end marker means its end, and a missing marker gives an empty string.
    // ExtractAllBetween collects every pair, empty ones included, and nothing when a marker is
    // missing.
    const Case cases[] = {
        {"both markers", "(x=5)", "(x=", ")", "5", {"5"}},
        {"end marker missing", "(x=5", "(x=", ")", "", {}},
        {"begin marker missing", "x=5)", "(", ")", "", {}},
        {"both markers empty", "abc", "", "", "abc", {"abc"}},
        {"begin empty: before the end marker", "ab]cd]", "", "]", "ab", {"ab"}},
        {"end empty: behind the begin marker", "ab[cd[e", "[", "", "cd[e", {"cd[e"}},
        {"several pairs", "<a><bb><>x", "<", ">", "a", {"a", "bb", ""}},
        {"empty text", "", "<", ">", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetTextBetween(c.text, c.begin, c.end), c.between) << c.name;
        Pieces pieces{"stale"};
        ExtractAllBetween(c.text, c.begin, c.end, pieces);
        EXPECT_EQ(pieces, c.all) << c.name;
    }
    EXPECT_EQ(GetTextBetweenW(L"<!--v= 12 -->", L"<!--v=", L"-->"), L" 12 ");
}

TEST(Strings, ReplaceDoesNotRescanTheReplacement)
{
    std::string text = "aaa";
    // The scan resumes after each inserted text, so replacing "a" by "aa" ends, with each of the
    // three a's doubled.
    ReplaceAllInPlace(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    EXPECT_EQ(ReplaceAll("a.b.c", ".", ""), "abc");
    // An empty search text leaves the input unchanged instead of looping.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAllW(L"x-y-z", L"-", L"--"), L"x--y--z");

    // With the last argument false, only the first match is replaced.
    EXPECT_EQ(ReplaceTextW(L"a-b-c", L"-", L"+", false), L"a+b-c");
    EXPECT_EQ(ReplaceTextW(L"a-b-c", L"-", L"+", true), L"a+b+c");
    EXPECT_EQ(ReplaceTextW(L"a-b", L"", L"+", true), L"a-b");
    // "abab" becomes "bb" because the inserted "b" is never joined with what follows to form a new
    // match.
    EXPECT_EQ(ReplaceTextW(L"abab", L"ab", L"b", true), L"bb");
}

TEST(Strings, TrimAndCount)
{
    // Text made only of the trimmed character becomes empty, and an empty set of characters trims
    // nothing.
    EXPECT_EQ(TrimCharW(L"   ", L' '), L"");
    EXPECT_EQ(TrimCharW(L"  a b  ", L' '), L"a b");
    EXPECT_EQ(TrimW(L"\t\r\n x \n", L" \t\r\n"), L"x");
    EXPECT_EQ(TrimW(L"x", L""), L"x");

    // Counting skips past each match, so matches never overlap: "aaaa" holds "aa" twice and "aaa"
    // once. An empty needle counts 0.
    EXPECT_EQ(CountSubstringW(L"aaaa", L"aa"), 2);
    EXPECT_EQ(CountSubstringW(L"aaa", L"aa"), 1);
    EXPECT_EQ(CountSubstringW(L"abc", L""), 0);
    EXPECT_EQ(CountSubstringW(L"", L"a"), 0);
}

}  // namespace
