/*
 * A tool window for sending command lines and Lua scripts over the client connection and logging
 * their completion. Lines come from MemoCmd; Ctrl+Enter and the run button send the line under the
 * cursor. sbRunAllClick copies the memo's lines into m_Run, and AdvanceRun sends the next
 * non-empty line with a fresh id and starts a 50 ms timer. CheckRunWait then either advances, when
 * OnCmdComplete has recorded that id, or stops the run on a disconnect or after RunWaitLimitMs.
 * The connection is fetched anew through m_Connection at each use and may be absent; m_Clock
 * supplies the milliseconds used for the timeout.
 */
#include "client/lobby/TFormCmdWnd.h"

#include "client/lobby/CommandWindowSends.h"
#include "client/lobby/RichText.h"
#include "platform/core/form_position.h"
#include "platform/core/messagebox.h"
#include "platform/core/qtstrings.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ButtonWidth = 120;
constexpr int ButtonHeight = 28;
constexpr int BottomPanelHeight = 210;
constexpr int StatusPanelWidth = 80;
constexpr int RunCheckIntervalMs = 50;
constexpr uint32_t CompletionColour = 0x7F7F7F;  // grey, 0x00BBGGRR

uint64_t MonotonicMs()
{
    // The static timer starts on the first call, so values count from first use; only differences
    // between them are used.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<uint64_t>(timer.elapsed());
}

// The two states of a speed button's picture: a coloured sign, brighter
// while the mouse is over the button.
QIcon SpeedButtonPicture(int picture)
{
    static const QColor Colours[] = {QColor(46, 125, 50),  QColor(21, 101, 192), QColor(121, 85, 72),
                                     QColor(106, 27, 154), QColor(0, 131, 143),  QColor(198, 40, 40)};
    // The button's picture index selects the colour. Normal, Active (drawn while the mouse is over
    // the auto-raise button) and Disabled each get their own pixmap.
    const QColor colour = Colours[picture % 6];
    const auto draw = [picture](const QColor& fill) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        switch (picture) {
        case 0:    // run the current line: one arrow
        case 3: {  // run Lua: one arrow
            const QPointF arrow[] = {{4, 2}, {14, 8}, {4, 14}};
            painter.drawPolygon(arrow, 3);
            break;
        }
        case 1:    // run all lines: two arrows
        case 4: {  // load and run Lua: two arrows
            const QPointF first[] = {{1, 3}, {8, 8}, {1, 13}};
            const QPointF second[] = {{8, 3}, {15, 8}, {8, 13}};
            painter.drawPolygon(first, 3);
            painter.drawPolygon(second, 3);
            break;
        }
        case 2:  // load a file: a folder
            painter.drawRect(QRectF(1, 5, 14, 9));
            painter.drawRect(QRectF(1, 3, 6, 3));
            break;
        default:  // clear: a cross
            painter.setPen(QPen(fill, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(3, 3), QPointF(13, 13));
            painter.drawLine(QPointF(13, 3), QPointF(3, 13));
            break;
        }
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(draw(colour), QIcon::Normal);
    icon.addPixmap(draw(colour.lighter(150)), QIcon::Active);
    icon.addPixmap(draw(QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}

// The memo's lines as the memo shows them: a final line break opens no
// further line, and an empty memo has none.
std::vector<std::string> MemoLines(const QPlainTextEdit& memo)
{
    // Example: "a\nb\n" gives "a", "b", while "a\n\nb" gives "a", "", "b"; empty lines are kept
    // here and skipped later, during the run.
    std::vector<std::string> lines;
    const QString text = memo.toPlainText();
    if (text.isEmpty())
        return lines;
    QStringList pieces = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        pieces.removeLast();
    for (const QString& piece : pieces)
        lines.push_back(Utf8FromQString(piece));
    return lines;
}

}  // namespace

TFormCmdWnd::TFormCmdWnd(QWidget* owner, ConnectionSource connection, Clock clock)
    : QWidget(owner, Qt::Window), m_Connection(std::move(connection)), m_Clock(std::move(clock))
{
    // Without a supplied clock, the monotonic clock is used, so the timeout never sees wall-clock
    // jumps.
    if (!m_Clock)
        m_Clock = MonotonicMs;
    // The picker returns an empty QString when cancelled or when nothing was selected; the callers
    // treat that as "do nothing".
    m_PickFile = [this](const QString& filter, const QString& defaultSuffix) {
        QFileDialog dialog(this);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    };
    // The timer exists before any button can start a run. StopRun checks for it all the same.
    m_RunTimer = new QTimer(this);
    m_RunTimer->setInterval(RunCheckIntervalMs);
    connect(m_RunTimer, &QTimer::timeout, this, [this] { CheckRunWait(); });
    CreateComponents();
    // FormCreate.
    RichEditMain->clear();
    MemoCmd->clear();
}

TFormCmdWnd::~TFormCmdWnd()
{
    // Stops the polling timer so that no CheckRunWait runs while the window is being torn down.
    StopRun();
}

void TFormCmdWnd::CreateComponents()
{
    setObjectName("FormCmdWnd");
    setWindowTitle(QStringLiteral("命令"));
    QFont formFont(QStringLiteral("新宋体"));
    formFont.setPixelSize(16);
    setFont(formFont);
    resize(DesignClientWidth, DesignClientHeight);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    PanelMain = new QFrame(this);
    PanelMain->setObjectName("PanelMain");
    formLayout->addWidget(PanelMain);
    auto* mainLayout = new QVBoxLayout(PanelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    // The log above, the input below, split by a bar that moves vertically.
    SplitterTopBottom = new QSplitter(Qt::Vertical, PanelMain);
    SplitterTopBottom->setObjectName("SplitterTopBottom");
    SplitterTopBottom->setHandleWidth(3);
    SplitterTopBottom->setChildrenCollapsible(false);
    mainLayout->addWidget(SplitterTopBottom, 1);

    RichEditMain = new QTextEdit(SplitterTopBottom);
    RichEditMain->setObjectName("RichEditMain");
    RichEditMain->setReadOnly(true);
    RichEditMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SplitterTopBottom->addWidget(RichEditMain);

    PanelBottom = new QFrame(SplitterTopBottom);
    PanelBottom->setObjectName("PanelBottom");
    SplitterTopBottom->addWidget(PanelBottom);
    // With these stretch factors, resizing the window changes only the log's height; the bottom
    // panel starts at 210 pixels.
    SplitterTopBottom->setStretchFactor(0, 1);
    SplitterTopBottom->setStretchFactor(1, 0);
    SplitterTopBottom->setSizes({DesignClientHeight - BottomPanelHeight, BottomPanelHeight});
    auto* bottomLayout = new QVBoxLayout(PanelBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);

    PanelButtons = new QFrame(PanelBottom);
    PanelButtons->setObjectName("PanelButtons");
    PanelButtons->setFixedHeight(ButtonHeight);
    bottomLayout->addWidget(PanelButtons);
    // Buttons sit 126 pixels apart: 120 wide plus a 6-pixel gap. The last number picks the
    // picture.
    sbRun = AddSpeedButton("sbRun", QStringLiteral("执行当前行"), 0, 0);
    sbRunAll = AddSpeedButton("sbRunAll", QStringLiteral("执行全部行"), 126, 1);
    sbLoadFile = AddSpeedButton("sbLoadFile", QStringLiteral("加载文件"), 252, 2);
    sbExecLua = AddSpeedButton("sbExecLua", QStringLiteral("运行Lua"), 378, 3);
    sbLoadExecLua = AddSpeedButton("sbLoadExecLua", QStringLiteral("加载运行Lua"), 504, 4);
    sbClear = AddSpeedButton("sbClear", QStringLiteral("清除显示"), 630, 5);
    connect(sbRun, &QToolButton::clicked, this, [this] { sbRunClick(); });
    connect(sbRunAll, &QToolButton::clicked, this, [this] { sbRunAllClick(); });
    connect(sbLoadFile, &QToolButton::clicked, this, [this] { sbLoadFileClick(); });
    connect(sbExecLua, &QToolButton::clicked, this, [this] { sbExecLuaClick(); });
    connect(sbLoadExecLua, &QToolButton::clicked, this, [this] { sbLoadExecLuaClick(); });
    connect(sbClear, &QToolButton::clicked, this, [this] { sbClearClick(); });
    cbCtrlEnter = new QCheckBox(QStringLiteral("Ctrl+Enter执行"), PanelButtons);
    cbCtrlEnter->setObjectName("cbCtrlEnter");
    cbCtrlEnter->setChecked(true);
    cbCtrlEnter->adjustSize();
    // Placed after the six buttons and centred vertically in the 28-pixel row.
    cbCtrlEnter->move(776, (ButtonHeight - cbCtrlEnter->height()) / 2);

    MemoCmd = new QPlainTextEdit(PanelBottom);
    MemoCmd->setObjectName("MemoCmd");
    // Lines are the memo's own lines, the same for running one or all.
    MemoCmd->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoCmd->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The filter catches Ctrl+Enter before the memo turns it into a line break.
    MemoCmd->installEventFilter(this);
    bottomLayout->addWidget(MemoCmd, 1);

    StatusBarMain = new QStatusBar(this);
    StatusBarMain->setObjectName("StatusBarMain");
    StatusBarMain->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBarMain);
    StatusPanel1 = new QLabel(StatusBarMain);
    for (QLabel* panel : {StatusPanel0, StatusPanel1}) {
        panel->setMinimumWidth(StatusPanelWidth);
        StatusBarMain->addWidget(panel);
    }
    formLayout->addWidget(StatusBarMain);
}

QToolButton* TFormCmdWnd::AddSpeedButton(const char* name, const QString& caption, int left, int picture)
{
    auto* button = new QToolButton(PanelButtons);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(SpeedButtonPicture(picture));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setGeometry(left, 0, ButtonWidth, ButtonHeight);
    return button;
}

void TFormCmdWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opens centred on the main form, wholly on the screen.
    if (!event->spontaneous())
        PlaceFormCentred(*this, parentWidget());
    // Focus goes to the memo on every show, spontaneous ones included, so typing can start at
    // once.
    MemoCmd->setFocus();
}

bool TFormCmdWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MemoCmd && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // With the box unchecked, Ctrl+Enter is passed on and the memo inserts a line break as
        // usual.
        if (enter && (key->modifiers() & Qt::ControlModifier) && cbCtrlEnter->isChecked()) {
            RunCurrentLine(false);
            return true;  // no line break
        }
    }
    return QWidget::eventFilter(watched, event);
}

int TFormCmdWnd::NextCommandId()
{
    return ::NextCommandId(m_CommandId);
}

void TFormCmdWnd::SendCommandLine(const std::string& text, int value)
{
    ::SendCommandLine(m_Connection ? m_Connection() : nullptr, m_Uid, text, value);
}

void TFormCmdWnd::RunCurrentLine(bool fromButton)
{
    // Without wrapping, a block is one memo line, so the block number is the line under the
    // cursor.
    const int index = MemoCmd->textCursor().blockNumber();
    const int count = MemoCmd->document()->blockCount();
    if (index < 0 || index >= count)
        return;
    StatusPanel0->clear();
    StatusPanel1->clear();
    // The value 0 is passed for the line, not an id from the window's counter.
    SendCommandLine(Utf8FromQString(MemoCmd->document()->findBlockByNumber(index).text()), 0);
    // When a single-line memo is run by Ctrl+Enter, its text is selected, so the next typing
    // replaces the command.
    if (!fromButton && count == 1)
        MemoCmd->selectAll();
}

void TFormCmdWnd::sbRunClick()
{
    RunCurrentLine(true);
}

void TFormCmdWnd::sbRunAllClick()
{
    // One run at a time: the one under way keeps its lines.
    if (m_Run.active)
        return;
    std::vector<std::string> lines = MemoLines(*MemoCmd);
    if (lines.empty())
        return;
    // Anything but IDYES from the question box cancels the run before any state changes.
    if (Ask(QStringLiteral("确定要执行全部行？"), QStringLiteral("执行全部行")) != IDYES)
        return;
    // Clears the completion id left over from earlier commands before the new run's first wait.
    m_LastCompletedId = 0;
    StatusPanel0->setText(QStringLiteral("运行中..."));
    // Resets the line index, waited id and send time from any earlier run.
    m_Run = Run{};
    m_Run.active = true;
    m_Run.lines = std::move(lines);
    AdvanceRun();
}

void TFormCmdWnd::AdvanceRun()
{
    // Empty lines only update the status and are skipped. Example: for "a", "", "b", the first
    // call sends "a"; after its completion the next call skips "" and sends "b".
    while (m_Run.active && m_Run.next < m_Run.lines.size()) {
        const size_t index = m_Run.next++;
        StatusPanel0->setText(QStringLiteral("运行 %1/%2").arg(index + 1).arg(m_Run.lines.size()));
        const std::string& line = m_Run.lines[index];
        if (line.empty())
            continue;
        IClientSocket* connection = m_Connection ? m_Connection() : nullptr;
        // The connection is checked before every line; a missing or closed one ends the run with a
        // status message instead of sending.
        if (!connection || !connection->IsConnected()) {
            StopRun();
            StatusPanel0->setText(QStringLiteral("连接已断开"));
            return;
        }
        m_Run.waitId = NextCommandId();
        ::SendCommandLine(connection, m_Uid, line, m_Run.waitId);
        // The send time is taken after sending, and the timeout counts from it.
        m_Run.sentAt = m_Clock();
        m_RunTimer->start();
        return;
    }
    // Reached only once no lines remain to send, so the run ends with the completion message.
    if (m_Run.active)
        FinishRun();
}

void TFormCmdWnd::CheckRunWait()
{
    // Also ignores timer ticks that arrive after a stop, and the checks made while no line is
    // being waited for.
    if (!m_Run.active || m_Run.waitId == 0)
        return;
    IClientSocket* connection = m_Connection ? m_Connection() : nullptr;
    if (!connection || !connection->IsConnected()) {
        StopRun();
        StatusPanel0->setText(QStringLiteral("连接已断开"));
        return;
    }
    // Completion is matched by id alone, against the last id OnCmdComplete recorded.
    if (m_LastCompletedId == m_Run.waitId) {
        m_Run.waitId = 0;
        m_RunTimer->stop();
        AdvanceRun();
        return;
    }
    const uint64_t now = m_Clock();
    // The first test keeps a clock reading earlier than sentAt from wrapping the unsigned
    // difference into a huge value and ending the run at once.
    if (now >= m_Run.sentAt && now - m_Run.sentAt > RunWaitLimitMs) {
        // next was already advanced past the line being waited for, so it is that line's 1-based
        // number and next − 1 is its index.
        const size_t lineNumber = m_Run.next;
        const QString line = ToQString(m_Run.lines[lineNumber - 1]);
        StopRun();
        StatusPanel0->setText(QStringLiteral("超时结束"));
        Inform(QStringLiteral("执行超时，当前行:%1, 命令:%2").arg(lineNumber).arg(line), QStringLiteral("执行超时"),
               MB_ICONERROR);
    }
}

void TFormCmdWnd::FinishRun()
{
    // Stops first, so the information box below cannot interleave with another timer check.
    StopRun();
    StatusPanel0->setText(QStringLiteral("执行完毕"));
    Inform(QStringLiteral("已执行完全部命令。"), QStringLiteral("执行完毕"), MB_ICONINFORMATION);
}

void TFormCmdWnd::StopRun()
{
    // The lines stay in m_Run; the next run replaces the whole struct.
    m_Run.active = false;
    m_Run.waitId = 0;
    if (m_RunTimer)
        m_RunTimer->stop();
}

void TFormCmdWnd::sbExecLuaClick()
{
    const std::string script = TrimLuaScript(Utf8FromQString(MemoCmd->toPlainText()));
    // Nothing is sent, and no id is taken, for a script that is empty after TrimLuaScript.
    if (script.empty())
        return;
    const int id = NextCommandId();  // used up even when the user declines
    if (Ask(QStringLiteral("运行ID:%1, 确定要当作Lua脚本运行？").arg(id), QStringLiteral("运行Lua")) != IDYES)
        return;
    SendLuaRequest(script, id);
}

void TFormCmdWnd::sbLoadExecLuaClick()
{
    const QString path =
        m_PickFile(QStringLiteral("Lua脚本文件(*.lua) (*.lua);;全部文件(*.*) (*)"), QStringLiteral("lua"));
    if (path.isEmpty())
        return;
    // The file is read as UTF-8 and sent without trimming and without a question, unlike
    // sbExecLuaClick.
    const std::string script = WideToUtf8(ReadTextFile(FromQString(path), kTextUtf8));
    SendLuaRequest(script, NextCommandId());
}

void TFormCmdWnd::sbLoadFileClick()
{
    const QString path =
        m_PickFile(QStringLiteral("文本文件(*.txt) (*.txt);;全部文件(*.*) (*)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    // Replaces the memo's whole text; the log is left as it is.
    MemoCmd->setPlainText(ToQString(ReadTextFile(FromQString(path), kTextUtf8)));
}

void TFormCmdWnd::sbClearClick()
{
    RichEditMain->clear();
}

void TFormCmdWnd::SendLuaRequest(const std::string& script, int id)
{
    IClientSocket* connection = m_Connection ? m_Connection() : nullptr;
    // A missing or closed connection is reported in the status bar and nothing is sent.
    if (!connection || !connection->IsConnected()) {
        StatusPanel0->setText(QStringLiteral("未连接服务器，Lua脚本未发送"));
        return;
    }
    // A false result from SendJSON is reported in StatusPanel0, leaving the window otherwise
    // unchanged.
    if (!connection->SendJSON(0, LuaRequestText(script, id)))
        StatusPanel0->setText(QStringLiteral("Lua脚本过长，未发送"));
}

void TFormCmdWnd::OnCmdComplete(const Json::Value& document)
{
    // The id and time are read as 64-bit values. The id is narrowed to 32 bits, both for the run's
    // comparison and for the log line.
    const int64_t id = qnp::JsonInt64(document, "id");
    const int64_t time = qnp::JsonInt64(document, "time");
    // Recorded whether or not a run is active, so CheckRunWait can compare it with the id being
    // waited for.
    m_LastCompletedId = static_cast<int32_t>(id);
    ::AppendRichText(RichEditMain, CompletionColour,
                     FromQString(QStringLiteral("命令 ID:%1 执行完毕, 耗时 %2 us.\n")
                                     .arg(static_cast<int32_t>(id))
                                     .arg(static_cast<int32_t>(time))),
                     false, false, false, false);
    // The status bar shows the full 64-bit time, whereas the log line narrows it to 32 bits.
    StatusPanel1->setText(QStringLiteral("耗时: %1 us").arg(time));
    // The run moves on from the event loop, not inside the dispatch of this
    // answer.
    if (m_Run.active && m_Run.waitId == m_LastCompletedId)
        QTimer::singleShot(0, this, [this] { CheckRunWait(); });
}

void TFormCmdWnd::OnLuaResult(const Json::Value& document)
{
    const QString error = ToQString(qnp::JsonString(document, "err"));
    const auto id = static_cast<int32_t>(qnp::JsonInt64(document, "id"));
    const int64_t time = qnp::JsonInt64(document, "time");
    // An empty "err" counts as success; any other text is shown in an error box.
    if (error.isEmpty()) {
        StatusPanel1->setText(QStringLiteral("耗时: %1 us").arg(time));
        Inform(QStringLiteral("运行ID:%1, 耗时:%2us, 脚本成功运行完毕。").arg(id).arg(time),
               QStringLiteral("Lua运行结果"), MB_ICONINFORMATION);
    } else {
        StatusPanel1->clear();
        Inform(QStringLiteral("运行ID:%1, 脚本成失败。错误内容: %2").arg(id).arg(error), QStringLiteral("Lua运行结果"),
               MB_ICONERROR);
    }
}

int TFormCmdWnd::Ask(const QString& text, const QString& caption)
{
    // Returns the message box's button code, which callers compare with IDYES.
    return MessageBox(this, FromQString(text), FromQString(caption), MB_ICONQUESTION | MB_YESNO);
}

void TFormCmdWnd::Inform(const QString& text, const QString& caption, unsigned icon)
{
    MessageBox(this, FromQString(text), FromQString(caption), icon | MB_OK);
}
