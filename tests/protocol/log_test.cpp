#include "qnp/log.h"

#include <gtest/gtest.h>

namespace {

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
    const Case cases[] = {
        {"level above 7 has an empty name", [] { Log(8, "t"); }, "@: t\n"},
        {"negative level has an empty name", [] { Log(-1, "t"); }, "@: t\n"},
        {"null format gives an empty text", [] { Log(4, nullptr); }, "@WARNING: \n"},
        {"empty format gives an empty text", [] { Log(6, ""); }, "@INFO: \n"},
        {"percent signs in arguments stay text", [] { Log(5, "%s", "100%d"); }, "@NOTICE: 100%d\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Captured(c.write), c.line) << c.name;
}

}  // namespace
