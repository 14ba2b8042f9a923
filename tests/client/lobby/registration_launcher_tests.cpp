// The login dialog's side of registration: Ravinor's reports as the dialog
// takes them, and the real Ravinor started as the dialog starts it, heard
// only from the process it started.
#include <gtest/gtest.h>

#include "lobby_test_application.h"

#include <QApplication>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "client/lobby/CRegistrationLauncher.h"

namespace {

// Runs pending events and sleeps briefly between checks until done holds or 30 seconds pass on the
// steady clock; the closing call to done means a condition met on the last pass still counts as
// success.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        ProcessMessages();
        Sleep(1);
    }
    return done();
}

// Records what the launcher hands the login dialog: every registered account and password pair in
// arrival order, and how many close reports came.
struct CDialogRecorder {
    std::vector<std::pair<std::optional<std::wstring>, std::optional<std::wstring>>> m_Registered;
    int m_Closed = 0;

    // Both handlers capture this, so the recorder has to outlive any launcher holding them; each
    // test declares the recorder first so it is destroyed last.
    RegistrationHandlers Handlers()
    {
        return {[this](const std::optional<std::wstring>& account, const std::optional<std::wstring>& password) {
                    m_Registered.emplace_back(account, password);
                },
                [this] { ++m_Closed; }};
    }
};

// Delivers one copy-data report straight to the launcher with wParam 0; cbData always carries the
// byte count, so withData false gives a size with no data behind it.
void Report(CRegistrationLauncher& launcher, uintptr_t code, const std::string& bytes, bool withData = true)
{
    COPYDATASTRUCT data;
    data.dwData = code;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = withData && !bytes.empty() ? bytes.data() : nullptr;
    launcher.OnCopyData(0, &data);
}

TEST(RegistrationLauncher, ReportsAsTheDialogTakesThem)
{
    EnsureApplication();
    CDialogRecorder dialog;
    CRegistrationLauncher launcher(dialog.Handlers(), L"/nonexistent/ravinor");
    using Pieces = std::pair<std::optional<std::wstring>, std::optional<std::wstring>>;

    // A start report carries the registration window's number as UTF-16LE decimal text; while that
    // number is known, Start refuses to launch another program.
    Report(launcher, COPYDATA_REG_STARTED, WideToUtf16Le(L"4242"));
    EXPECT_EQ(launcher.RegistrationWindow(), 4242);
    EXPECT_FALSE(launcher.Start("127.0.0.1", 3300)) << "a known registration window starts nothing";

    // A comma splits account from password, so "acc," yields an empty password while "solo" with
    // no comma yields none; a done report also clears the stored window.
    Report(launcher, COPYDATA_REG_DONE, WideToUtf16Le(L"acc,"));
    EXPECT_EQ(launcher.RegistrationWindow(), 0);
    Report(launcher, COPYDATA_REG_DONE, WideToUtf16Le(L"玩家,pass,word"));
    Report(launcher, COPYDATA_REG_DONE, WideToUtf16Le(L"solo"));
    Report(launcher, COPYDATA_REG_DONE, std::string(4096, 'a'));
    Report(launcher, COPYDATA_REG_DONE, "a\0b\0", false);
    // 2046 x's and a comma are 2047 UTF-16 units, 4094 bytes, and "y" makes 4095; the odd last
    // byte is dropped, leaving an empty password after the comma.
    Report(launcher, COPYDATA_REG_DONE, WideToUtf16Le(std::wstring(2046, L'x') + L",") + "y");
    ASSERT_EQ(dialog.m_Registered.size(), 6u);
    EXPECT_EQ(dialog.m_Registered[0], Pieces(L"acc", L""));
    EXPECT_EQ(dialog.m_Registered[1], Pieces(L"玩家", L"pass")) << "cut at the first comma";
    EXPECT_EQ(dialog.m_Registered[2], Pieces(L"solo", std::nullopt));
    EXPECT_EQ(dialog.m_Registered[3], Pieces(std::nullopt, std::nullopt)) << "4096 bytes count as empty";
    EXPECT_EQ(dialog.m_Registered[4], Pieces(std::nullopt, std::nullopt)) << "no data counts as empty";
    EXPECT_EQ(dialog.m_Registered[5], Pieces(std::wstring(2046, L'x'), L"")) << "4095 bytes, the odd one dropped";

    // 5000 bytes is read as empty text, so the stored window becomes 0 rather than a number.
    Report(launcher, COPYDATA_REG_STARTED, std::string(5000, '1'));
    EXPECT_EQ(launcher.RegistrationWindow(), 0) << "code 11 with an empty text stores 0";
    Report(launcher, COPYDATA_REG_STARTED, WideToUtf16Le(L"77"));
    // An unknown code such as 5 changes nothing.
    Report(launcher, 5, WideToUtf16Le(L"x"));
    COPYDATASTRUCT other{COPYDATA_REG_NONE, 0, nullptr};
    launcher.OnCopyData(1, &other);  // wParam not 0: ignored
    EXPECT_EQ(launcher.RegistrationWindow(), 77);
    // The none code clears the stored window and calls the close handler, and the count of 1 shows
    // it was called just this once.
    Report(launcher, COPYDATA_REG_NONE, std::string());
    EXPECT_EQ(launcher.RegistrationWindow(), 0);
    EXPECT_EQ(dialog.m_Closed, 1);

    // Host, port and the third number become three wide strings in that order; an empty host stays
    // an empty argument, and 1 << 40 printed as 1099511627776 shows the third is not cut to 32
    // bits.
    EXPECT_EQ(RegistrationArguments("", 47001, 9), (std::vector<std::wstring>{L"", L"47001", L"9"}));
    EXPECT_EQ(RegistrationArguments("lobby.example", 3300, 1ull << 40),
              (std::vector<std::wstring>{L"lobby.example", L"3300", L"1099511627776"}));
}

TEST(RegistrationLauncher, MissingProgramStartsNothingAndMayBeTriedAgain)
{
    EnsureApplication();
    CDialogRecorder dialog;
    CRegistrationLauncher launcher(dialog.Handlers(), L"/nonexistent/ravinor");
    // With no program file Start fails and leaves nothing running; the second call fails the same
    // way instead of being blocked by the first attempt.
    EXPECT_FALSE(launcher.Start("127.0.0.1", 3300));
    EXPECT_FALSE(launcher.IsProgramRunning());
    EXPECT_EQ(launcher.RegistrationWindow(), 0);
    EXPECT_FALSE(launcher.Start("127.0.0.1", 3300));
}

class RavinorProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The process tests need the built program; without it they are skipped, not failed.
        if (!std::filesystem::exists(m_Program))
            GTEST_SKIP() << "ravinor is not built";
    }
    const std::string m_Program = TESSORAN_BIN_DIR "/ravinor";
    // A port nobody listens on: the captcha fetch fails quietly.
    static constexpr int CLOSED_PORT = 1;
};

TEST_F(RavinorProcessTest, RealRavinorReportsStartAndCloseAndOthersAreRefused)
{
    CDialogRecorder dialog;
    CRegistrationLauncher launcher(dialog.Handlers(), std::filesystem::path(m_Program).wstring());
    ASSERT_TRUE(launcher.Start("127.0.0.1", CLOSED_PORT));
    const int64_t pid = launcher.ProgramProcessId();
    ASSERT_GT(pid, 0);
    // Only a start report from the launched process sets the window, so a nonzero window means the
    // process ran and reported.
    ASSERT_TRUE(PumpUntil([&] { return launcher.RegistrationWindow() != 0; })) << "code 11";
    EXPECT_FALSE(launcher.Start("127.0.0.1", CLOSED_PORT)) << "one Ravinor at a time";

    // This test process is not the one started: its report is refused.
    std::atomic<bool> sent{false}, delivered{false};
    // The send runs on a second thread while this thread keeps pumping events, so the launcher,
    // which handles reports on this thread, can take the message and answer it.
    std::thread other([&] {
        delivered = SendCopyData(launcher.WindowNumber(), COPYDATA_REG_DONE, WideToUtf16Le(L"evil,pw"));
        sent = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return sent.load(); }));
    other.join();
    EXPECT_FALSE(delivered);
    // A refused report reaches neither handler and raises the refusal count.
    EXPECT_GE(launcher.Refusals(), 1);
    EXPECT_TRUE(dialog.m_Registered.empty());

    // SIGTERM closes Ravinor like its cancel button: code 0, then its end.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    // The close report and the process end arrive separately, so each is waited for on its own.
    ASSERT_TRUE(PumpUntil([&] { return dialog.m_Closed == 1; })) << "code 0";
    EXPECT_EQ(launcher.RegistrationWindow(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !launcher.IsProgramRunning(); }));
    EXPECT_TRUE(dialog.m_Registered.empty());
}

TEST_F(RavinorProcessTest, CrashedRavinorLeavesNoDeadButton)
{
    CDialogRecorder dialog;
    CRegistrationLauncher launcher(dialog.Handlers(), std::filesystem::path(m_Program).wstring());
    ASSERT_TRUE(launcher.Start("127.0.0.1", CLOSED_PORT));
    ASSERT_TRUE(PumpUntil([&] { return launcher.RegistrationWindow() != 0; }));
    // SIGKILL gives the program no chance to report, so the close count stays 0; the launcher
    // still sees the exit and clears the window, which lets Start run again.
    ASSERT_EQ(::kill(static_cast<pid_t>(launcher.ProgramProcessId()), SIGKILL), 0);
    ASSERT_TRUE(PumpUntil([&] { return !launcher.IsProgramRunning(); }));
    EXPECT_EQ(launcher.RegistrationWindow(), 0);
    EXPECT_EQ(dialog.m_Closed, 0);
    // The button works again.
    ASSERT_TRUE(launcher.Start("127.0.0.1", CLOSED_PORT));
    ASSERT_TRUE(PumpUntil([&] { return launcher.RegistrationWindow() != 0; }));
    ::kill(static_cast<pid_t>(launcher.ProgramProcessId()), SIGKILL);
    // Waits for the second run, killed just above, to end so no program outlives the test.
    ASSERT_TRUE(PumpUntil([&] { return !launcher.IsProgramRunning(); }));
}

}  // namespace
