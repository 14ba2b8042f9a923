/*
 * Handles the chat line. An event filter catches Enter before the combo box. comboboxChatKeyPress
 * then offers an administrator's "/" line to RunChatCommand and otherwise sends it as chat on the
 * game connection, and RememberLine keeps the history. Commands can clear the active box, pick and
 * replay a file, ask for a player's saved-game list, flip the auto-start flag or show the server
 * window. The Actions callbacks stand in for the dialog and the sound, and the constructor fills
 * in defaults for the two that are empty.
 */
#include "client/lobby/CChatInput.h"

#include "client/lobby/ChatLine.h"
#include "client/lobby/CRightPanel.h"
#include "client/lobby/RichText.h"
#include "client/main/CClientData.h"
#include "client/main/CPlayer.h"
#include "client/main/CPlayerList.h"
#include "client/main/JsonToString.h"
#include "platform/core/qtstrings.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>

#include <json/value.h>

#include <cstdint>
#include <string_view>

namespace {

constexpr std::wstring_view SaveListCommand = L"savelist";

bool IsEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The decimal value of text when it is one from 1 to 4294967295, else 0.
uint32_t ParseUid(std::wstring_view text)
{
    // More than 10 digits cannot fit, and 10 digits stay within uint64_t, so the sum never
    // overflows before the range check. For example, "4294967296" passes the loop and then gives
    // 0, and "007" gives 7.
    if (text.empty() || text.size() > 10)
        return 0;
    uint64_t value = 0;
    for (wchar_t digit : text) {
        if (digit < L'0' || digit > L'9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(digit - L'0');
    }
    return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

std::wstring_view TrimSpaces(std::wstring_view text)
{
    // Only the space character is trimmed; a tab stays and makes ParseUid fail. A view of nothing
    // but spaces gives an empty view.
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

}  // namespace

CChatInput::CChatInput(CRightPanel& panel, CClientData& data, CPlayerList& players, Actions actions)
    : m_Panel(panel), m_Data(data), m_Players(players), m_Actions(std::move(actions))
{
    if (!m_Actions.beep)
        m_Actions.beep = [] { QApplication::beep(); };
    if (!m_Actions.pickFile) {
        m_Actions.pickFile = [this](const QString& filter, const QString& defaultSuffix) {
            QFileDialog dialog(m_Panel.window());
            dialog.setNameFilter(filter);
            dialog.setDefaultSuffix(defaultSuffix);
            dialog.setFileMode(QFileDialog::ExistingFile);
            // A cancelled dialog, or one with no file selected, gives an empty string, which
            // RunChatCommand treats as nothing picked.
            return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                       ? dialog.selectedFiles().front()
                       : QString();
        };
    }
    // A long session must not grow the boxes without bound: the oldest lines
    // go first.
    m_Panel.reChatLobby->document()->setMaximumBlockCount(MaxChatLines);
    m_Panel.reChatTable->document()->setMaximumBlockCount(MaxChatLines);

    // Enter is taken before the combo box sees it: its own handling would
    // replace a typed line by a history item that differs only in case.
    m_Panel.comboboxChat->installEventFilter(this);
    // When the combo box is editable, its line edit receives the key presses, so it is filtered
    // too.
    if (QLineEdit* edit = m_Panel.comboboxChat->lineEdit())
        edit->installEventFilter(this);
    connect(m_Panel.pagectrlMain, &QTabWidget::currentChanged, this, [this](int) { pagectrlMainChange(); });
    // Runs once so the boxes match the starting page before any tab change.
    pagectrlMainChange();
}

// Qt drops the event filters and the connection of a destroyed object.
CChatInput::~CChatInput() = default;

bool CChatInput::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps Enter from both the line edit and the combo box; every other event
    // passes on.
    if (IsEnterKey(event)) {
        comboboxChatKeyPress();
        return true;  // swallowed
    }
    return QObject::eventFilter(watched, event);
}

bool CChatInput::IsLoggedIn() const
{
    const IClientSocket* game = m_Data.m_GameSocket;
    return game && game->IsConnected() && game->GetState() == SOCKSTATE_LOGIN;
}

void CChatInput::comboboxChatKeyPress()
{
    QComboBox& combo = *m_Panel.comboboxChat;
    const QString text = combo.currentText();
    // Without a logged-in connection the line only beeps: it is neither sent nor kept in the
    // history.
    if (!IsLoggedIn()) {
        m_Actions.beep();
    } else if (!text.isEmpty()) {
        const std::wstring line = FromQString(text);
        // Short-circuiting means RunChatCommand runs only for an administrator's line starting
        // with "/"; a "/" line that no command matches is sent as ordinary chat.
        const bool taken = m_Players.IsSelfAdmin() && text.startsWith(QLatin1Char('/')) && RunChatCommand(line);
        // RunChatCommand may have run a modal dialog: the connection is
        // looked up again.
        if (!taken && IsLoggedIn()) {
            const ChatChannel channel =
                m_Panel.pagectrlMain->currentWidget() == m_Panel.tabsheetTable ? ChatChannel::Table : ChatChannel::Lobby;
            m_Data.m_GameSocket->SendProtocol(MakeChatLine(channel, m_Players.m_Self->m_Uid, 0, line));
        }
        // Command lines are kept in the history too, whether they were taken or not.
        RememberLine(text);
    }
    // Selecting the text lets the next typing replace it.
    if (QLineEdit* edit = combo.lineEdit())
        edit->selectAll();
}

void CChatInput::RememberLine(const QString& text)
{
    QComboBox& combo = *m_Panel.comboboxChat;
    const QString lower = text.toLower();
    for (int i = 0; i < combo.count(); ++i) {
        // The first item that is equal when case is ignored is removed, so typing "Hi" after "hi"
        // leaves one item, "Hi", on top.
        if (combo.itemText(i).toLower() == lower) {
            combo.removeItem(i);
            break;
        }
    }
    combo.insertItem(0, text);
    combo.setCurrentIndex(0);
    combo.setEditText(text);
}

bool CChatInput::RunChatCommand(const std::wstring& line)
{
    // Drops the leading "/"; the commands below match exactly and are case-sensitive.
    const std::wstring_view command = std::wstring_view(line).substr(line.empty() ? 0 : 1);
    if (command == L"cls") {
        ActiveChatBox()->clear();
        return true;
    }
    if (command == L"fp") {
        const QString file = m_Actions.pickFile(QStringLiteral("QNS files (*.qns)"), QStringLiteral("qns"));
        if (!file.isEmpty() && m_Actions.startReplay)
            m_Actions.startReplay(FromQString(file));
        return true;
    }
    // This is a prefix match: "/savelist 42" leaves " 42" as the rest, and "/savelistx" is still
    // taken, though RequestSaveList then sends nothing.
    if (command.substr(0, SaveListCommand.size()) == SaveListCommand) {
        RequestSaveList(std::wstring(command.substr(SaveListCommand.size())));
        return true;
    }
    if (command == L"clientautostart") {
        m_Data.m_AutoStart = !m_Data.m_AutoStart;
        ::AppendRichText(ActiveChatBox(), 0,
                         m_Data.m_AutoStart ? L"客户端自动开始：打开\n" : L"客户端自动开始：关闭\n", false, false,
                         false, false);
        return true;
    }
    if (command == L"sinfo") {
        if (m_Actions.showServerInfo)
            m_Actions.showServerInfo();
        return true;
    }
    return false;
}

void CChatInput::RequestSaveList(const std::wstring& rest)
{
    const uint32_t uid = ParseUid(TrimSpaces(rest));
    if (uid == 0)
        return;
    // The asked uid and name are stored even when there is no game connection to send on; with uid
    // 42 the name is "uid:42".
    m_Data.m_AskedUid = uid;
    m_Data.m_AskedName = L"uid:" + std::to_wstring(uid);
    if (IClientSocket* game = m_Data.m_GameSocket) {
        Json::Value request(Json::objectValue);
        request["proto"] = "reqsavelist";
        request["uid"] = uid;
        game->SendJSON(0, JsonToString(request));
    }
}

void CChatInput::pagectrlMainChange()
{
    const bool lobby = m_Panel.pagectrlMain->currentWidget() == m_Panel.tabsheetRoom;
    m_Panel.reChatLobby->setVisible(lobby);
    m_Panel.reChatTable->setVisible(!lobby);
}

QTextEdit* CChatInput::ActiveChatBox() const
{
    // isHidden reads each box's own hide flag, so the answer holds even while the window is off
    // screen, where isVisible would be false for both boxes.
    if (!m_Panel.reChatLobby->isHidden())
        return m_Panel.reChatLobby;
    if (!m_Panel.reChatTable->isHidden())
        return m_Panel.reChatTable;
    return m_Panel.reChatLobby;
}
