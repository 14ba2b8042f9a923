/*
 * Turns the server's chat, beep and pop-up messages into chat lines, seat balloons, sounds and
 * message boxes. Each handler first asks the connection, when there is one, whether the message is
 * allowed, and only then reads it. Pop-ups share m_BoxOpen and a waiting queue, so boxes that
 * arrive inside another box's nested loop wait their turn. A box that ends the session closes the
 * connection quietly and, after the last box, the main window.
 */
#include "client/main/CChatHandlers.h"

#include "client/main/CClientData.h"
#include "client/main/CPacketSwitch.h"
#include "client/main/CPlayerList.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"
#include "util/format.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <memory>

namespace {

// The scope that marks a table chat line, and the table-user status that gets no seat balloon.
constexpr uint8_t TableScope = 2;
constexpr int TableUserAway = 2;
constexpr int LargestBackgroundSize = 128;
constexpr int Seats = 4;

std::wstring LinkedName(const std::string& name)
{
    return L"[[url]" + Utf8ToWide(name) + L"[/url]]";
}

// Closes a connection without a notification: the loss of the logged-in
// connection must not start a reconnection.
void CloseQuietly(CClientData& data, IClientSocket* ending)
{
    // The login pointer is cleared before the close, and only when it names this connection, so it
    // never names a closed connection.
    if (ending == data.m_LoginSocket)
        data.m_LoginSocket = nullptr;
    ending->Close(false);
}

}  // namespace

CChatHandlers::CChatHandlers(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby)
    : m_Data(data), m_Players(players), m_Table(table), m_Lobby(lobby)
{
}

void CChatHandlers::RegisterWith(CPacketSwitch& packetSwitch)
{
    packetSwitch.Register(qnp::PID_CHATMSG,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnChatMsg(connection, body); });
    packetSwitch.Register(qnp::PID_BEEPMSG,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnBeepMsg(connection, body); });
    packetSwitch.Register(qnp::PID_POPUPMSGBOX,
                          [this](IClientSocket* connection, qnp::bistream& body) { OnPopupMsgBox(connection, body); });
}

void CChatHandlers::AppendLobbyAndTable(uint32_t colour, const std::wstring& text, bool bold, bool links)
{
    m_Lobby.AppendRichText(RichEdit::reChatLobby, colour, text, bold, false, false, links);
    if (m_Players.InTable())
        m_Lobby.AppendRichText(RichEdit::reChatTable, colour, text, bold, false, false, links);
}

void CChatHandlers::OnChatMsg(IClientSocket* connection, qnp::bistream& body)
{
    auto message = std::make_unique<qnp::CChatMsg>();
    // A null connection skips the check. The check runs on the still-unread message, so only the
    // message's type can count.
    if (connection && !connection->IsProtocolAllowed(*message))
        return;
    message->read(body);
    std::wstring text = Utf8ToWide(message->text);
    switch (message->channel) {
    case 0:
        if (!text.empty())
            PlayerChat(*message, text);
        return;
    case 2:
        m_Lobby.AppendRichText(RichEdit::reChatLobby, Red, L"[管理员]: ", true, false, false, false);
        m_Lobby.AppendRichText(RichEdit::reChatLobby, message->value, text + L"\n", false, false, false, false);
        if (m_Players.InTable()) {
            m_Lobby.AppendRichText(RichEdit::reChatTable, Red, L"[管理员]: ", true, false, false, false);
            m_Lobby.AppendRichText(RichEdit::reChatTable, message->value, text + L"\n", false, false, false, false);
        }
        return;
    case 3:
    case 4:
    case 7: {
        // For example, "a|||b" becomes two lines. No line end is added, so the server's text
        // decides where lines break.
        ReplaceAllInPlaceW(text, L"|||", L"\n");
        const bool bold = message->flagB != 0;
        // Channel 7 goes only to the command window while that window is visible. Channels 3 and
        // 4, and channel 7 with the window hidden, go to the chat boxes.
        if (message->channel == 7 && m_Lobby.IsCmdWndVisible()) {
            m_Lobby.AppendRichText(RichEdit::RichEditMain, message->value, text, bold, false, false, false);
            return;
        }
        AppendLobbyAndTable(message->value, text, bold, message->channel == 3);
        return;
    }
    case 5:
        // An empty text, or one from uid 0, skips the chat boxes but is still queued on the
        // scrolling line.
        if (!text.empty() && message->fromUid != 0)
            AppendLobbyAndTable(Green, text + L"\n", true, true);
        AddFlyMessage(*message);
        return;
    case 6: {
        // Scope 100 gives size 100, and scope 200 gives 128 - 200 = -72.
        const int size = message->scope <= LargestBackgroundSize ? message->scope
                                                                 : LargestBackgroundSize - message->scope;
        m_Table.SetDesktopBGMsg(text, L"", Utf8ToWide(message->fromName), static_cast<int>(message->value), size);
        return;
    }
    default: return;
    }
}

void CChatHandlers::PlayerChat(const qnp::CChatMsg& message, const std::wstring& text)
{
    // Scope 2 lines go to the table chat and every other scope to the lobby chat, for private and
    // public lines alike.
    const RichEdit box = message.scope == TableScope ? RichEdit::reChatTable : RichEdit::reChatLobby;
    if (message.toUid != 0) {
        m_Lobby.AppendRichText(box, Black, LinkedName(message.fromName), false, false, false, true);
        m_Lobby.AppendRichText(box, Green, L"私聊", false, false, false, false);
        m_Lobby.AppendRichText(box, Black, LinkedName(message.toName) + L": ", false, false, false, true);
        m_Lobby.AppendRichText(box, Black, text + L"\n", false, false, false, false);
        // The sound plays only when the own player's uid is the addressee. A private line never
        // gets a seat balloon.
        if (m_Players.m_Self->m_Uid == message.toUid)
            m_Table.PlayPrivateChatSound();
        return;
    }
    m_Lobby.AppendRichText(box, Black, LinkedName(message.fromName) + L": ", false, false, false, true);
    m_Lobby.AppendRichText(box, Black, text + L"\n", false, false, false, false);
    if (message.scope == TableScope)
        ShowSeatBalloon(message, text);
}

void CChatHandlers::ShowSeatBalloon(const qnp::CChatMsg& message, const std::wstring& text)
{
    const std::wstring title = FormatStringW(L"%s:", Utf8ToWide(message.fromName));
    // A copy: the balloon may run a loop that changes the table users.
    const std::vector<Json::Value> users = m_Players.m_TableUsers;
    // Each entry with the sender's uid is looked at, except one with status 2. A missing uid reads
    // as -1.
    for (const Json::Value& user : users) {
        if (qnp::JsonInt64(user, "uid", -1) != message.fromUid || qnp::JsonInt64(user, "status") == TableUserAway)
            continue;
        const int64_t seat = qnp::JsonInt64(user, "sit", -1);
        if (seat < 0 || seat >= Seats)
            continue;
        const int view = m_Players.SeatToView(static_cast<int>(seat));
        // View 0 is the own seat, and its balloon shows only while m_MasterUid is not 0.
        if (view != 0 || m_Players.m_MasterUid != 0)
            m_Lobby.ShowSeatHint(view, SeatHintMs, title, text);
    }
}

void CChatHandlers::AddFlyMessage(const qnp::CChatMsg& message)
{
    // Works on a copy so the caller's message keeps its name. The queued copy carries the font
    // face the table picks for that name, turned back into UTF-8.
    qnp::CChatMsg queued = message;
    queued.fromName = WideToUtf8(m_Table.ChooseFontFace(Utf8ToWide(message.fromName)));
    m_Table.QueueFlyMessage(queued);
}

void CChatHandlers::OnBeepMsg(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CBeepMsg beep;
    if (connection && !connection->IsProtocolAllowed(beep))
        return;
    beep.read(body);
    // The beep's scope field holds the caller's uid. If either player is unknown, the beep is
    // dropped silently.
    CPlayer* caller = m_Players.FindPlayer(beep.scope);
    CPlayer* called = m_Players.FindPlayer(beep.uid);
    if (!caller || !called)
        return;
    const std::wstring line = L"[" + caller->ShowName() + L"]要找[" + called->ShowName() + L"].\n";
    m_Lobby.AppendRichText(RichEdit::reChatLobby, Green, line, false, false, false, false);
    if (m_Players.m_Self->m_Uid == beep.uid)
        m_Table.PlayBeepSound();
}

bool CChatHandlers::IsOwnConnection(IClientSocket* connection) const
{
    return connection && (connection == m_Data.m_GameSocket || connection == m_Data.m_UpdateSocket);
}

void CChatHandlers::OnPopupMsgBox(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CPopupMsgBox box;
    if (connection && !connection->IsProtocolAllowed(box))
        return;
    box.read(body);
    const bool end = (box.flags & qnp::CPopupMsgBox::FLAG_CLOSE_MASK) != 0;
    const bool answer = (box.flags & qnp::CPopupMsgBox::FLAG_ANSWER) != 0;
    // Ending without an answer closes the connection at once, even when this box then has to wait
    // in the queue.
    if (connection && end && !answer)
        CloseQuietly(m_Data, connection);

    if (m_BoxOpen) {
        // Once MaxWaitingBoxes are waiting, the oldest is dropped. If that box would have ended
        // the session, m_EndAfterBoxes keeps the ending for after the last box.
        if (m_WaitingBoxes.size() >= MaxWaitingBoxes) {
            m_EndAfterBoxes |= (m_WaitingBoxes.front().m_Box.flags & qnp::CPopupMsgBox::FLAG_CLOSE_MASK) != 0;
            m_WaitingBoxes.pop_front();
        }
        m_WaitingBoxes.push_back({std::move(box), connection});
        return;
    }
    // The box and those that arrive meanwhile, one after the other.
    m_BoxOpen = true;
    bool endWindow = false;
    try {
        endWindow = ShowPopup(box, connection);
        while (!m_WaitingBoxes.empty()) {
            const WaitingBox next = std::move(m_WaitingBoxes.front());
            m_WaitingBoxes.pop_front();
            endWindow |= ShowPopup(next.m_Box, next.m_Connection);
        }
    } catch (...) {
        m_BoxOpen = false;
        m_EndAfterBoxes = false;
        m_WaitingBoxes.clear();
        throw;
    }
    m_BoxOpen = false;
    // The main window closes once, after the last box, if any shown box ended or a dropped one
    // would have.
    endWindow |= m_EndAfterBoxes;
    m_EndAfterBoxes = false;
    if (endWindow)
        m_Lobby.CloseMainWindow();
}

bool CChatHandlers::ShowPopup(const qnp::CPopupMsgBox& box, IClientSocket* connection)
{
    const bool end = (box.flags & qnp::CPopupMsgBox::FLAG_CLOSE_MASK) != 0;
    const bool answer = (box.flags & qnp::CPopupMsgBox::FLAG_ANSWER) != 0;
    const std::wstring title = Utf8ToWide(box.title);
    const std::wstring text = Utf8ToWide(box.text);
    int button = 0;
    // Only a box that wants an answer, does not end and has a connection is shown under the
    // condition. Every other box uses the plain message box.
    if (connection && answer && !end) {
        // The answer belongs to the session that asked: once its connection
        // is closed (another login took the account over, or the link
        // broke) nobody waits for it and the box goes without an answer;
        // the server asks the login that follows again.
        const auto asked = [this, connection] { return IsOwnConnection(connection) && connection->IsConnected(); };
        button = m_Lobby.ShowMessageBoxWhile(box.style, box.timeout, title, text, asked);
        // Button 0 while the connection is no longer the client's own and connected counts as
        // closed unanswered. No reply is sent, and the window does not end.
        if (button == 0 && !asked())
            return false;
    } else {
        button = m_Lobby.ShowMessageBox(box.style, box.timeout, title, text);
    }

    if (connection && answer && IsOwnConnection(connection)) {
        qnp::CReplyMsgBox reply;
        reply.boxId = box.boxId;
        reply.button = button;
        connection->SendProtocol(reply);
        if (end) {
            // Flushed before the quiet close so the reply leaves before the connection ends.
            connection->FlushWait();
            CloseQuietly(m_Data, connection);
        }
    }
    return end;
}
