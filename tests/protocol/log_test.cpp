/*
 * Checks that Log prints exactly one stdout line per call, made of "@", the level name, ": " and
 * the printf-formatted text. Control bytes inside arguments are escaped, so no argument can start
 * a forged line. Also checks that LogText escapes outside text, including invalid or invisible
 * UTF-8, and cuts it at LOG_TEXT_LIMIT.
 */
#include "qnp/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes a plain function pointer, so every case must be a captureless lambda; gtest's stdout
// capture returns exactly the bytes write printed.
std::string Captured(void (*write)())
{
    testing::internal::CaptureStdout();
    write();
    return testing::internal::GetCapturedStdout();
}

TEST(Log, LinesCarryTheLevelNameAndTheFormattedText)
{
    EXPECT_EQ(Captured([] { Log(3, "copy of %s failed: %d", "CReqLogin", 2); }), "@ERR: copy of CReqLogin failed: 2\n");
    EXPECT_EQ(Captured([] { Log(0, "%I64d", int64_t{-5}); }), "@EMERG: -5\n");
    EXPECT_EQ(Captured([] { Log(7, "x"); }), "@DEBUG: x\n");
}

TEST(Log, EdgeCases)
{
    struct Case {
        const char* name;
        void (*write)();
        const char* line;
    };
    // Levels outside 0..7 print an empty name. A "%d" inside an argument is printed literally,
    // since arguments are not formatted a second time.
    const Case cases[] = {
        {"level above 7 has an empty name", [] { Log(8, "t"); }, "@: t\n"},
        {"negative level has an empty name", [] { Log(-1, "t"); }, "@: t\n"},
        {"null format gives an empty text", [] { Log(4, nullptr); }, "@WARNING: \n"},
        {"empty format gives an empty text", [] { Log(6, ""); }, "@INFO: \n"},
        {"percent signs in arguments stay text", [] { Log(5, "%s", "100%d"); }, "@NOTICE: 100%d\n"},
        {"a line feed in an argument is no line of its own",
         [] { Log(6, "file %s refused", "a\n@CRIT: FORGED"); }, "@INFO: file a\\n@CRIT: FORGED refused\n"},
        {"control bytes in an argument are escapes", [] { Log(6, "%s", "\r\t\x1b\x7f"); },
         "@INFO: \\r\\t\\x1b\\x7f\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Captured(c.write), c.line) << c.name;
}

TEST(Log, TextFromOutsideIsEscapedAndCut)
{
    // "longest" is exactly the limit and must stay whole. "cut" leaves room for one byte only, so
    // a following multibyte character or a two-byte escape is dropped whole and "\..." is appended
    // instead of a split.
    const std::string longest(LOG_TEXT_LIMIT, 'a');
    const std::string cut = std::string(LOG_TEXT_LIMIT - 1, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain text stays", "pages/news.html", "pages/news.html"},
        {"UTF-8 stays", "游客12 \xf0\x9f\x82\xa1", "游客12 \xf0\x9f\x82\xa1"},
        {"a line feed cannot start a line", "x\n@CRIT: FORGED", "x\\n@CRIT: FORGED"},
        {"control bytes", std::string("\r\t\x1b\x7f\0", 5), "\\r\\t\\x1b\\x7f\\x00"},
        {"the quote and the backslash cannot end a quoted text", R"(a"b\c)", R"(a\"b\\c)"},
        {"bytes that are no UTF-8", "\xff\xc3", "\\xff\\xc3"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"a sequence cut short", "a\xe6\xb8", "a\\xe6\\xb8"},
        {"a C1 control", "\xc2\x85", "\\u0085"},
        {"the line separator", "\xe2\x80\xa8", "\\u2028"},
        {"a direction override", "\xe2\x80\xae", "\\u202e"},
        {"the byte order mark", "\xef\xbb\xbf", "\\ufeff"},
        {"the longest text stays whole", longest, longest},
        {"a longer text is cut and marked", std::string(200, 'a'), longest + "\\..."},
        {"the cut keeps a character whole", cut + "游", cut + "\\..."},
        {"the cut keeps an escape whole", cut + "\n", cut + "\\..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogText(c.text), c.escaped) << c.name;
}

}  // namespace
