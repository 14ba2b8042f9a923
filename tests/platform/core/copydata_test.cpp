/*
 * Tests the local report channel. CCopyDataReceiver listens on a per-user Unix socket named from a
 * window number and hands each report it accepts to its window as a WM_COPYDATA message.
 * SendCopyData connects to that socket and blocks until the report is handled or its wait runs
 * out. A receiver must be constructed, then Listen, then AcceptProcess with the sender's pid
 * before reports get through; reports from other senders are counted as refusals. The socket
 * folder comes from XDG_RUNTIME_DIR or from a 0700 folder of the user under TMPDIR, and a folder
 * that fails the ownership checks turns the channel off. CProgramProcess is tested for argument
 * passing and end notification.
 */
#include "platform/core/copydata.h"
#include "platform/core/process_start.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds what the window saw of one WM_COPYDATA message. The bytes are copied while the message is
// handled so the report can be checked afterwards, and hasData keeps a null data pointer apart
// from empty data.
struct CReport {
    WPARAM wParam = 0;
    uintptr_t code = 0;
    DWORD count = 0;
    bool hasData = false;
    std::string bytes;
};

// A window that records its WM_COPYDATA reports and answers 7.
struct CCopyDataWindow {
    std::vector<CReport> m_Reports;
    CScopedWindow m_Window{[this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_COPYDATA)
            return 0;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        CReport report{wParam, data->dwData, data->cbData, data->lpData != nullptr, {}};
        // Assigning with an explicit length keeps embedded zero bytes, which the first test sends.
        if (data->lpData)
            report.bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
        m_Reports.push_back(report);
        return 7;
    }};
};

// Each test gets window numbers of its own, so no two share a socket name.
uint64_t FreshWindowNumber()
{
    // The counter is static, so every test in the process draws from one sequence. Offsetting it
    // by 1000 numbers per process id keeps test processes running at the same time apart for their
    // first 1000 numbers.
    static uint64_t next = 0x7E57000000000000ull + static_cast<uint64_t>(::getpid()) * 1000;
    return ++next;
}

// SendCopyData blocks; the receiver needs this thread's event loop, so the
// sender runs on a thread of its own.
bool SendFromThread(uint64_t number, uintptr_t code, const std::string& bytes, int waitMs = COPYDATA_SEND_WAIT_MS)
{
    // done is atomic because the sender thread sets it while this thread polls it; delivered is
    // read only after the join.
    std::atomic<bool> done{false};
    bool delivered = false;
    std::thread sender([&] {
        delivered = SendCopyData(number, code, bytes, waitMs);
        done = true;
    });
    // Pumping here lets the receiver's socket and window handler run on this thread while the
    // sender waits.
    PumpUntil([&] { return done.load(); });
    sender.join();
    return delivered;
}

TEST(CopyData, ReportFromTheAcceptedProcessArrivesSynchronouslyAsCopyDataMessage)
{
    CCopyDataWindow window;
    const uint64_t number = FreshWindowNumber();
    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());
    // The sender runs in this same process, so its own pid is the one accepted.
    receiver.AcceptProcess(::getpid());

    // Four bytes with embedded zeros check that the count, not a terminator, decides the length.
    const std::string text("a\0b\0", 4);
    EXPECT_TRUE(SendFromThread(number, 11, text));
    EXPECT_TRUE(SendFromThread(number, 0, std::string()));

    ASSERT_EQ(window.m_Reports.size(), 2u);
    // wParam arrives as 0, since SendCopyData is given no sending window.
    EXPECT_EQ(window.m_Reports[0].wParam, 0u);
    EXPECT_EQ(window.m_Reports[0].code, 11u);
    EXPECT_EQ(window.m_Reports[0].count, 4u);
    EXPECT_EQ(window.m_Reports[0].bytes, text);
    // An empty report carries no data pointer, as Win32 callers pass it.
    EXPECT_EQ(window.m_Reports[1].code, 0u);
    EXPECT_EQ(window.m_Reports[1].count, 0u);
    EXPECT_FALSE(window.m_Reports[1].hasData);
}

TEST(CopyData, SenderThatWasNotStartedHereIsRefusedUnheard)
{
    CCopyDataWindow window;
    const uint64_t number = FreshWindowNumber();
    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());

    // Nothing accepted yet, then another process's id.
    EXPECT_FALSE(SendFromThread(number, 1, "acc,pwd"));
    // A pid 100000 above ours names some other process, so the report is still refused.
    receiver.AcceptProcess(::getpid() + 100000);
    EXPECT_FALSE(SendFromThread(number, 1, "acc,pwd"));

    EXPECT_TRUE(window.m_Reports.empty());
    // Both refused connections are counted, and neither reached the window.
    EXPECT_EQ(receiver.Refusals(), 2);
}

TEST(CopyData, SendingFailsQuietlyWhenNobodyListensOrTheReportIsTooLarge)
{
    CCopyDataWindow window;
    const uint64_t number = FreshWindowNumber();
    // This is called directly because no receiver exists yet for this number; it must fail within
    // the 200 ms wait.
    EXPECT_FALSE(SendCopyData(number, 0, std::string(), 200));

    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());
    receiver.AcceptProcess(::getpid());
    EXPECT_FALSE(SendFromThread(number, 1, std::string(COPYDATA_MAX_BYTES + 1, 'x')));
    // The largest report still goes through whole.
    EXPECT_TRUE(SendFromThread(number, 1, std::string(COPYDATA_MAX_BYTES, 'y')));
    // The report one byte over COPYDATA_MAX_BYTES never reached the window, so the single report
    // is the largest one.
    ASSERT_EQ(window.m_Reports.size(), 1u);
    EXPECT_EQ(window.m_Reports[0].count, COPYDATA_MAX_BYTES);
}

TEST(CopyData, SocketIsTheUsersOwnAndAStaleOneIsReplaced)
{
    CCopyDataWindow window;
    const uint64_t number = FreshWindowNumber();
    const std::string path = CopyDataSocketPath(number);
    // The name carries the user id and the window number, each after a dash, so users and windows
    // get separate sockets.
    EXPECT_NE(path.find("-" + std::to_string(::getuid()) + "-" + std::to_string(number)), std::string::npos);
    {
        // A regular file left at the socket path must not stop Listen.
        QFile stale(QString::fromStdString(path));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // No group or other permission bits may be set on the socket.
    EXPECT_EQ(status.st_mode & 0077, 0u);
}

// Sets an environment variable (or removes it, for nullopt) for a scope.
class CScopedEnvironment {
public:
    // Saves whether the variable was set, and its old value, before changing it, so the destructor
    // can restore either case.
    CScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : m_Name(name), m_Had(qEnvironmentVariableIsSet(name)), m_Old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~CScopedEnvironment()
    {
        // A variable that was unset is removed again rather than set to empty.
        if (m_Had)
            qputenv(m_Name, m_Old);
        else
            qunsetenv(m_Name);
    }
    // Copying is deleted so each saved value is restored exactly once.
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_Name;
    bool m_Had;
    QByteArray m_Old;
};

// No runtime folder and a temporary folder of the test's own: the case in
// which the sockets go to the user's private folder inside the temporary one.
struct CNoRuntimeFolder {
    // This member is declared first, so the temporary folder is made under the TMPDIR in force
    // before m_TempFolder changes it. Destruction runs in reverse order, so both variables are
    // restored before the folder is removed.
    QTemporaryDir m_Temp;
    CScopedEnvironment m_Runtime{"XDG_RUNTIME_DIR", std::nullopt};
    CScopedEnvironment m_TempFolder{"TMPDIR", m_Temp.path().toLocal8Bit()};

    std::string Temp() const { return m_Temp.path().toStdString(); }
    // Gives the folder name the code is expected to pick under TMPDIR for this user.
    std::string PrivateFolder() const { return Temp() + "/quenlo-copydata-" + std::to_string(::getuid()); }
};

std::string FolderOf(const std::string& path)
{
    // Returns everything before the last slash; a path with no slash comes back whole.
    return path.substr(0, path.rfind('/'));
}

TEST(CopyData, WithoutRuntimeFolderTheSocketLiesInAPrivateFolderOfTheUser)
{
    CNoRuntimeFolder environment;
    ASSERT_TRUE(environment.m_Temp.isValid());
    const uint64_t number = FreshWindowNumber();
    const std::string path = CopyDataSocketPath(number);
    ASSERT_EQ(FolderOf(path), environment.PrivateFolder());
    struct stat status{};
    // lstat is used rather than stat so a link would show as a link. The path call alone has
    // already made a real 0700 folder owned by the user, before any receiver exists.
    ASSERT_EQ(::lstat(FolderOf(path).c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    CCopyDataWindow window;
    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());
    receiver.AcceptProcess(::getpid());
    // Reports still travel through a socket in that folder.
    EXPECT_TRUE(SendFromThread(number, 1, "acc,pwd"));
    ASSERT_EQ(window.m_Reports.size(), 1u);
    EXPECT_EQ(window.m_Reports[0].bytes, "acc,pwd");
}

TEST(CopyData, APrivateFolderThatIsNotTheUsersOwnIsNotUsed)
{
    const bool root = ::getuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void(const std::string& folder, const std::string& elsewhere)> make;
    };
    // Each case leaves the expected private folder in a state that must be refused: open to
    // others, a symbolic link to a 0700 folder of the user, or owned by uid 65534, which only root
    // can arrange.
    const Case cases[] = {
        {"open to others", false, [](const std::string& folder, const std::string&) {
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
         }},
        {"a link to a folder of the user", false, [](const std::string& folder, const std::string& elsewhere) {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
         }},
        {"another user's", true, [](const std::string& folder, const std::string&) {
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Cases that need root are skipped one by one rather than failing.
        if (test.needsRoot && !root)
            continue;
        CNoRuntimeFolder environment;
        ASSERT_TRUE(environment.m_Temp.isValid());
        const std::string folder = environment.PrivateFolder();
        const std::string elsewhere = environment.Temp() + "/elsewhere";
        test.make(folder, elsewhere);
        struct stat before{};
        ASSERT_EQ(::lstat(folder.c_str(), &before), 0);

        const uint64_t number = FreshWindowNumber();
        // An unusable folder gives an empty path, and then Listen and SendCopyData both fail.
        EXPECT_EQ(CopyDataSocketPath(number), "");
        CCopyDataWindow window;
        CCopyDataReceiver receiver(window.m_Window.Get(), number);
        EXPECT_FALSE(receiver.Listen());
        EXPECT_FALSE(SendCopyData(number, 1, "acc,pwd", 200));
        // Left as it was, and nothing was put into it or beside it.
        struct stat after{};
        ASSERT_EQ(::lstat(folder.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_TRUE(QDir(QString::fromStdString(folder)).isEmpty());
        const QDir temp(environment.m_Temp.path());
        // The temporary folder holds only the prepared folder, plus the link target when one was
        // made; System makes sockets count too.
        EXPECT_EQ(temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
                  QFileInfo::exists(QString::fromStdString(elsewhere)) ? 2 : 1);
    }
}

// A listener of another user in the runtime folder (as a folder shared by
// mistake would allow) hears nothing from the sender.
TEST(CopyData, SenderWritesNothingToAListenerOfAnotherUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // The folder is made world-writable so the child, after dropping to uid 65534, can create its
    // socket in it.
    ASSERT_EQ(::chmod(runtime.path().toLocal8Bit().constData(), 0777), 0);
    CScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const uint64_t number = FreshWindowNumber();
    const std::string path = CopyDataSocketPath(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    // The size check above leaves room for the terminating zero copied with the path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the listener, as nobody, reports the
        // bytes it heard before the sender closed (bounded by 5 s waits).
        ::close(pipeFds[0]);
        int heard = -1;
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The group is dropped before the user, since after setuid the process could no longer
        // change its group.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0 && listener >= 0 &&
            ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0) {
            char ready = 'R';
            (void)!::write(pipeFds[1], &ready, 1);
            pollfd waiting{listener, POLLIN, 0};
            const int peer = ::poll(&waiting, 1, 5000) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
            heard = 0;
            char buffer[256];
            pollfd reading{peer, POLLIN, 0};
            // Reads until end of stream, an error or 5 s without data; heard stays 0 if nobody
            // connected.
            for (ssize_t got = 1; peer >= 0 && got > 0 && ::poll(&reading, 1, 5000) == 1;) {
                got = ::read(peer, buffer, sizeof buffer);
                heard += got > 0 ? static_cast<int>(got) : 0;
            }
        } else {
            // 'F' instead of 'R' makes the parent skip sending, and heard then reports -1.
            char failed = 'F';
            (void)!::write(pipeFds[1], &failed, 1);
        }
        (void)!::write(pipeFds[1], &heard, sizeof heard);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char ready = 0;
    // Blocks until the child has bound its socket or failed.
    ASSERT_EQ(::read(pipeFds[0], &ready, 1), 1);
    EXPECT_EQ(ready, 'R');
    const bool delivered = ready == 'R' && SendCopyData(number, 1, "acc,pwd", 500);
    int heard = -1;
    // This read returns once the child has stopped listening, after the sender closed or the 5 s
    // waits ran out.
    EXPECT_EQ(::read(pipeFds[0], &heard, sizeof heard), static_cast<ssize_t>(sizeof heard));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(delivered);
    // Zero bytes heard means no part of the report was written to a socket of another user.
    EXPECT_EQ(heard, 0);
}

TEST(ProgramProcess, ArgumentsStayApartAndTheEndIsReported)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::wstring out = folder.filePath("count").toStdWString();
    CProgramProcess process;
    bool ended = false;
    process.SetFinishedHandler([&] { ended = true; });
    // An empty first argument keeps its place: three arguments arrive.
    ASSERT_TRUE(process.Start(L"/bin/sh", {L"-c", L"echo $# \"$2\" > \"$0\"", out, L"", L"47001", L"a b"}));
    EXPECT_GT(process.ProcessId(), 0);
    // PumpUntil runs the event loop so the finished handler can be called.
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_FALSE(process.IsRunning());

    QFile result(QString::fromStdWString(out));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // sh gets out as $0, then "", "47001" and "a b", so $# is 3 and $2 is 47001. If the empty
    // argument were dropped, $2 would be "a b" and the count 2; if "a b" were split, the count
    // would grow.
    EXPECT_EQ(result.readAll().trimmed().toStdString(), "3 47001");
}

TEST(ProgramProcess, MissingProgramDoesNotStart)
{
    CProgramProcess process;
    // Start returns false for a program that does not exist, and no process is left running.
    EXPECT_FALSE(process.Start(L"/nonexistent/ravinor-missing", {L"x"}));
    EXPECT_FALSE(process.IsRunning());
}

}  // namespace
