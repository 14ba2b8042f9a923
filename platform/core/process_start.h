#pragma once
// Starting another program: by its path with an argument list (never a shell
// string, so no argument can split or shift the others), detached, so that
// it outlives the starter as a program started from the shell does. The
// starter learns its process id and hears when it ends (through a process
// file descriptor, which also works for a process that is not a child).
//
// Thread affinity: the UI thread.

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

class CProgramProcess final : public QObject {
public:
    explicit CProgramProcess(QObject* parent = nullptr);
    ~CProgramProcess() override;
    CProgramProcess(const CProgramProcess&) = delete;
    CProgramProcess& operator=(const CProgramProcess&) = delete;

    // Starts program with arguments; false when it cannot be started (then
    // nothing runs). A process started before is forgotten, not ended.
    bool Start(const std::wstring& program, const std::vector<std::wstring>& arguments);
    // The started process's id while it runs; 0 otherwise.
    int64_t ProcessId() const { return m_ProcessId; }
    bool IsRunning() const { return m_ProcessId != 0; }
    // Called once when the started process ends (not when it is forgotten).
    void SetFinishedHandler(std::function<void()> handler) { m_OnFinished = std::move(handler); }

private:
    void Forget();
    void OnEnded();

    int64_t m_ProcessId = 0;
    int m_ProcessFd = -1;
    QSocketNotifier* m_Notifier = nullptr;  // child of this object
    std::function<void()> m_OnFinished;
};
