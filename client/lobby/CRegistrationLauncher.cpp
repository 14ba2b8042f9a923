/*
 * Launches the registration program as a child process and turns the copy-data messages it sends
 * to a hidden window into calls on the dialog's handlers. The hidden window forwards WM_COPYDATA
 * to OnCopyData. The receiver listens under the window's number and accepts only the started
 * process id. The process's finish handler resets both the known registration window and the
 * accepted id.
 */
#include "client/lobby/CRegistrationLauncher.h"

#include <unistd.h>

#include "qnp/log.h"
#include "util/numbers.h"
#include "util/paths.h"
#include "util/strings.h"
#include "util/textconv.h"

namespace {

// Payloads of this many bytes or more count as empty text.
constexpr DWORD COPYDATA_TEXT_LIMIT = 4096;

HWND MakeWindow(CRegistrationLauncher* launcher)
{
    // Messages other than WM_COPYDATA are answered with 0 and ignored; the lambda holds the raw
    // launcher pointer, which is why the destructor destroys the window.
    return CreateWindowHandle([launcher](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COPYDATA)
            launcher->OnCopyData(wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return 0;
    });
}

uint64_t NumberOf(HWND window)
{
    // The process id goes in the high 32 bits and the handle's low 32 bits in the low half: pid
    // 0x1234 with handle 0x5678 gives 0x0000123400005678.
    return static_cast<uint64_t>(::getpid()) << 32 | (reinterpret_cast<uintptr_t>(window) & 0xFFFFFFFFu);
}

}  // namespace

std::wstring CopyDataText(const COPYDATASTRUCT* data)
{
    // A missing struct, a zero length, a length of 4096 or more, or null data each give empty
    // text.
    if (!data || data->cbData == 0 || data->cbData >= COPYDATA_TEXT_LIMIT || !data->lpData)
        return {};
    return Utf16LeToWide(std::string(static_cast<const char*>(data->lpData), data->cbData));
}

std::vector<std::wstring> RegistrationArguments(const std::string& lobbyHost, int lobbyPort, uint64_t windowNumber)
{
    return {Utf8ToWide(lobbyHost), std::to_wstring(lobbyPort), std::to_wstring(windowNumber)};
}

CRegistrationLauncher::CRegistrationLauncher(RegistrationHandlers handlers, std::wstring program)
    : m_Handlers(std::move(handlers)),
      m_Program(program.empty() ? GetModuleFolder() + L"/ravinor" : std::move(program)),
      m_Window(MakeWindow(this)),
      m_Receiver(m_Window, NumberOf(m_Window))
{
    m_Process.SetFinishedHandler([this] {
        m_RegistrationWindow = 0;
        m_Receiver.AcceptProcess(0);
    });
}

CRegistrationLauncher::~CRegistrationLauncher()
{
    DestroyWindow(m_Window);
}

uint64_t CRegistrationLauncher::WindowNumber() const
{
    return NumberOf(m_Window);
}

bool CRegistrationLauncher::Start(const std::string& lobbyHost, int lobbyPort)
{
    // A second start while a registration window is known or the program runs is refused.
    if (m_RegistrationWindow != 0 || m_Process.IsRunning())
        return false;
    // A failed listen is logged but does not stop the start; the program then runs without being
    // heard.
    if (!m_Receiver.Listen())
        Log(3, "Ravinor's reports cannot be received; it starts without them");
    if (!m_Process.Start(m_Program, RegistrationArguments(lobbyHost, lobbyPort, WindowNumber()))) {
        Log(4, "Ravinor cannot be started");
        return false;
    }
    // From here on, only the started process's connections are accepted.
    m_Receiver.AcceptProcess(m_Process.ProcessId());
    return true;
}

void CRegistrationLauncher::OnCopyData(WPARAM wParam, const COPYDATASTRUCT* data)
{
    if (wParam != 0 || !data)
        return;
    const std::wstring text = CopyDataText(data);
    switch (data->dwData) {
    case COPYDATA_REG_STARTED:
        m_RegistrationWindow = ParseLeadingInt32(WideToAnsi(text));
        break;
    case COPYDATA_REG_NONE:
        m_RegistrationWindow = 0;
        if (m_Handlers.closed)
            m_Handlers.closed();
        break;
    case COPYDATA_REG_DONE: {
        m_RegistrationWindow = 0;
        std::vector<std::wstring> pieces;
        SplitStringW(text, L",", pieces);
        // Missing pieces leave the optionals empty: "abc,xyz" gives account abc and password xyz,
        // while text without a comma gives only an account.
        std::optional<std::wstring> account, password;
        if (!pieces.empty())
            account = pieces[0];
        if (pieces.size() >= 2)
            password = pieces[1];
        if (m_Handlers.registered)
            m_Handlers.registered(account, password);
        break;
    }
    default:
        break;
    }
}
