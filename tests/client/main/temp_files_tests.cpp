// The run's temporary pages: listed on disk as they are written, deleted at
// the orderly close, and what a run that ended without its close left is
// cleared at the next start, that and nothing else.
#include "client/main/CTempFiles.h"
#include "tests/client/main/TempFolder.h"
#include "util/textconv.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// A run that ended between making its list and renaming it leaves an empty
// "<pid>.list-new": swept at the next start once that process is gone; one
// whose process lives (a copy starting right now) is left to it.
TEST_F(TempFiles, AListLeftHalfMadeIsSweptOnceItsRunIsGone)
{
    const std::string folder = File("kavrelL/temppages");
    std::filesystem::create_directories(folder);
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const struct {
        pid_t maker;
        bool swept;
    } cases[] = {{gone, true}, {::getppid(), false}};
    for (const auto& c : cases)
        TempFolder::Write(folder + "/" + std::to_string(c.maker) + ".list-new", "");

    CTempFiles next;
    ASSERT_TRUE(next.KeepListIn(Lists()));
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder + "/" + std::to_string(c.maker) + ".list-new"), !c.swept)
            << "made by " << (c.swept ? "a run that is gone" : "a live process");
}

// Two copies starting together: one clears every list whose lock it can
// take, so a list must never stand under its name before it is locked. It
// is made under another name, locked there, and only then renamed.
TEST_F(TempFiles, AListAppearsUnderItsNameOnlyOnceLocked)
{
    const std::string folder = File("kavrelL/temppages");
    std::filesystem::create_directories(folder);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    CTempFiles files;
    ASSERT_TRUE(files.KeepListIn(Lists()));

    const std::string list = std::to_string(::getpid()) + ".list";
    std::vector<std::string> created, renamedTo;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len ? event->name : "";
            (event->mask & IN_CREATE ? created : renamedTo).push_back(name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(std::count(created.begin(), created.end(), list), 0) << "made under its own name, unlocked";
    EXPECT_EQ(renamedTo, std::vector<std::string>{list});
    // Only the list is left, locked: another copy leaves it alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    const int other = ::open((folder + "/" + list).c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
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
