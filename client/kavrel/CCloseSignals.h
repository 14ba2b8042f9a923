#pragma once
// SIGINT and SIGTERM ask the main window to close, as a click on its close
// box does (the close query decides). The handler only writes a byte into a
// pipe; the UI thread reads it through a socket notifier and runs the close
// request on the event loop.
//
// One instance per process. UI thread, apart from the signal handler.

#include <QObject>

#include <functional>

class QSocketNotifier;

class CCloseSignals : public QObject {
public:
    // Without a pipe (logged) the signals keep their default action.
    explicit CCloseSignals(std::function<void()> requestClose, QObject* parent = nullptr);
    ~CCloseSignals() override;
    CCloseSignals(const CCloseSignals&) = delete;
    CCloseSignals& operator=(const CCloseSignals&) = delete;

    bool IsInstalled() const { return m_Notifier != nullptr; }

private:
    void OnSignal();

    std::function<void()> m_RequestClose;
    QSocketNotifier* m_Notifier = nullptr;  // child of this object
};
