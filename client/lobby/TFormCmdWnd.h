#pragma once
// TFormCmdWnd: the administrators' command window. Command lines typed in
// the memo go to the server as lobby chat messages starting with "/", the
// memo or a file as a Lua script ("req_exec_lua"); the server's output lines
// are appended to the log (RichEditMain) by the chat handler, and its
// completions ("admin_cmd_complete", "resp_exec_lua") come to OnCmdComplete
// and OnLuaResult while the window is visible.
//
// A run of all lines sends one line at a time and waits for its completion
// on the event loop: a timer checks the wait, a completion for the line's id
// moves on. The wait ends with "执行超时" 60 s after the line was sent, and
// at once, without another send, when the connection is gone (the main
// window's teardown takes it away first). Empty lines are counted, not sent.
// Memo lines are the memo's logical lines (no word wrap).
//
// The connection is fetched afresh for every send and never kept. The server
// checks the rights of every command; the window only sends. Widgets belong
// to the window. UI thread only.

#include <QWidget>

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IClientSocket;
class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTextEdit;
class QTimer;
class QToolButton;

class TFormCmdWnd : public QWidget {
public:
    static constexpr int DesignClientWidth = 1234;
    static constexpr int DesignClientHeight = 721;
    static constexpr uint64_t RunWaitLimitMs = 60000;

    // The connection the window sends on; null when there is none.
    using ConnectionSource = std::function<IClientSocket*()>;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;
    // The file the user picks for filter and default extension; empty when
    // the choice was cancelled.
    using FilePicker = std::function<QString(const QString& filter, const QString& defaultSuffix)>;

    TFormCmdWnd(QWidget* owner, ConnectionSource connection, Clock clock = {});
    ~TFormCmdWnd() override;

    void SetUid(uint32_t uid) { m_Uid = uid; }
    void SetFilePicker(FilePicker picker) { m_PickFile = std::move(picker); }

    int NextCommandId();
    void SendCommandLine(const std::string& text, int value);
    void RunCurrentLine(bool fromButton);
    void sbRunClick();
    void sbRunAllClick();
    void sbExecLuaClick();
    void sbLoadExecLuaClick();
    void sbLoadFileClick();
    void sbClearClick();
    void OnCmdComplete(const Json::Value& document);
    void OnLuaResult(const Json::Value& document);

    // The run of all lines: whether one waits, and one check of its wait
    // (the timer's; a test drives it with its own clock).
    bool IsRunning() const { return m_Run.active; }
    void CheckRunWait();
    // Ends a run at once, sending nothing more.
    void StopRun();

    int GetLastCompletedId() const { return m_LastCompletedId; }
    int GetCommandIdCounter() const { return m_CommandId; }
    void SetCommandIdCounter(int value) { m_CommandId = value; }

    // Controls.
    QFrame* PanelMain = nullptr;
    QTextEdit* RichEditMain = nullptr;
    QSplitter* SplitterTopBottom = nullptr;
    QFrame* PanelBottom = nullptr;
    QFrame* PanelButtons = nullptr;
    QPlainTextEdit* MemoCmd = nullptr;
    QToolButton* sbRun = nullptr;
    QToolButton* sbRunAll = nullptr;
    QToolButton* sbLoadFile = nullptr;
    QToolButton* sbExecLua = nullptr;
    QToolButton* sbLoadExecLua = nullptr;
    QToolButton* sbClear = nullptr;
    QCheckBox* cbCtrlEnter = nullptr;
    QStatusBar* StatusBarMain = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateComponents();
    QToolButton* AddSpeedButton(const char* name, const QString& caption, int left, int picture);
    // Sends lines from the run's next one until one is sent and waited for,
    // or the run is over.
    void AdvanceRun();
    void FinishRun();
    void SendLuaRequest(const std::string& script, int id);
    int Ask(const QString& text, const QString& caption);
    void Inform(const QString& text, const QString& caption, unsigned icon);

    ConnectionSource m_Connection;
    Clock m_Clock;
    FilePicker m_PickFile;
    int m_CommandId = 0;
    uint32_t m_Uid = 0;
    int m_LastCompletedId = 0;

    struct Run {
        bool active = false;
        std::vector<std::string> lines;  // UTF-8
        size_t next = 0;      // index of the line after the one waited for
        int waitId = 0;       // 0: not waiting
        uint64_t sentAt = 0;  // clock at the waited line's send
    } m_Run;
    QTimer* m_RunTimer = nullptr;
};
