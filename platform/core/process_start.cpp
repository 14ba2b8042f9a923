/*
 * Starts a program detached through QProcess, then opens a process descriptor for its id and
 * watches it with a QSocketNotifier, whose firing means the process has ended. Forget releases the
 * notifier and the descriptor and clears the id, both before each new start and when the end is
 * seen. That ordering makes the handler run at most once per start.
 */
#include "platform/core/process_start.h"

#include "platform/core/qtstrings.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

namespace {

// A descriptor that becomes readable when the process ends; -1 when the
// kernel has none to give (the end is then not reported).
int OpenProcessFd(int64_t processId)
{
#ifdef SYS_pidfd_open
    // A failing call also returns -1, so callers only need to check the sign.
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
#else
    return -1;
#endif
}

}  // namespace

CProgramProcess::CProgramProcess(QObject* parent) : QObject(parent) {}

CProgramProcess::~CProgramProcess()
{
    Forget();
}

bool CProgramProcess::Start(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    Forget();
    QStringList list;
    for (const std::wstring& argument : arguments)
        list.append(ToQString(argument));
    qint64 processId = 0;
    // An id of zero or less counts as failure even when startDetached reports success.
    if (!QProcess::startDetached(ToQString(program), list, QString(), &processId) || processId <= 0)
        return false;
    m_ProcessId = processId;
    m_ProcessFd = OpenProcessFd(processId);
    // Without a descriptor the start still succeeds, and the id stays set until the next Start or
    // destruction.
    if (m_ProcessFd < 0) {
        qWarning("the end of process %lld cannot be watched", static_cast<long long>(processId));
        return true;
    }
    m_Notifier = new QSocketNotifier(m_ProcessFd, QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, [this] { OnEnded(); });
    return true;
}

void CProgramProcess::Forget()
{
    delete m_Notifier;
    m_Notifier = nullptr;
    if (m_ProcessFd >= 0)
        ::close(m_ProcessFd);
    m_ProcessFd = -1;
    m_ProcessId = 0;
}

void CProgramProcess::OnEnded()
{
    // Cleared first, so the handler sees IsRunning false and can call Start again.
    Forget();
    if (!m_OnFinished)
        return;
    // Exceptions are logged and do not propagate out of the notifier's signal.
    try {
        m_OnFinished();
    } catch (const std::exception& error) {
        qWarning("program end handler failed: %s", error.what());
    } catch (...) {
        qWarning("program end handler failed: unknown exception");
    }
}
