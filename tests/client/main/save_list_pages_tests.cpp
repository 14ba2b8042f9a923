// The saved-game list's pages by day, its rows and the pruning of the save
// folder; no window involved.

#include "client/main/ResultText.h"
#include "client/main/SaveListPages.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Day d (1..31) of a fixed month at hour h: "2023-11-<d> <h>:00:00".
std::string FakeTime(int64_t seconds)
{
    // The fake clock reads its number as day times 100 plus hour, so 2908 gives day 29 at hour 08
    // and 3010 gives day 30 at hour 10.
    const int64_t day = seconds / 100;
    const int64_t hour = seconds % 100;
    char text[64];
    std::snprintf(text, sizeof text, "2023-11-%02lld %02lld:00:00", static_cast<long long>(day),
                  static_cast<long long>(hour));
    return text;
}

void PutEntry(qnp::CGameKavrelSaveList& list, uint32_t number, uint32_t time, uint8_t finishOrder)
{
    // Fills the next free entry and advances the count, so callers must keep the number of calls
    // within the list's entry array.
    qnp::CGameKavrelSaveList::Entry& entry = list.entries[list.count++];
    for (int i = 0; i < 4; ++i) {
        // Bytes 0 to 3 hold the recording number and bytes 4 to 7 the time, each low byte first,
        // with the finish order in byte 8; for time 2908 (0x0B5C) the time bytes are 5C, 0B, 00,
        // 00.
        entry[static_cast<size_t>(i)] = static_cast<uint8_t>(number >> (8 * i));
        entry[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(time >> (8 * i));
    }
    entry[8] = finishOrder;
}

}  // namespace

TEST(SaveListPages, ResultTextsOfAFinishOrder)
{
    struct Case {
        uint8_t finishOrder;
        const wchar_t* kind;
        const wchar_t* seat0;
        const wchar_t* seat1;
    };
    const Case cases[] = {
        {0x1B, L"单扣", L"胜", L"负"},  // 0 1 2 3
        {0x27, L"za", L"胜", L"负"},    // 0 2 1 3
        {0x1E, L"平扣", L"和", L"和"},  // 0 1 3 2
        {0x4E, L"单扣", L"负", L"胜"},  // 1 0 3 2
    };
    // Each finish order packs four seats as two-bit fields, first finisher in the top bits: 0x27
    // is 00 10 01 11, seats 0, 2, 1, 3. Seats 0 and 2 are checked against the same expected text,
    // seat 1 against its own.
    for (const Case& c : cases) {
        EXPECT_EQ(ResultTypeText(c.finishOrder), c.kind) << int(c.finishOrder);
        EXPECT_EQ(ResultText(c.finishOrder, 0), c.seat0) << int(c.finishOrder);
        EXPECT_EQ(ResultText(c.finishOrder, 2), c.seat0) << int(c.finishOrder);
        EXPECT_EQ(ResultText(c.finishOrder, 1), c.seat1) << int(c.finishOrder);
    }
}

TEST(SaveListPages, JsonRowTexts)
{
    struct Case {
        int64_t result;
        int seat;
        int64_t recordType;
        const wchar_t* text;
        const wchar_t* kind;
    };
    const Case cases[] = {
        {0, 0, 10, L"和", L"平扣"},   {1, 0, 10, L"胜", L"单扣"},   {1, 1, 10, L"负", L"单扣"},
        {-2, 1, 10, L"胜", L"za"},    {-2, 2, 10, L"负", L"za"},    {-2, 1, 5, L"胜AI", L"za"},
        {3, 2, 99, L"胜", L"平扣"},   {-3, 3, 9, L"胜AI", L"平扣"},
    };
    // Across these cases a positive result is the win of seats 0 and 2, a negative one that of
    // seats 1 and 3, and zero a draw; record types 5 and 9 add the AI suffix where 10 and 99 do
    // not. The kind text depends on the result alone.
    for (const Case& c : cases) {
        EXPECT_EQ(JsonResultText(c.result, c.seat, c.recordType), c.text) << c.result << " seat " << c.seat;
        EXPECT_EQ(JsonResultTypeText(c.result), c.kind) << c.result;
    }
}

TEST(SaveListPages, BinaryListMakesPagesByDayNewestFirst)
{
    auto list = std::make_unique<qnp::CGameKavrelSaveList>();
    PutEntry(*list, 77, 2908, 0x1B);  // day 29, 08:00
    PutEntry(*list, 78, 2909, 0x27);
    PutEntry(*list, 79, 3010, 0x1E);  // day 30
    CSaveListPages pages;
    BuildPagesFromList(*list, pages, FakeTime);
    // Page keys are the date part of the formatted time, newest day first, so day 30 with one
    // entry is page 0 and day 29 is page 1.
    ASSERT_EQ(pages.m_PageKeys, (std::vector<std::wstring>{L"2023-11-30", L"2023-11-29"}));
    const std::vector<CSaveListNode>& day29 = *pages.GetPage(1);
    ASSERT_EQ(day29.size(), 2u);
    EXPECT_EQ(day29[0].m_RecordingNumber, 78);
    // The binary file name joins number, raw time and finish order in decimal with dashes, so 0x1B
    // prints as 27.
    EXPECT_EQ(day29[1].m_FileName, L"77-2908-27.qns");
    EXPECT_EQ(day29[1].m_ResultText, L"胜");
    EXPECT_EQ(day29[1].m_KindText, L"单扣");

    // Labels join the page key with its one-based position and the page count; here page 0 cannot
    // go back and page 1 cannot go forward.
    const SaveListView first = ViewOfPage(pages, 0);
    EXPECT_EQ(first.m_Label, L"2023-11-30  1/2");
    EXPECT_FALSE(first.m_CanGoBack);
    EXPECT_TRUE(first.m_CanGoForward);
    const SaveListView last = ViewOfPage(pages, 1);
    EXPECT_EQ(last.m_Label, L"2023-11-29  2/2");
    EXPECT_TRUE(last.m_CanGoBack);
    EXPECT_FALSE(last.m_CanGoForward);
    // The node appended last is on top, numbered with the page's count.
    ASSERT_EQ(last.m_Rows.size(), 2u);
    // Row r shows the page's node at index size-1-r, so row 0 is recording 77 at index 1, numbered
    // 2. and shown with its 08:00 time.
    EXPECT_EQ(last.m_Rows[0].m_Number, L"2.");
    EXPECT_EQ(last.m_Rows[0].m_TimeText, L"2023-11-29 08:00:00");
    EXPECT_EQ(last.m_Rows[1].m_Number, L"1.");
    EXPECT_EQ(NodeOfRow(pages, 1, 0)->m_RecordingNumber, 77);
    // A row or page past the end gives null, and page -1 gives a view with no rows.
    EXPECT_EQ(NodeOfRow(pages, 1, 2), nullptr);
    EXPECT_EQ(NodeOfRow(pages, 2, 0), nullptr);
    EXPECT_TRUE(ViewOfPage(pages, -1).m_Rows.empty());

    // A real time: the file name the saved-games writer uses.
    CSaveListPages real;
    auto one = std::make_unique<qnp::CGameKavrelSaveList>();
    PutEntry(*one, 77, 1700000000, 0x1B);
    // No formatter is given here; the file name still carries the raw time number.
    BuildPagesFromList(*one, real, {});
    EXPECT_EQ(real.GetPage(0)->front().m_FileName, L"77-1700000000-27.qns");
}

TEST(SaveListPages, JsonListRowsSeatsAndNames)
{
    CSaveListPages pages;
    // The arrays give one row per index; sit holds one seat character per row, and 4242 goes into
    // every file name.
    const int count = BuildPagesFromJson(R"({"saveid":[5,6,7],"time":[2901,2902,3003],"result":[1,-2,0],
        "recordtype":[10,5,12],"sit":"1x"})",
                                         4242, pages, FakeTime);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(pages.GetPageCount(), 2);
    const std::vector<CSaveListNode>& day29 = *pages.GetPage(1);
    ASSERT_EQ(day29.size(), 2u);
    // Seat 1 lost the hand its side won; "x" and a missing digit read seat 0.
    EXPECT_EQ(day29[1].m_ResultText, L"负");
    // JSON file names are sr, then save id, raw time, seat and result joined by dashes, then the
    // number passed in; a negative result gives the double dash of sr6-2902-0--2-4242.
    EXPECT_EQ(day29[1].m_FileName, L"sr5-2901-1-1-4242.sjs");
    EXPECT_EQ(day29[0].m_ResultText, L"负AI");
    EXPECT_EQ(day29[0].m_KindText, L"za");
    EXPECT_EQ(day29[0].m_FileName, L"sr6-2902-0--2-4242.sjs");
    EXPECT_EQ(pages.GetPage(0)->front().m_FileName, L"sr7-3003-0-0-4242.sjs");

    CSaveListPages none;
    // Text that is not JSON, or a saveid that is not an array, builds no row and leaves the pages
    // empty.
    EXPECT_EQ(BuildPagesFromJson("{broken", 1, none, FakeTime), 0);
    EXPECT_EQ(BuildPagesFromJson(R"({"saveid":"x"})", 1, none, FakeTime), 0);
    EXPECT_EQ(none.GetPageCount(), 0);
}

TEST(SaveListPages, PruningDeletesOddAndOldGamesOnly)
{
    TempFolder folder;
    const int64_t now = 1800000000;
    // A qns file exactly 6048000 seconds older than now is kept while one a second older is
    // deleted; the two txt files stay whatever their names.
    const std::vector<std::string> kept = {"77-" + std::to_string(now - 6048000) + "-27.qns",
                                           "sr5-" + std::to_string(now - 10) + "-0-1-4242.sjs", "notes.txt",
                                           "a-b.txt"};
    // A qns or sjs name that does not split into the expected dash-separated fields is deleted
    // regardless of age.
    const std::vector<std::string> deleted = {"77-" + std::to_string(now - 6048001) + "-27.qns", "two-parts.sjs",
                                              "plain.qns"};
    for (const std::string& name : kept)
        TempFolder::Write(folder.File(name), "x");
    for (const std::string& name : deleted)
        TempFolder::Write(folder.File(name), "x");
    // A folder named like a save is not a file and must survive the prune.
    std::filesystem::create_directory(folder.File("old.qns"));

    // The folder goes in with a trailing slash; the deleted names come back without it, and the
    // test sorts them before comparing.
    std::vector<std::wstring> gone = PruneSaveFolder(Utf8ToWide(folder.Path() + "/"), now);
    std::sort(gone.begin(), gone.end());
    std::vector<std::wstring> expected;
    for (const std::string& name : deleted)
        expected.push_back(Utf8ToWide(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gone, expected);
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder.File(name))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("old.qns")));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(PruneSaveFolder(L"/nonexistent/folder/", now).empty());
}
