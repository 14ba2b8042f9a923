#pragma once
// CRegistrationLauncher: the login dialog's side of registration. It starts
// the registration program Ravinor and takes its copy-data reports.
//
// Start (the dialog's "注册账号"): Ravinor from the program folder, with the
// argument list [lobby host as the area list gives it, lobby port, this
// launcher's window number]. The window number carries this process's id in
// its high half and the launcher's window handle in its low half, and names
// the local socket the reports come in on; only the started process is
// heard. Nothing starts while a registration window is known or the started
// process still runs.
//
// Reports (OnCopyData, the dialog's receiver): wParam must be 0; the text
// is taken only for 0 < cbData < 4096 with data (UTF-16LE up to the first
// zero unit, an odd last byte dropped), else it is empty.
//   11  the registration window := the text read as a decimal number
//   0   the registration window := 0; the dialog comes to the front
//   1   the registration window := 0; the text split at every "," (empty
//       pieces kept); the dialog takes piece 0 as account and piece 1 as
//       password when there are such pieces, and comes to the front
// The registration window also goes back to 0 when the started process
// ends, so a crashed Ravinor leaves no dead button.
//
// The password crosses only the user's private socket and is never logged.
//
// Thread affinity: the UI thread.

#include "platform/core/copydata.h"
#include "platform/core/process_start.h"
#include "platform/core/win32.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the dialog does on Ravinor's reports.
struct RegistrationHandlers {
    // Code 1: the pieces there are (account, password); the dialog fills
    // them in, unchecks the remember box, comes to the front and resets its
    // area choice.
    std::function<void(const std::optional<std::wstring>& account, const std::optional<std::wstring>& password)>
        registered;
    // Code 0: the dialog comes to the front.
    std::function<void()> closed;
};

class CRegistrationLauncher {
public:
    // program: Ravinor's path; empty means "ravinor" in the program folder.
    explicit CRegistrationLauncher(RegistrationHandlers handlers, std::wstring program = {});
    ~CRegistrationLauncher();
    CRegistrationLauncher(const CRegistrationLauncher&) = delete;
    CRegistrationLauncher& operator=(const CRegistrationLauncher&) = delete;

    // Starts Ravinor for the lobby host and port; false when one is known or
    // still runs, or it cannot be started (nothing is shown then).
    bool Start(const std::string& lobbyHost, int lobbyPort);
    // Another program to start in Ravinor's place (the tests' stand-in).
    void SetProgram(std::wstring program) { m_Program = std::move(program); }
    void OnCopyData(WPARAM wParam, const COPYDATASTRUCT* data);

    // The registration window Ravinor reported (0: none known).
    int32_t RegistrationWindow() const { return m_RegistrationWindow; }
    bool IsProgramRunning() const { return m_Process.IsRunning(); }
    int64_t ProgramProcessId() const { return m_Process.ProcessId(); }
    // The window reports are delivered to, and the number that names it.
    HWND Window() const { return m_Window; }
    uint64_t WindowNumber() const;
    // Connections from other processes turned away.
    int Refusals() const { return m_Receiver.Refusals(); }

private:
    RegistrationHandlers m_Handlers;
    std::wstring m_Program;
    HWND m_Window = nullptr;
    CCopyDataReceiver m_Receiver;
    CProgramProcess m_Process;
    int32_t m_RegistrationWindow = 0;
};

// The payload's text as the dialog takes it.
std::wstring CopyDataText(const COPYDATASTRUCT* data);
// Ravinor's argument list.
std::vector<std::wstring> RegistrationArguments(const std::string& lobbyHost, int lobbyPort, uint64_t windowNumber);
