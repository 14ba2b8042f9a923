/*
 * A nonblocking socket pair serves as the pipe. The constructor installs the handler for both
 * signals and a read notifier on end 0. OnSignal drains the queued bytes before it asks once for
 * the close. The destructor restores the default actions before it closes both ends.
 */
#include "client/kavrel/CCloseSignals.h"

#include "qnp/log.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] read by the UI thread, [1] written by the handler.
int g_SignalPipe[2] = {-1, -1};

void OnCloseSignal(int)
{
    const char byte = 1;
    // Nothing else is safe in a handler; a full pipe already has a request.
    [[maybe_unused]] const ssize_t written = ::write(g_SignalPipe[1], &byte, 1);
}

}  // namespace

CCloseSignals::CCloseSignals(std::function<void()> requestClose, QObject* parent)
    : QObject(parent), m_RequestClose(std::move(requestClose))
{
    // An open pipe means another instance already watches. The notifier then stays null, so
    // IsInstalled reports false and the destructor undoes nothing.
    if (g_SignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_SignalPipe) != 0) {
        Log(3, "The close signals cannot be watched");
        return;
    }
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    // A call interrupted by the signal resumes instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    m_Notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, [this] { OnSignal(); });
}

CCloseSignals::~CCloseSignals()
{
    if (!m_Notifier)
        return;
    // The defaults come back before the ends close, so a late signal never writes to a closed
    // descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    delete m_Notifier;
    m_Notifier = nullptr;
    ::close(g_SignalPipe[0]);
    ::close(g_SignalPipe[1]);
    g_SignalPipe[0] = g_SignalPipe[1] = -1;
}

void CCloseSignals::OnSignal()
{
    char bytes[16];
    // The read end is nonblocking, so the loop ends once it is empty. Several signals that came in
    // between give a single close request.
    while (::read(g_SignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_RequestClose)
        m_RequestClose();
}
