#include "platform/core/copydata.h"
#include "platform/core/process_start.h"
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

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
        if (data->lpData)
            report.bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
        m_Reports.push_back(report);
        return 7;
    }};
};

// Each test gets window numbers of its own, so no two share a socket name.
uint64_t FreshWindowNumber()
{
    static uint64_t next = 0x7E57000000000000ull + static_cast<uint64_t>(::getpid()) * 1000;
    return ++next;
}

// SendCopyData blocks; the receiver needs this thread's event loop, so the
// sender runs on a thread of its own.
bool SendFromThread(uint64_t number, uintptr_t code, const std::string& bytes, int waitMs = COPYDATA_SEND_WAIT_MS)
{
    std::atomic<bool> done{false};
    bool delivered = false;
    std::thread sender([&] {
        delivered = SendCopyData(number, code, bytes, waitMs);
        done = true;
    });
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
    receiver.AcceptProcess(::getpid());

    const std::string text("a\0b\0", 4);
    EXPECT_TRUE(SendFromThread(number, 11, text));
    EXPECT_TRUE(SendFromThread(number, 0, std::string()));

    ASSERT_EQ(window.m_Reports.size(), 2u);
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
    receiver.AcceptProcess(::getpid() + 100000);
    EXPECT_FALSE(SendFromThread(number, 1, "acc,pwd"));

    EXPECT_TRUE(window.m_Reports.empty());
    EXPECT_EQ(receiver.Refusals(), 2);
}

TEST(CopyData, SendingFailsQuietlyWhenNobodyListensOrTheReportIsTooLarge)
{
    CCopyDataWindow window;
    const uint64_t number = FreshWindowNumber();
    EXPECT_FALSE(SendCopyData(number, 0, std::string(), 200));

    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());
    receiver.AcceptProcess(::getpid());
    EXPECT_FALSE(SendFromThread(number, 1, std::string(COPYDATA_MAX_BYTES + 1, 'x')));
    // The largest report still goes through whole.
    EXPECT_TRUE(SendFromThread(number, 1, std::string(COPYDATA_MAX_BYTES, 'y')));
    ASSERT_EQ(window.m_Reports.size(), 1u);
    EXPECT_EQ(window.m_Reports[0].count, COPYDATA_MAX_BYTES);
}

TEST(CopyData, SocketIsTheUsersOwnAndAStaleOneIsReplaced)
{
    CCopyDataWindow window;
    const uint64_t number = FreshWindowNumber();
    const std::string path = CopyDataSocketPath(number);
    EXPECT_NE(path.find("-" + std::to_string(::getuid()) + "-" + std::to_string(number)), std::string::npos);
    {
        QFile stale(QString::fromStdString(path));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    CCopyDataReceiver receiver(window.m_Window.Get(), number);
    ASSERT_TRUE(receiver.Listen());
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0077, 0u);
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
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_FALSE(process.IsRunning());

    QFile result(QString::fromStdWString(out));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll().trimmed().toStdString(), "3 47001");
}

TEST(ProgramProcess, MissingProgramDoesNotStart)
{
    CProgramProcess process;
    EXPECT_FALSE(process.Start(L"/nonexistent/ravinor-missing", {L"x"}));
    EXPECT_FALSE(process.IsRunning());
}

}  // namespace
