/*
 * Sets up the QApplication that the core tests share, as a GoogleTest global environment that
 * picks the offscreen platform unless QT_QPA_PLATFORM is already set. It also provides the pumping
 * loops and the scoped window declared in qt_test_support.h. PumpUntil and PumpFor alternate
 * ProcessMessages with a 1 ms Sleep.
 */
#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <memory>

namespace {

class CQtApplicationEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps the argc and argv it is given, so they are members; m_Application is
        // declared last and is therefore destroyed before them.
        m_Application = std::make_unique<QApplication>(m_ArgumentCount, m_Arguments);
    }
    void TearDown() override { m_Application.reset(); }

private:
    int m_ArgumentCount = 1;
    char m_ProgramName[32] = "platform_core_tests";
    char* m_Arguments[2] = {m_ProgramName, nullptr};
    std::unique_ptr<QApplication> m_Application;
};

// Registered before main runs; GoogleTest owns the environment.
[[maybe_unused]] ::testing::Environment* const g_QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new CQtApplicationEnvironment);

} // namespace

bool PumpUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        ProcessMessages();
        Sleep(1);
    }
    // done() is asked once more after the loop, so a condition met right at the deadline still
    // counts.
    return done();
}

void PumpFor(DWORD milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        ProcessMessages();
        Sleep(1);
    }
}

CScopedWindow::CScopedWindow(WindowProcedure procedure) : m_Window(CreateWindowHandle(std::move(procedure))) {}

CScopedWindow::~CScopedWindow()
{
    // A window already destroyed inside the test is passed on here as well; the tests rely on
    // DestroyWindow returning quietly for such handles.
    DestroyWindow(m_Window);
}

HWND CScopedWindow::Get() const
{
    return m_Window;
}
