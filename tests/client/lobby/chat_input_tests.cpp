// The chat line: what Enter sends on which channel, the history, the
// administrators' commands, the switch between the two chat boxes and their
// line limit.

#include "client/lobby/CChatInput.h"
#include "client/lobby/CLobbyServices.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/ChatLine.h"
#include "client/lobby/RichText.h"
#include "client/lobby/TFormSInfo.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "platform/core/clock.h"
#include "platform/core/qtstrings.h"
#include "platform/net/socket_notify.h"
#include "qnp/messages_lobby.h"
#include "tests/client/support/CRecordingClientSocket.h"
#include "util/paths.h"
#include "util/textconv.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "LobbyServicesFixture.h"

namespace {

constexpr uint32_t OwnUid = 4242;

// The model's program folder is the test program's, as in the main window.
struct ChatFixture : LobbyPanelParts {
    // The fixture builds the whole panel from LobbyPanelParts and then adds the chat input under
    // test on top of it.
    explicit ChatFixture(bool admin = false) : LobbyPanelParts(GetModuleFolder())
    {
        players.m_Self = players.GetOrCreatePlayer(OwnUid);
        if (admin) {
            // The admin form sets both right fields on the self player; the chat tests use it to
            // reach the administrators' commands.
            players.m_Self->m_Info.right = 1;
            players.m_Self->m_Info.adminright = 1u << 24;
        }
        // The logged-in state is what lets Enter send; tests change it to see the refusal.
        socket.m_State = SOCKSTATE_LOGIN;
        // The four actions record what the chat input asks for: server info shown is counted,
        // replay paths are kept and reported as started, a file pick records its suffix and
        // answers pickAnswer (empty means cancelled), and beeps are counted.
        input = std::make_unique<CChatInput>(
            *panel, data, players,
            CChatInput::Actions{[this] { ++serverInfoShown; },
                                [this](const std::wstring& path) {
                                    replays.push_back(path);
                                    return true;
                                },
                                [this](const QString&, const QString& suffix) {
                                    pickedSuffix = suffix;
                                    return pickAnswer;
                                },
                                [this] { ++beeps; }});
    }

    // Types text into the chat line and presses Enter, as the keyboard does.
    void Enter(const QString& text)
    {
        panel->comboboxChat->setEditText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(panel->comboboxChat->lineEdit(), &press);
    }

    // Walks the sent ids and the sent packages side by side by index, keeps only chat messages,
    // and decodes each from its third byte, since the first two bytes hold the id.
    std::vector<qnp::CChatMsg> SentLines() const
    {
        std::vector<qnp::CChatMsg> lines;
        const std::vector<uint16_t> ids = socket.SentIds();
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] != qnp::CChatMsg::ID)
                continue;
            const std::vector<uint8_t>& package = socket.m_SentPackages[i];
            qnp::bistream in(package.data() + 2, package.size() - 2);  // after the id
            lines.emplace_back().read(in);
        }
        return lines;
    }

    // Reads the combo box's items in order; index 0 is the newest line.
    QStringList History() const
    {
        QStringList items;
        for (int i = 0; i < panel->comboboxChat->count(); ++i)
            items << panel->comboboxChat->itemText(i);
        return items;
    }

    std::unique_ptr<CChatInput> input;
    int beeps = 0;
    int serverInfoShown = 0;
    std::vector<std::wstring> replays;
    QString pickAnswer;
    QString pickedSuffix;
};

}  // namespace

// The line is cut to at most 45,000 UTF-8 bytes without splitting a character: 'a' takes 1 byte
// and each '中' takes 3, so 1 + 3 × 14,999 = 44,998 bytes fit, and the next character would end at
// byte 45,001.
TEST(ChatLine, CutsLongTextWithoutSplittingACharacter)
{
    // 1 + 3 × 16,667 = 50,002 bytes: byte 45,000 falls inside a character.
    const std::wstring text = L"a" + std::wstring(16667, L'中');
    const qnp::CChatMsg line = MakeChatLine(ChatChannel::Private, 7, 99, text);
    // Apart from text and uids, every field of a private line is zero or empty.
    EXPECT_EQ(line.scope, 0);
    EXPECT_EQ(line.channel, 0);
    EXPECT_EQ(line.fromUid, 7u);
    EXPECT_EQ(line.toUid, 99u);
    EXPECT_EQ(line.stamp, 0u);
    EXPECT_TRUE(line.fromName.empty() && line.toName.empty());
    ASSERT_EQ(line.text.size(), 44998u);
    EXPECT_EQ(Utf8ToWide(line.text), text.substr(0, 1 + 14999));
}

TEST(ChatInput, EnterSendsOnThePagesChannelOrNothing)
{
    // One Enter press: whether there is a socket, its state and connection, which page is current,
    // the text, the beeps expected, and the scope of the one line sent, or -1 for none.
    struct Case {
        const char* name;
        bool socket;
        uint8_t state;
        bool connected;
        bool tablePage;
        QString text;
        int beeps;
        int sentScope;  // -1: nothing sent
    };
    // The lobby page sends scope 3 and the table page scope 2. An empty line is dropped without a
    // beep. A missing socket, a state other than logged-in, or a lost connection each beep once
    // and send nothing. A non-administrator's "/cls" goes out as ordinary text.
    const Case cases[] = {
        {"lobby line", true, SOCKSTATE_LOGIN, true, false, QStringLiteral("大家好"), 0, 3},
        {"table line", true, SOCKSTATE_LOGIN, true, true, QStringLiteral("出牌快点"), 0, 2},
        {"empty line", true, SOCKSTATE_LOGIN, true, false, QString(), 0, -1},
        {"no connection", false, SOCKSTATE_LOGIN, true, false, QStringLiteral("hi"), 1, -1},
        {"not logged in", true, 4, true, false, QStringLiteral("hi"), 1, -1},
        {"disconnected", true, SOCKSTATE_LOGIN, false, false, QStringLiteral("hi"), 1, -1},
        {"non-administrator's command", true, SOCKSTATE_LOGIN, true, false, QStringLiteral("/cls"), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatFixture f;
        // "kept" must survive every case: the chat input neither echoes the line into the box nor
        // clears it.
        f.panel->reChatLobby->setPlainText(QStringLiteral("kept"));
        f.socket.m_State = c.state;
        f.socket.m_Connected = c.connected;
        if (!c.socket)
            f.data.m_GameSocket = nullptr;
        // The table tab is made visible so it can become the current page.
        f.panel->pagectrlMain->setTabVisible(1, true);
        f.panel->pagectrlMain->setCurrentWidget(c.tablePage ? f.panel->tabsheetTable : f.panel->tabsheetRoom);

        f.Enter(c.text);

        EXPECT_EQ(f.beeps, c.beeps);
        const std::vector<qnp::CChatMsg> sent = f.SentLines();
        if (c.sentScope < 0) {
            EXPECT_TRUE(sent.empty());
            // A line that is not sent is not added to the history either.
            EXPECT_TRUE(f.History().isEmpty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].scope, c.sentScope);
            EXPECT_EQ(sent[0].fromUid, OwnUid);
            EXPECT_EQ(sent[0].toUid, 0u);
            EXPECT_EQ(sent[0].text, Utf8FromQString(c.text));
            EXPECT_EQ(f.History(), QStringList{c.text});
        }
        // The line stays, selected, so the next typing replaces it.
        EXPECT_EQ(f.panel->comboboxChat->currentText(), c.text);
        EXPECT_EQ(f.panel->comboboxChat->lineEdit()->selectedText(), c.text);
        EXPECT_EQ(f.panel->reChatLobby->toPlainText(), QStringLiteral("kept"));
    }
}

TEST(ChatInput, LongLineIsCutOnTheWireWithoutSplittingACharacter)
{
    ChatFixture f;
    // The same 50,002-byte text as in the ChatLine test, typed in: 'a' plus 14,999 '中' is what is
    // left after the cut, which is text.left(15000).
    const QString text = QStringLiteral("a") + QString(16667, QChar(0x4E2D));  // 50,002 UTF-8 bytes
    f.Enter(text);
    const std::vector<qnp::CChatMsg> sent = f.SentLines();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.size(), 44998u);
    EXPECT_EQ(ToQString(sent[0].text), text.left(15000));
}

// Each entry removes any older one that matches it ignoring case, and the newest goes first: after
// "Hello" the list is Hello, third, second, and "THIRD" then drops "third", leaving THIRD, Hello,
// second.
TEST(ChatInput, HistoryIsNewestFirstWithoutCaseInsensitiveDuplicates)
{
    ChatFixture f;
    for (const char* line : {"hello", "second", "third", "Hello", "THIRD"})
        f.Enter(QString::fromLatin1(line));
    EXPECT_EQ(f.History(), (QStringList{"THIRD", "Hello", "second"}));
    EXPECT_EQ(f.panel->comboboxChat->currentIndex(), 0);
    // Each was sent as typed, the repeated ones too.
    const std::vector<qnp::CChatMsg> sent = f.SentLines();
    ASSERT_EQ(sent.size(), 5u);
    // sent[3] is the fourth line typed, "Hello", sent as typed even though it replaced "hello" in
    // the history.
    EXPECT_EQ(sent[3].text, "Hello");
}

TEST(ChatInput, AdministratorsCommandsAreTakenAndSendNoLine)
{
    // One administrator's line: the single JSON request expected from it, if any, and whether it
    // goes out as an ordinary chat line instead.
    struct Case {
        const char* line;
        std::string json;  // the one JSON request sent; empty: none
        bool chatLine;     // sent as an ordinary line
    };
    // /savelist takes one decimal uid from 1 to 4,294,967,295 and ignores outer spaces; a missing,
    // zero, negative, overflowing or non-numeric uid sends nothing, yet is still taken as a
    // command and not chatted. "/CLS" in capitals and the unknown "/help" are sent as chat.
    const Case cases[] = {
        {"/savelist 12345", "{\"proto\":\"reqsavelist\",\"uid\":12345}\n", false},
        {"/savelist  4294967295 ", "{\"proto\":\"reqsavelist\",\"uid\":4294967295}\n", false},
        {"/savelist abc", "", false},
        {"/savelist", "", false},
        {"/savelist 0", "", false},
        {"/savelist 4294967296", "", false},
        {"/savelist -5", "", false},
        {"/savelist 12x", "", false},
        {"/CLS", "", true},
        {"/help", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ChatFixture f(true);
        f.Enter(QString::fromLatin1(c.line));
        if (c.json.empty())
            EXPECT_TRUE(f.socket.m_SentJson.empty());
        else
            EXPECT_EQ(f.socket.m_SentJson, std::vector<std::string>{c.json});
        EXPECT_EQ(f.SentLines().size(), c.chatLine ? 1u : 0u);
        // Every line goes into the history, commands included.
        EXPECT_EQ(f.History(), QStringList{QString::fromLatin1(c.line)});
    }

    // A valid /savelist also records the uid asked for and a name built as "uid:" followed by the
    // number.
    ChatFixture f(true);
    f.Enter(QStringLiteral("/savelist 12345"));
    EXPECT_EQ(f.data.m_AskedUid, 12345u);
    EXPECT_EQ(f.data.m_AskedName, L"uid:12345");
}

TEST(ChatInput, ClsClearsOnlyTheVisibleBox)
{
    // Visible box: the table page is made current, so /cls must empty the table's box and leave
    // the lobby's.
    ChatFixture f(true);
    f.panel->reChatLobby->setPlainText(QStringLiteral("lobby"));
    f.panel->reChatTable->setPlainText(QStringLiteral("table"));
    f.panel->pagectrlMain->setTabVisible(1, true);
    f.panel->pagectrlMain->setCurrentWidget(f.panel->tabsheetTable);
    f.Enter(QStringLiteral("/cls"));
    EXPECT_TRUE(f.panel->reChatTable->toPlainText().isEmpty());
    EXPECT_EQ(f.panel->reChatLobby->toPlainText(), QStringLiteral("lobby"));
    EXPECT_TRUE(f.SentLines().empty());
}

TEST(ChatInput, ClientAutoStartTogglesAndSaysSo)
{
    // Each /clientautostart flips the flag and writes a line saying the new state into the lobby
    // box; nothing goes to the server.
    ChatFixture f(true);
    f.Enter(QStringLiteral("/clientautostart"));
    EXPECT_TRUE(f.data.m_AutoStart);
    f.Enter(QStringLiteral("/clientautostart"));
    EXPECT_FALSE(f.data.m_AutoStart);
    EXPECT_EQ(f.panel->reChatLobby->toPlainText(),
              QStringLiteral("客户端自动开始：打开\n客户端自动开始：关闭\n"));
    EXPECT_TRUE(f.SentLines().empty());
}

TEST(ChatInput, FpStartsTheReplayWithTheFileAsOneArgument)
{
    ChatFixture f(true);
    // With an empty pickAnswer the pick counts as cancelled, so no replay starts, though the
    // suffix asked for is still recorded.
    f.Enter(QStringLiteral("/fp"));  // cancelled
    EXPECT_TRUE(f.replays.empty());
    EXPECT_EQ(f.pickedSuffix, QStringLiteral("qns"));

    // Spaces and a semicolon in the path must still arrive as one string, unsplit.
    f.pickAnswer = QStringLiteral("/home/me/saved games/a b;c.qns");
    f.Enter(QStringLiteral("/fp"));
    EXPECT_EQ(f.replays, std::vector<std::wstring>{L"/home/me/saved games/a b;c.qns"});
    EXPECT_TRUE(f.SentLines().empty());

    f.Enter(QStringLiteral("/sinfo"));
    EXPECT_EQ(f.serverInfoShown, 1);
    EXPECT_TRUE(f.SentLines().empty());
}

TEST(ChatInput, PageChangeShowsItsChatBox)
{
    // Index 1 of the page control is the table tab; showing it lets the test switch between the
    // pages.
    ChatFixture f;
    f.panel->pagectrlMain->setTabVisible(1, true);
    EXPECT_FALSE(f.panel->reChatLobby->isHidden());
    EXPECT_TRUE(f.panel->reChatTable->isHidden());
    f.panel->pagectrlMain->setCurrentWidget(f.panel->tabsheetTable);
    EXPECT_TRUE(f.panel->reChatLobby->isHidden());
    EXPECT_FALSE(f.panel->reChatTable->isHidden());
    EXPECT_EQ(f.input->ActiveChatBox(), f.panel->reChatTable);
    f.panel->pagectrlMain->setCurrentWidget(f.panel->tabsheetRoom);
    EXPECT_FALSE(f.panel->reChatLobby->isHidden());
    EXPECT_TRUE(f.panel->reChatTable->isHidden());
}

TEST(ChatInput, ChatBoxesKeepTheirNewestLines)
{
    ChatFixture f;
    QTextEdit* box = f.panel->reChatLobby;
    for (int i = 0; i < CChatInput::MaxChatLines + 50; ++i)
        AppendRichText(box, 0, L"line " + std::to_wstring(i) + L"\n", false, false, false, false);
    EXPECT_EQ(box->document()->blockCount(), CChatInput::MaxChatLines);
    // The last block is the empty one after the final line feed.
    EXPECT_EQ(box->document()->firstBlock().text(), QStringLiteral("line 51"));
    // Clearing the box keeps the block limit in its document.
    box->clear();
    EXPECT_EQ(box->document()->maximumBlockCount(), CChatInput::MaxChatLines);
}

TEST(ChatInput, LobbyServicesWireTheChatLine)
{
    LobbyPanelParts f(GetModuleFolder());
    f.players.m_Self = f.players.GetOrCreatePlayer(OwnUid);
    f.players.m_Self->m_Info.right = 1;
    f.players.m_Self->m_Info.adminright = 255u << 24;
    f.socket.m_State = SOCKSTATE_LOGIN;
    // The window owns the timer, so it goes with the window.
    auto* quitTimer = new QTimer(&f.window);
    CLobbyServices lobby(f.window, *f.panel, *quitTimer, [] {});
    // The chat input exists only once a page model is set.
    EXPECT_EQ(lobby.GetChatInput(), nullptr);
    lobby.SetPageModel({&f.data, &f.players, {}});
    ASSERT_NE(lobby.GetChatInput(), nullptr);

    f.panel->comboboxChat->setEditText(QStringLiteral("/sinfo"));
    // This sends a keypad Enter to the combo box itself rather than to its line edit, and that
    // press must also run the line.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
    QApplication::sendEvent(f.panel->comboboxChat, &press);
    EXPECT_TRUE(lobby.GetSInfo()->isVisible());
    // "/sinfo" only opens the server info window and sends no package.
    EXPECT_TRUE(f.socket.m_SentPackages.empty());
    // The window is hidden so it does not stay shown past the test.
    lobby.GetSInfo()->hide();
}
