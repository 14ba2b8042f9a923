/*
 * Tests ReadTextFile and WriteTextFile across six encodings, with and without a byte-order mark.
 * It covers how a mark overrides the requested encoding, how incomplete units are dropped, how
 * missing paths and folders read, and that a failed write leaves the old file and its permissions
 * alone. The fixture gives each test a TempHome, and file() builds paths under its root. Write
 * failures are forced either by a read-only folder, tried as an ordinary user, or by a file-size
 * limit.
 */
#include "util/textfile.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Each byte becomes one wide character, so a path comes through unchanged only when it is ASCII.
std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

class TextFile : public ::testing::Test {
protected:
    std::string file(const char* name) const { return m_Home.root() + "/" + name; }
    TempHome m_Home;
};

TEST_F(TextFile, WritesEveryEncodingWithAndWithoutAMark)
{
    const std::wstring text = L"a中\U0001F600";
    // The UTF-16 units hold "a", then 中, then the emoji as a surrogate pair, each unit with its
    // low byte first.
    const std::string utf16Units = std::string("a\0\x2D\x4E\x3D\xD8\x00\xDE", 8);  // LE units
    struct Case {
        TextEncoding encoding;
        std::string mark;
        std::string body;
    };
    // The wide encodings store the same UTF-16 units, each zero-extended to four bytes, so the
    // emoji stays a surrogate pair there too. ANSI writes '?' for the emoji because GBK lacks it,
    // and has no mark.
    const Case cases[] = {
        {kTextAnsi, "", std::string("a\xD6\xD0?")},
        {kTextUtf16LE, "\xFF\xFE", utf16Units},
        {kTextUtf16BE, "\xFE\xFF", std::string("\0a\x4E\x2D\xD8\x3D\xDE\x00", 8)},
        {kTextUtf8, "\xEF\xBB\xBF", "a\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {kTextWideLE, std::string("\0\0\xFF\xFE", 4), std::string("a\0\0\0\x2D\x4E\0\0\x3D\xD8\0\0\x00\xDE\0\0", 16)},
        {kTextWideBE, std::string("\0\0\xFE\xFF", 4), std::string("\0\0\0a\0\0\x4E\x2D\0\0\xD8\x3D\0\0\xDE\x00", 16)},
    };
    for (const Case& c : cases) {
        for (bool mark : {false, true}) {
            const std::string path = file("out.txt");
            ASSERT_TRUE(WriteTextFile(text, Wide(path), c.encoding, mark)) << c.encoding;
            const std::string expected = (mark ? c.mark : "") + c.body;
            EXPECT_EQ(TempHome::ReadBytes(path), expected) << c.encoding << " mark " << mark;
            // Read back with its own code, and by detection when it has a mark.
            const std::wstring back = c.encoding == kTextAnsi ? L"a中?" : text;
            EXPECT_EQ(ReadTextFile(Wide(path), c.encoding), back) << c.encoding << " mark " << mark;
            // An ANSI file never has a mark, so detection is tried only for the other encodings.
            if (mark && c.encoding != kTextAnsi) {
                EXPECT_EQ(ReadTextFile(Wide(path), kTextDetect), back) << c.encoding;
            }
        }
    }
}

TEST_F(TextFile, ReadingFollowsTheMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::wstring text;
    };
    // A mark overrides the requested encoding, and detection without a mark falls back to GBK. A
    // trailing partial unit is dropped and the first zero unit ends the text. Code 7, which is no
    // known encoding, reads as empty.
    const Case cases[] = {
        {"UTF-8 mark read as ANSI", "\xEF\xBB\xBF\xE4\xB8\xAD", kTextAnsi, L"中"},
        {"UTF-8 mark read by detection", "\xEF\xBB\xBF\xE4\xB8\xAD", kTextDetect, L"中"},
        {"UTF-16 LE mark read as UTF-8", std::string("\xFF\xFE\x2D\x4E", 4), kTextUtf8, L"中"},
        {"UTF-8 without a mark detected as ANSI", "\xD6\xD0", kTextDetect, L"中"},
        {"UTF-8 without a mark read as UTF-8", "\xE4\xB8\xAD", kTextUtf8, L"中"},
        {"odd last byte dropped", std::string("A\0B", 3), kTextUtf16LE, L"A"},
        {"incomplete four-byte group dropped", std::string("A\0\0\0B\0", 6), kTextWideLE, L"A"},
        {"text ends at the first zero unit", std::string("A\0\0\0B\0", 6), kTextUtf16LE, L"A"},
        {"ANSI ends at the first zero byte", std::string("ab\0cd", 5), kTextAnsi, L"ab"},
        {"00 00 FF FE wins over nothing", std::string("\0\0\xFF\xFE" "A\0\0\0", 8), kTextDetect, L"A"},
        {"only a mark", "\xEF\xBB\xBF", kTextDetect, L""},
        {"unpaired surrogate", std::string("\x00\xD8" "A\0", 4), kTextUtf16LE, L"\uFFFDA"},
        {"unknown code", "abc", 7, L""},
    };
    for (const Case& c : cases) {
        const std::string path = file("in.txt");
        TempHome::WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadTextFile(Wide(path), c.encoding), c.text) << c.name;
    }
}

TEST_F(TextFile, MissingEmptyAndFolderPathsReadEmpty)
{
    EXPECT_EQ(ReadTextFile(Wide(file("missing.txt")), kTextDetect), L"");
    TempHome::WriteBytes(file("empty.txt"), "");
    EXPECT_EQ(ReadTextFile(Wide(file("empty.txt")), kTextUtf8), L"");
    // A folder path reads as empty rather than failing.
    EXPECT_EQ(ReadTextFile(Wide(m_Home.root()), kTextUtf8), L"");
}

TEST_F(TextFile, BackslashesSeparateFolders)
{
    TempHome::WriteBytes(file("sub/x.txt"), "hi");
    // Backslashes in the path are taken as folder separators.
    EXPECT_EQ(ReadTextFile(Wide(m_Home.root() + "\\sub\\x.txt"), kTextUtf8), L"hi");
}

TEST_F(TextFile, UnknownCodeFailsAndLeavesTheFile)
{
    const std::string path = file("keep.txt");
    TempHome::WriteBytes(path, "old");
    // Code 7 is no known encoding, so the write fails before the existing file is touched.
    EXPECT_FALSE(WriteTextFile(L"new", Wide(path), 7, true));
    EXPECT_EQ(TempHome::ReadBytes(path), "old");
}

// Runs write as an ordinary user: in a child process that drops root's
// rights first, since root may write into read-only folders.
bool WritesAsOrdinaryUser(const std::function<bool()>& write)
{
    // Without root rights the folder's permissions apply already, so the write runs in this
    // process.
    if (::geteuid() != 0)
        return write();
    pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // Exit code 2 means the rights could not be dropped, 1 means the write succeeded and 0
        // means it failed.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(write() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop root's rights";
    // Any outcome other than a clean exit with 0 counts as written, so a crash or a failure to
    // drop rights also makes the callers' EXPECT_FALSE fail.
    return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

TEST_F(TextFile, WriteIntoAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    // A parent that is a file fails for every user.
    TempHome::WriteBytes(file("plain"), "x");
    EXPECT_FALSE(WriteTextFile(L"abc", Wide(file("plain/child.txt")), kTextUtf8, false));

    namespace fs = std::filesystem;
    const std::string folder = file("readonly");
    fs::create_directories(folder);
    TempHome::WriteBytes(folder + "/keep.txt", "old");
    const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
        | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // mkdtemp makes the root private to its owner, so others get read and enter rights here for
    // the unprivileged child to reach the folder.
    fs::permissions(m_Home.root(), readAndEnter | fs::perms::owner_write);
    // The folder has no write rights for anyone, which blocks both replacing a file and creating
    // one. TempHome's destructor gives the rights back before removal.
    fs::permissions(folder, readAndEnter);
    EXPECT_FALSE(WritesAsOrdinaryUser([&] { return WriteTextFile(L"new", Wide(folder + "/keep.txt"), kTextUtf8, true); }));
    EXPECT_FALSE(WritesAsOrdinaryUser([&] { return WriteTextFile(L"new", Wide(folder + "/fresh.txt"), kTextUtf8, true); }));
    EXPECT_EQ(TempHome::ReadBytes(folder + "/keep.txt"), "old");
    EXPECT_FALSE(fs::exists(folder + "/fresh.txt"));
}

TEST_F(TextFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    const std::string path = file("keep.txt");
    TempHome::WriteBytes(path, "old");
    // A file-size limit makes the write itself fail, for every user.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is well below the 1000 bytes the write needs.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit is lifted straight after this call, so the checks below and later tests run
    // without it.
    const bool written = WriteTextFile(std::wstring(1000, L'x'), Wide(path), kTextUtf8, false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(TempHome::ReadBytes(path), "old");
    // The root must hold only keep.txt afterwards, so any file the failed write left behind would
    // make the count 2.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_Home.root()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(TextFile, ReplacingKeepsThePermissions)
{
    const std::string path = file("mode.txt");
    TempHome::WriteBytes(path, "old");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(WriteTextFile(L"new", Wide(path), kTextUtf8, false));
    EXPECT_EQ(TempHome::ReadBytes(path), "new");
    // The replaced file keeps its owner-only read and write mode instead of taking default rights.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
