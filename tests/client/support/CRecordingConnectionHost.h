#pragma once
// The main window as the connection and login families see it: records each
// call as a line; the closing flag is a script member, and a test can make
// the window close after a number of wait steps (as a close arriving while a
// wait handles events).

#include <cstdint>
#include <functional>

#include "client/main/IConnectionHost.h"
#include "client/main/ISystemInfo.h"
#include "tests/client/support/CallRecorder.h"

class CRecordingConnectionHost : public IConnectionHost, public CCallRecorder {
public:
    bool IsClosing() const override { return m_Closing; }
    void PostReconnect(IClientSocket* connection) override;
    void WaitStep(DWORD milliseconds) override;
    void FocusEngineWindow() override { Record("FocusEngineWindow"); }

    // Script.
    bool m_Closing = false;
    // The window closes during this wait step (1 = the first); 0: never.
    int m_CloseAtStep = 0;
    // Runs inside each wait step, as events handled meanwhile would.
    std::function<void(int step)> m_OnWaitStep;
    int m_WaitSteps = 0;
    IClientSocket* m_LastReconnect = nullptr;
};

// Fixed facts of the program and the computer.
class CFixedSystemInfo : public ISystemInfo {
public:
    uint32_t GetProgramVersion() const override { return m_Version; }
    std::wstring GetMachineGuid() const override { return m_Guid; }
    std::optional<OsVersionInfo> GetOsVersion() const override { return m_Os; }
    ScreenSize GetScreenSize() const override { return m_Screen; }

    uint32_t m_Version = 0x01020304;
    std::wstring m_Guid = L"{12345678-9ABC-def0-1234-56789ABCDEF0}";
    std::optional<OsVersionInfo> m_Os = OsVersionInfo{6, 1, 76, "Debian GNU/Linux 12 (bookworm)", 0, 0};
    ScreenSize m_Screen{1920, 1080};
};
