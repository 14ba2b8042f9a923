// The administrators' command window: command ids, command lines and Lua
// requests as sent, running one line or all of them, and the answers.

#include "client/lobby/CommandWindowSends.h"
#include "client/lobby/RichText.h"
#include "client/lobby/TFormCmdWnd.h"
#include "platform/core/messagebox.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "tests/client/support/CRecordingClientSocket.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "lobby_test_application.h"

#include <filesystem>
#include <fstream>

namespace {

// Decodes the chat message sent at index, skipping the 2-byte id at the front of the package; at()
// fails loudly on a bad index.
qnp::CChatMsg SentChat(const CRecordingClientSocket& socket, size_t index)
{
    qnp::CChatMsg message;
    const std::vector<uint8_t>& package = socket.m_SentPackages.at(index);
    qnp::bistream in(package.data() + 2, package.size() - 2);  // after the id
    message.read(in);
    return message;
}

TEST(CommandWindowSends, CommandIdsRunFromOneAndWrap)
{
    // Ids count up from 1 and wrap after 2,000,000,000 back to 1, so 0 and the wrap both yield 1.
    const std::pair<int, int> cases[] = {{0, 1}, {41, 42}, {1999999999, 2000000000}, {2000000000, 1}};
    for (const auto& [before, after] : cases) {
        int counter = before;
        EXPECT_EQ(NextCommandId(counter), after) << before;
        EXPECT_EQ(counter, after);
    }
}

TEST(CommandWindowSends, CommandLinesGoOutAsLobbyChatWithSlashAndCut)
{
    // Ten bytes over the limit, so both long cases must be cut.
    const std::string longLine(LargestCommandLineBytes + 10, 'a');
    // A missing slash is added in front, so the unslashed long line keeps LargestCommandLineBytes
    // - 1 of its own bytes and the whole sent text is exactly LargestCommandLineBytes; a line
    // already slashed is only cut.
    const std::pair<std::string, std::string> cases[] = {
        {"online", "/online"},
        {"/online", "/online"},
        {"/notice 你好", "/notice 你好"},
        {longLine, "/" + longLine.substr(0, LargestCommandLineBytes - 1)},
        {"/" + longLine, ("/" + longLine).substr(0, LargestCommandLineBytes)},
    };
    for (const auto& [line, sent] : cases) {
        CRecordingClientSocket socket;
        ASSERT_TRUE(SendCommandLine(&socket, 77, line, -1)) << line.substr(0, 20);
        ASSERT_EQ(socket.SentIds(), std::vector<uint16_t>{qnp::CChatMsg::ID});
        const qnp::CChatMsg message = SentChat(socket, 0);
        EXPECT_EQ(message.text, sent);
        EXPECT_EQ(message.channel, 0);
        EXPECT_EQ(message.flagB, 0);
        EXPECT_EQ(message.flagC, 0);
        EXPECT_EQ(message.scope, 3);
        // The last argument, -1, is carried into the 64-bit stamp as all ones.
        EXPECT_EQ(message.stamp, 0xFFFFFFFFFFFFFFFFull);  // -1 sign-extended
        EXPECT_EQ(message.value, 0u);
        EXPECT_EQ(message.fromUid, 77u);
        EXPECT_EQ(message.toUid, 0u);
        EXPECT_TRUE(message.fromName.empty());
        EXPECT_TRUE(message.toName.empty());
    }
    CRecordingClientSocket socket;
    // An empty line or a null socket returns false; an empty line sends nothing.
    EXPECT_FALSE(SendCommandLine(&socket, 77, "", 0));
    EXPECT_TRUE(socket.m_SentPackages.empty());
    EXPECT_FALSE(SendCommandLine(nullptr, 77, "/online", 0));
}

TEST(CommandWindowSends, LuaScriptsLoseOnlyTheirOuterSpaces)
{
    // Only spaces are trimmed from the ends, so a tab and a newline at the ends stay, and a script
    // of spaces only becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {"  print('hi')  ", "print('hi')"},
        {"\tprint(1)\n ", "\tprint(1)\n"},
        {"    ", ""},
        {"", ""},
    };
    for (const auto& [script, trimmed] : cases)
        EXPECT_EQ(TrimLuaScript(script), trimmed) << script;
    // The request is a one-line JSON object with keys in alphabetical order, and the script's
    // quote is escaped.
    EXPECT_EQ(LuaRequestText("print(\"你\")", 9), R"j({"id":9,"lua":"print(\"你\")","proto":"req_exec_lua"})j");
}

class CommandWindow : public ::testing::Test {
protected:
    // The socket getter gives null while m_HasConnection is false, which is how tests take the
    // connection away, and the clock returns m_Now, which tests move forward by hand.
    CommandWindow()
    {
        EnsureFonts();
        SetMessageBoxAutoAnswer([this](const MessageBoxRequest& request) {
            m_Boxes.push_back(request);
            // Message boxes are recorded and answered with m_Answer, so tests choose yes or no for
            // the questions.
            return m_Answer;
        });
        m_Window = std::make_unique<TFormCmdWnd>(
            nullptr, [this]() -> IClientSocket* { return m_HasConnection ? &m_Socket : nullptr; },
            [this] { return m_Now; });
        m_Window->SetUid(501);
    }
    ~CommandWindow() override
    {
        // The window is destroyed first, while the hook and m_Socket it was given still exist, and
        // only then is the hook cleared.
        m_Window.reset();
        SetMessageBoxAutoAnswer({});
    }

    std::vector<std::string> SentTexts() const
    {
        std::vector<std::string> texts;
        for (size_t index = 0; index < m_Socket.m_SentPackages.size(); ++index)
            texts.push_back(SentChat(m_Socket, index).text);
        return texts;
    }
    std::vector<uint64_t> SentStamps() const
    {
        std::vector<uint64_t> stamps;
        for (size_t index = 0; index < m_Socket.m_SentPackages.size(); ++index)
            stamps.push_back(SentChat(m_Socket, index).stamp);
        return stamps;
    }
    // Builds the server's completion answer; the time goes in as Int64, so values above 32 bits
    // reach the window whole.
    void Complete(int id, int64_t time = 10)
    {
        Json::Value answer;
        answer["proto"] = "admin_cmd_complete";
        answer["id"] = id;
        answer["time"] = static_cast<Json::Int64>(time);
        m_Window->OnCmdComplete(answer);
    }
    void PressCtrlEnter()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QApplication::sendEvent(m_Window->MemoCmd, &press);
    }
    // Lines are numbered from 0 as document blocks; the caret goes to the start of that line.
    void PutCaretOnLine(int line)
    {
        QTextCursor cursor(m_Window->MemoCmd->document()->findBlockByNumber(line));
        m_Window->MemoCmd->setTextCursor(cursor);
    }

    CRecordingClientSocket m_Socket;
    bool m_HasConnection = true;
    uint64_t m_Now = 1000;
    int m_Answer = IDYES;
    std::vector<MessageBoxRequest> m_Boxes;
    std::unique_ptr<TFormCmdWnd> m_Window;
};

TEST_F(CommandWindow, RunsTheCaretsLineFromTheButtonAndCtrlEnter)
{
    TFormCmdWnd& window = *m_Window;
    // Ctrl+Enter running the line is switched on from the start.
    EXPECT_TRUE(window.cbCtrlEnter->isChecked());
    window.MemoCmd->setPlainText("online\n/kick 5 bye");
    PutCaretOnLine(1);
    window.StatusPanel1->setText("old");
    // A single run sends the caret's line with a slash added and stamp 0, under the uid set in the
    // fixture, and clears the second status panel.
    window.sbRun->click();
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"/kick 5 bye"});
    EXPECT_EQ(SentStamps(), std::vector<uint64_t>{0});
    EXPECT_EQ(SentChat(m_Socket, 0).fromUid, 501u);
    EXPECT_TRUE(window.StatusPanel1->text().isEmpty());

    // Ctrl+Enter runs the line without breaking it.
    PutCaretOnLine(0);
    PressCtrlEnter();
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"/kick 5 bye", "/online"}));
    EXPECT_EQ(window.MemoCmd->toPlainText(), QStringLiteral("online\n/kick 5 bye"));
    // The memo's text is unchanged and, with more than one line, nothing is selected.
    EXPECT_FALSE(window.MemoCmd->textCursor().hasSelection());

    // A memo of one line is selected after Ctrl+Enter, so the next command replaces it.
    window.MemoCmd->setPlainText("status");
    PressCtrlEnter();
    EXPECT_EQ(window.MemoCmd->textCursor().selectedText(), QStringLiteral("status"));

    // Unchecked: an ordinary key for the memo, nothing sent.
    window.cbCtrlEnter->setChecked(false);
    // With the box unchecked, Ctrl+Enter only reaches the memo, so the count stays at the three
    // lines sent so far.
    PressCtrlEnter();
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 3u);
    // An empty line is not sent.
    window.MemoCmd->clear();
    window.sbRun->click();
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 3u);
}

TEST_F(CommandWindow, RunOfAllLinesWaitsForEachLinesOwnCompletion)
{
    TFormCmdWnd& window = *m_Window;
    // Three lines: "online", an empty line, then "/status".
    window.MemoCmd->setPlainText("online\n\n/status\n");
    window.sbRunAll->click();
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].m_Text, L"确定要执行全部行？");
    EXPECT_EQ(m_Boxes[0].m_Caption, L"执行全部行");
    EXPECT_EQ(m_Boxes[0].m_Style, MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"/online"});
    // In a run of all lines the stamp carries the line's command id, 1 here, so each completion
    // can be matched to its line.
    EXPECT_EQ(SentStamps(), std::vector<uint64_t>{1});
    // The panel shows the line number and the line count.
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("运行 1/3"));
    EXPECT_TRUE(window.IsRunning());

    // An older id does not end the wait.
    m_Now += 59000;
    Complete(0);
    window.CheckRunWait();
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 1u);

    // The matching one does; the empty line is counted, not sent or waited for.
    Complete(1);
    window.CheckRunWait();
    EXPECT_EQ(SentTexts(), (std::vector<std::string>{"/online", "/status"}));
    EXPECT_EQ(SentStamps(), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("运行 3/3"));

    // The completion moves the run on from the event loop by itself.
    Complete(2);
    // The completion for id 2 moves the run on from the event loop, without a CheckRunWait call,
    // and ends it with a closing box.
    QApplication::processEvents();
    EXPECT_FALSE(window.IsRunning());
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("执行完毕"));
    ASSERT_EQ(m_Boxes.size(), 2u);
    EXPECT_EQ(m_Boxes[1].m_Text, L"已执行完全部命令。");
    EXPECT_EQ(m_Boxes[1].m_Caption, L"执行完毕");
    EXPECT_EQ(m_Boxes[1].m_Style, MB_ICONINFORMATION | MB_OK);
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 2u);
}

TEST_F(CommandWindow, RunOfAllLinesTimesOutAfterSixtySeconds)
{
    TFormCmdWnd& window = *m_Window;
    window.MemoCmd->setPlainText("\n/online\nstatus");
    window.sbRunAll->click();
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"/online"});
    // At exactly RunWaitLimitMs the run still waits; one millisecond more ends it with a timeout
    // box naming the line and command.
    m_Now += TFormCmdWnd::RunWaitLimitMs;
    window.CheckRunWait();
    EXPECT_TRUE(window.IsRunning());
    m_Now += 1;
    window.CheckRunWait();
    EXPECT_FALSE(window.IsRunning());
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("超时结束"));
    ASSERT_EQ(m_Boxes.size(), 2u);
    EXPECT_EQ(m_Boxes[1].m_Text, L"执行超时，当前行:2, 命令:/online");
    EXPECT_EQ(m_Boxes[1].m_Caption, L"执行超时");
    EXPECT_EQ(m_Boxes[1].m_Style, MB_ICONERROR | MB_OK);
    // Nothing more goes out, even when the answer comes late.
    Complete(1);
    window.CheckRunWait();
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 1u);
}

TEST_F(CommandWindow, RunOfAllLinesEndsAtOnceWithoutTheConnection)
{
    TFormCmdWnd& window = *m_Window;
    window.MemoCmd->setPlainText("online\nstatus");
    // Declined: nothing runs.
    m_Answer = IDNO;
    window.sbRunAll->click();
    EXPECT_TRUE(m_Socket.m_SentPackages.empty());
    EXPECT_FALSE(window.IsRunning());

    // The main window's teardown takes the connection away before freeing it.
    m_Answer = IDYES;
    window.sbRunAll->click();
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 1u);
    m_HasConnection = false;
    // The command id counter is the id of the line being waited for, so this completion matches,
    // but with no connection the run ends instead of sending the next line.
    Complete(window.GetCommandIdCounter());
    QApplication::processEvents();
    window.CheckRunWait();
    EXPECT_FALSE(window.IsRunning());
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("连接已断开"));
    EXPECT_EQ(m_Socket.m_SentPackages.size(), 1u);
    // The only boxes are the two questions: losing the connection shows no box of its own.
    EXPECT_EQ(m_Boxes.size(), 2u);  // the two questions only

    // A lost connection ends it too, and a window freed mid-run sends nothing.
    m_HasConnection = true;
    window.sbRunAll->click();
    // A socket that is there but no longer connected also ends the run at the next check.
    m_Socket.m_Connected = false;
    window.CheckRunWait();
    EXPECT_FALSE(window.IsRunning());
    m_Socket.m_Connected = true;
    window.sbRunAll->click();
    EXPECT_TRUE(window.IsRunning());
    const size_t sent = m_Socket.m_SentPackages.size();
    Complete(window.GetCommandIdCounter());
    // The window is freed after its completion arrives but before the event loop runs it, so the
    // queued step must send nothing.
    m_Window.reset();
    QApplication::processEvents();
    EXPECT_EQ(m_Socket.m_SentPackages.size(), sent);
}

TEST_F(CommandWindow, LuaFromTheMemoAsksAndUsesOneIdPerAsk)
{
    TFormCmdWnd& window = *m_Window;
    // A script of spaces only trims to nothing: there is no question and no id is used.
    window.MemoCmd->setPlainText("    ");
    window.sbExecLua->click();
    EXPECT_TRUE(m_Boxes.empty());
    EXPECT_EQ(window.GetCommandIdCounter(), 0);

    window.MemoCmd->setPlainText("  print('hi')\n  ");
    // A declined question still uses an id, so the next ask gets 2.
    m_Answer = IDNO;
    window.sbExecLua->click();
    EXPECT_EQ(window.GetCommandIdCounter(), 1);
    EXPECT_TRUE(m_Socket.m_SentJson.empty());
    m_Answer = IDYES;
    window.sbExecLua->click();
    ASSERT_EQ(m_Boxes.size(), 2u);
    EXPECT_EQ(m_Boxes[1].m_Text, L"运行ID:2, 确定要当作Lua脚本运行？");
    EXPECT_EQ(m_Boxes[1].m_Caption, L"运行Lua");
    ASSERT_EQ(m_Socket.m_SentJson.size(), 1u);
    Json::Value request;
    ASSERT_TRUE(qnp::ParseJson(m_Socket.m_SentJson[0], request));
    EXPECT_EQ(request["proto"].asString(), "req_exec_lua");
    // Only the outer spaces are trimmed, so the newline after the script stays.
    EXPECT_EQ(request["lua"].asString(), "print('hi')\n");
    EXPECT_EQ(request["id"].asInt(), 2);

    // A refused text is reported, not dropped silently.
    m_Socket.m_SendResult = false;
    window.sbExecLua->click();
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("Lua脚本过长，未发送"));
    m_Socket.m_Connected = false;
    window.sbExecLua->click();
    EXPECT_EQ(window.StatusPanel0->text(), QStringLiteral("未连接服务器，Lua脚本未发送"));
}

TEST_F(CommandWindow, FilesLoadIntoTheMemoOrRunAsLuaWithoutAsking)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "h32-command-window";
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "script.lua";
    // The file starts with a UTF-8 byte order mark that must not reach the request, while its
    // outer spaces must.
    std::ofstream(script, std::ios::binary) << "\xEF\xBB\xBF  print('你好')  ";
    std::vector<QString> filters;
    m_Window->SetFilePicker([&](const QString& filter, const QString& suffix) {
        filters.push_back(filter + " " + suffix);
        return QString::fromStdString(script.string());
    });
    m_Window->MemoCmd->setPlainText("kept");
    // Loading and running asks no question and leaves the memo alone; the file's text goes out as
    // it is, without trimming.
    m_Window->sbLoadExecLua->click();
    EXPECT_TRUE(m_Boxes.empty());
    ASSERT_EQ(m_Socket.m_SentJson.size(), 1u);
    Json::Value request;
    ASSERT_TRUE(qnp::ParseJson(m_Socket.m_SentJson[0], request));
    EXPECT_EQ(request["lua"].asString(), "  print('你好')  ");
    EXPECT_EQ(request["id"].asInt(), 1);
    EXPECT_EQ(m_Window->MemoCmd->toPlainText(), QStringLiteral("kept"));

    m_Window->sbLoadFile->click();
    // Loading puts the file's text into the memo, with the byte order mark gone.
    EXPECT_EQ(m_Window->MemoCmd->toPlainText(), QStringLiteral("  print('你好')  "));
    ASSERT_EQ(filters.size(), 2u);
    // The picker is asked for the Lua suffix when loading to run and for the txt suffix when
    // loading into the memo.
    EXPECT_TRUE(filters[0].endsWith(" lua"));
    EXPECT_TRUE(filters[1].endsWith(" txt"));

    // A cancelled choice does nothing.
    m_Window->SetFilePicker([](const QString&, const QString&) { return QString(); });
    m_Window->sbLoadExecLua->click();
    EXPECT_EQ(m_Socket.m_SentJson.size(), 1u);
    std::filesystem::remove_all(folder);
}

TEST_F(CommandWindow, AnswersGoToTheLogStatusBarAndBoxes)
{
    TFormCmdWnd& window = *m_Window;
    Complete(7, 1500);
    EXPECT_EQ(window.GetLastCompletedId(), 7);
    EXPECT_EQ(window.RichEditMain->toPlainText(), QStringLiteral("命令 ID:7 执行完毕, 耗时 1500 us.\n"));
    EXPECT_EQ(window.StatusPanel1->text(), QStringLiteral("耗时: 1500 us"));
    // The log line writes 32-bit values, the status bar the 64-bit time.
    Complete(8, 5000000000);
    EXPECT_TRUE(window.RichEditMain->toPlainText().contains(QStringLiteral("命令 ID:8 执行完毕, 耗时 705032704 us.")));
    EXPECT_EQ(window.StatusPanel1->text(), QStringLiteral("耗时: 5000000000 us"));

    // An empty err means success, which gives an information box with the time; any other err
    // gives an error box with the text as it came, "%1" included.
    Json::Value success;
    success["err"] = "";
    success["id"] = 3;
    success["time"] = 250;
    window.OnLuaResult(success);
    Json::Value failure;
    failure["err"] = "[string]:1: 语法错误 %1";
    failure["id"] = 4;
    failure["time"] = 0;
    window.OnLuaResult(failure);
    ASSERT_EQ(m_Boxes.size(), 2u);
    EXPECT_EQ(m_Boxes[0].m_Text, L"运行ID:3, 耗时:250us, 脚本成功运行完毕。");
    EXPECT_EQ(m_Boxes[0].m_Caption, L"Lua运行结果");
    EXPECT_EQ(m_Boxes[0].m_Style, MB_ICONINFORMATION | MB_OK);
    EXPECT_EQ(m_Boxes[1].m_Text, L"运行ID:4, 脚本成失败。错误内容: [string]:1: 语法错误 %1");
    EXPECT_EQ(m_Boxes[1].m_Style, MB_ICONERROR | MB_OK);
    // Lua results leave the second status panel empty.
    EXPECT_TRUE(window.StatusPanel1->text().isEmpty());

    window.sbClear->click();
    EXPECT_TRUE(window.RichEditMain->toPlainText().isEmpty());
}

TEST_F(CommandWindow, PictureOfTheWindowWithOutput)
{
    TFormCmdWnd& window = *m_Window;
    window.MemoCmd->setPlainText("/online\n/notice 今晚八点维护\n");
    window.show();
    // Output lines mixed with completions, one of them red by the 0x00BBGGRR colour order.
    AppendRichText(window.RichEditMain, 0, L"在线 2 人: 1001 ann, 1002 bob\n", false, false, false, false);
    Complete(1, 812);
    AppendRichText(window.RichEditMain, 0x0000FF, L"没有这个命令: /foo\n", false, false, false, false);
    Complete(2, 96);
    window.StatusPanel0->setText(QStringLiteral("执行完毕"));
    QApplication::processEvents();
    // Its design size, as far as the screen's work area allows.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame size is the difference between the frame geometry and the client size; the client
    // keeps its design size unless the work area less the frame is smaller, and the whole frame
    // stays inside the work area.
    const QSize frame = window.frameGeometry().size() - window.size();
    EXPECT_EQ(window.size(),
              QSize(TFormCmdWnd::DesignClientWidth, TFormCmdWnd::DesignClientHeight).boundedTo(work.size() - frame));
    EXPECT_TRUE(work.contains(window.frameGeometry()));
    EXPECT_TRUE(window.grab().save(QStringLiteral(TESSORAN_TEST_OUTPUT_DIR "/h32-command-window.png")));
}

}  // namespace
