#pragma once
// Copy-data between programs: one program hands a short report (a code and a
// few bytes) to a window of another program, which handles it synchronously
// as WM_COPYDATA with a COPYDATASTRUCT, the way Win32 programs do.
//
// Channel: a local socket whose name is made from the user id and the
// receiving window's 64-bit number, in the user's runtime folder
// (XDG_RUNTIME_DIR), else in the user's own folder "quenlo-copydata-<uid>"
// in the temporary folder, made with mode 0700; a folder of that name that
// is a link, another user's or open to others is not used (nothing is sent
// or received then). The socket has user-only access. Both ends check the
// other with SO_PEERCRED: the sender writes only to a listener of its own
// user; the receiver takes reports only from the one process it was told to
// accept (same user and that process id). Every other peer is disconnected
// unheard.
//
// One report per connection, little-endian:
//   sender   -> receiver   u64 code (dwData), u32 byte count (cbData), the bytes
//   receiver -> sender     i64 the window procedure's result
// A byte count above COPYDATA_MAX_BYTES closes the connection unheard.
//
// Thread affinity: the UI thread.

#include "platform/core/win32.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <string>
#include <unordered_map>

class QLocalServer;
class QLocalSocket;

struct COPYDATASTRUCT {
    uintptr_t dwData = 0;   // the code
    DWORD cbData = 0;       // bytes at lpData
    const void* lpData = nullptr;  // null when cbData is 0
};

// The codes the registration program reports to the login dialog with.
constexpr uintptr_t COPYDATA_REG_NONE = 0;      // closed without a new account
constexpr uintptr_t COPYDATA_REG_DONE = 1;      // "account,password"
constexpr uintptr_t COPYDATA_REG_STARTED = 11;  // its window handle, decimal

// The largest report a receiver reads.
constexpr DWORD COPYDATA_MAX_BYTES = 64 * 1024;
// How long SendCopyData waits for the connection and for the answer.
constexpr int COPYDATA_SEND_WAIT_MS = 3000;

// The socket path that reports to windowNumber go to, for this user; empty
// when the folder is not one to use (see above).
std::string CopyDataSocketPath(uint64_t windowNumber);

// Sends one report to the receiver of windowNumber and waits for its answer.
// False, quietly, when nobody listens, the listener is another user's, the
// receiver refuses this process or no answer comes in time. The bytes go as
// they are (the callers send UTF-16LE text).
bool SendCopyData(uint64_t windowNumber, uintptr_t code, const std::string& bytes,
                  int waitMs = COPYDATA_SEND_WAIT_MS);

// The callers' payload text: UTF-16LE without a terminator, and back. The
// way back drops an odd last byte, ends at the first zero unit and turns an
// unpaired surrogate into U+FFFD, so it never reads past the bytes given.
std::string WideToUtf16Le(const std::wstring& text);
std::wstring Utf16LeToWide(const std::string& bytes);

class CCopyDataReceiver final : public QObject {
public:
    // Reports go to window as WM_COPYDATA (wParam 0, lParam the
    // COPYDATASTRUCT, valid only during the call); windowNumber names the
    // socket. Nothing is accepted until AcceptProcess names a sender.
    CCopyDataReceiver(HWND window, uint64_t windowNumber, QObject* parent = nullptr);
    ~CCopyDataReceiver() override;
    CCopyDataReceiver(const CCopyDataReceiver&) = delete;
    CCopyDataReceiver& operator=(const CCopyDataReceiver&) = delete;

    // Takes the socket name (a stale socket file of an ended process is
    // replaced); false when it cannot.
    bool Listen();
    bool IsListening() const;
    // The only process whose reports are taken from now on; 0 takes none.
    void AcceptProcess(int64_t processId) { m_AcceptedProcess = processId; }
    int64_t AcceptedProcess() const { return m_AcceptedProcess; }
    // Connections turned away so far (wrong process or user).
    int Refusals() const { return m_Refusals; }

private:
    struct CPending {
        QByteArray bytes;
    };
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);
    bool IsAcceptedPeer(QLocalSocket* socket) const;

    HWND m_Window;
    uint64_t m_WindowNumber;
    QLocalServer* m_Server = nullptr;  // child of this object
    int64_t m_AcceptedProcess = 0;
    int m_Refusals = 0;
    std::unordered_map<QLocalSocket*, CPending> m_Pending;
};
