// The run's temporary pages: listed on disk as they are written, deleted at
// the orderly close, and what a run that ended without its close left is
// cleared at the next start, that and nothing else.
#include "client/main/CTempFiles.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class TempFiles : public ::testing::Test {
protected:
    TempFiles() { std::filesystem::create_directories(m_Home.File("kavrelL")); }

    std::string File(const std::string& name) const { return m_Home.File(name); }
    std::wstring Lists() const { return Utf8ToWide(m_Home.File("kavrelL/temppages")); }
    void Write(CTempFiles& files, const std::string& name, const std::string& text = "<p>x</p>")
    {
        TempFolder::Write(File(name), text);
        files.insert(Utf8ToWide(File(name)));
    }

    TempFolder m_Home;
};

TEST_F(TempFiles, WhatAKilledRunLeftIsClearedAtTheNextStartAndNothingElse)
{
    struct Case {
        const char* name;
        bool deleted;
    };
    // What the earlier run wrote, and what happened to it since.
    const Case cases[] = {
        {"kavrelL/pushed.html", true},          // its page, untouched
        {"tmp-page.htm", true},                 // its page in another folder
        {"kavrelL/rewritten.html", true},       // written twice: the last write counts
        {"kavrelL/replaced.html", false},       // another file under the name since
        {"kavrelL/kvdb.json", false},           // listed, but no page
        {"kavrelL/unlisted.html", false},       // never listed
    };
    {
        CTempFiles killed;
        ASSERT_TRUE(killed.KeepListIn(Lists()));
        Write(killed, "kavrelL/pushed.html");
        Write(killed, "tmp-page.htm");
        Write(killed, "kavrelL/rewritten.html", "first");
        Write(killed, "kavrelL/rewritten.html", "second, longer");
        Write(killed, "kavrelL/replaced.html");
        Write(killed, "kavrelL/kvdb.json", "{}");
    }  // no DeleteAll: the run was killed
    TempFolder::Write(File("kavrelL/unlisted.html"), "<p>x</p>");
    std::filesystem::remove(File("kavrelL/replaced.html"));
    TempFolder::Write(File("kavrelL/replaced.html"), "someone else's");

    CTempFiles next;
    ASSERT_TRUE(next.KeepListIn(Lists()));
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(File(c.name)), !c.deleted) << c.name;
    EXPECT_TRUE(next.empty());
}

TEST_F(TempFiles, ARunningCopysPagesAreLeftAlone)
{
    // Another copy (a replay window) is running: its list is locked.
    std::filesystem::create_directories(File("kavrelL/temppages"));
    const std::string otherList = File("kavrelL/temppages/999999.list");
    TempFolder::Write(File("kavrelL/other.html"), "<p>x</p>");
    {
        CTempFiles other;  // writes its list as this process; moved aside below
        ASSERT_TRUE(other.KeepListIn(Lists()));
        other.insert(Utf8ToWide(File("kavrelL/other.html")));
        std::filesystem::rename(File("kavrelL/temppages/" + std::to_string(::getpid()) + ".list"), otherList);
    }
    const int held = ::open(otherList.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    CTempFiles next;
    ASSERT_TRUE(next.KeepListIn(Lists()));
    EXPECT_TRUE(std::filesystem::exists(File("kavrelL/other.html")));
    EXPECT_TRUE(std::filesystem::exists(otherList));
    ::close(held);
}

TEST_F(TempFiles, TheOrderlyCloseDeletesThePagesAndTheList)
{
    CTempFiles files;
    Write(files, "before-the-list.html");  // written before the list was kept
    ASSERT_TRUE(files.KeepListIn(Lists()));
    Write(files, "kavrelL/page.html");
    const std::string list = File("kavrelL/temppages/" + std::to_string(::getpid()) + ".list");
    EXPECT_NE(TempFolder::Read(list).find("before-the-list.html"), std::string::npos);
    files.DeleteAll();
    EXPECT_FALSE(std::filesystem::exists(File("before-the-list.html")));
    EXPECT_FALSE(std::filesystem::exists(File("kavrelL/page.html")));
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_TRUE(files.empty());
}

}  // namespace
