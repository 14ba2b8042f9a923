/*
 * Tests the version helpers and the HTML page markers through their public calls. They check how
 * four version bytes print and pack into one ordered 32-bit value, and that failed version lookups
 * leave the caller's bytes unchanged. They also check how page markers are parsed and compared
 * against a given moment.
 */
#include "util/htmlmarkers.h"
#include "util/paths.h"
#include "util/version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, FormatAndOrder)
{
    const VersionBytes version(1, 2, 3, 4);
    struct Case {
        int parts;
        const char* text;
    };
    // A part count of 0 or above 4 prints all four bytes, as the last two cases expect.
    const Case cases[] = {{1, "1"}, {2, "1.2"}, {3, "1.2.3"}, {4, "1.2.3.4"}, {0, "1.2.3.4"}, {7, "1.2.3.4"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatVersion(version, c.parts), c.text) << c.parts;
    EXPECT_EQ(VersionToUInt32(version), 0x01020304u);
    EXPECT_GT(VersionToUInt32(VersionBytes(1, 10, 0, 0)), VersionToUInt32(VersionBytes(1, 9, 255, 255)));
    EXPECT_EQ(VersionToUInt32(VersionBytes()), 0u);
}

TEST(Version, OnlyTheRunningProgramHasAVersion)
{
    VersionBytes own;
    ASSERT_TRUE(GetModuleVersion(own));
    EXPECT_NE(VersionToUInt32(own), 0u);

    VersionBytes untouched(9, 9, 9, 9);
    EXPECT_FALSE(GetFileVersion(untouched, L"/no/such/program"));
    EXPECT_FALSE(GetFileVersion(untouched, L"/proc/self/status"));
    EXPECT_EQ(VersionToUInt32(untouched), 0x09090909u);
}

TEST(HtmlMarkers, VersionAndTimes)
{
    const std::wstring page = L"<html><!--html_file_ver= 12 --><!--html_file_time_begin=1000-->"
                              L"<!--html_file_time_end= 2000 --></html>";
    EXPECT_EQ(GetHtmlFileVersion(page), 12);
    EXPECT_EQ(GetHtmlTimeBegin(page), 1000);
    EXPECT_EQ(GetHtmlTimeEnd(page), 2000);
    EXPECT_EQ(GetHtmlFileVersion(L"<html></html>"), 0);
    EXPECT_EQ(GetHtmlFileVersion(L"<!--html_file_ver=abc-->"), 0);
    // This end time needs more than 32 bits, so it is kept whole only because the time getters
    // parse 64 bits.
    EXPECT_EQ(GetHtmlTimeEnd(L"<!--html_file_time_end=9999999999-->"), 9999999999);

    struct Case {
        const char* name;
        int64_t now;
        bool inTime;
    };
    const Case cases[] = {
        {"before the begin", 999, false}, {"at the begin", 1000, true}, {"at the end", 2000, true},
        {"after the end", 2001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHtmlFileInTimeAt(page, c.now), c.inTime) << c.name;
    // With no markers both bounds read 0, and a zero bound is never checked, so the page is in
    // time.
    EXPECT_TRUE(IsHtmlFileInTime(L"<html></html>"));
    EXPECT_FALSE(IsHtmlFileInTime(L"<!--html_file_time_end=1000-->"));
    EXPECT_TRUE(IsHtmlFileInTime(L"<!--html_file_time_begin=0--><!--html_file_time_end=0-->"));
}

}  // namespace
