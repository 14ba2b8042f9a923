#pragma once
// The chat, beep and pop-up family: what the server says to the player
// outside the card play.
//
// 103 CChatMsg, by channel (text UTF-8, shown as text; "[url]" marks only
// show a link):
//   0  player chat into reChatTable (scope 2) or reChatLobby; an empty text is
//      ignored. Private (toUid not 0): "[from]" link, "私聊" green, "[to]: "
//      link, the text; the addressee hears the private-chat sound. Public:
//      "[from]: " link and the text; a table line also shows as a 5-second
//      balloon beside the sender's seat, except for a table user of status 2
//      and for the own seat while the player does not watch another seat
//   2  "[管理员]: " red bold and the text in the message's colour, into the
//      lobby chat and, when seated, the table chat
//   3, 4, 7  notices: "|||" becomes a line break, no line end added; channel
//      7 goes to the command window while it is visible; otherwise the lobby
//      chat (links for channel 3 only) and, seated, the table chat; bold
//      from flagB
//   5  system message: a non-empty text with fromUid not 0 also goes green
//      bold with links into the chat boxes; always queued on the scrolling
//      line (AddFlyMessage) with the first installed face of fromName's list
//   6  the table's background text; size scope, or 128 - scope above 128
// 104 CBeepMsg: "[caller]要找[called]." green into the lobby chat when both
//     are known players; the called player hears the beep.
// 10001 CPopupMsgBox: flags bit 0 or 1 end the connection and the window,
//     bit 2 wants an answer. Ending without an answer closes the connection
//     before the box; with an answer the box's button goes back (10002), the
//     output is flushed and the connection closed. The connection is closed
//     without a notification, so no reconnection starts, and the window
//     closes through its ordinary close. A box that wants an answer and
//     does not end closes unanswered once its connection is closed (another
//     login took the account over): the session that asked is gone.
//     While a box is open (its nested loop keeps reading), further pop-ups
//     wait in a queue of at most MaxWaitingBoxes, the oldest dropped past
//     it, and are shown one after the other once the box closes: never more
//     than one box at a time. A dropped box that ends the window still ends
//     it after the last box.
//
// Messages refused by the connection (IsProtocolAllowed) are dropped. The
// box runs a nested loop: nothing but the connection pointer, checked again
// against the client data, is used after it.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "qnp/messages_lobby.h"

class CClientData;
class CPacketSwitch;
class CPlayerList;
class IClientSocket;
class ILobbyServices;
class ITableServices;

namespace qnp {
class bistream;
}

class CChatHandlers {
public:
    static constexpr uint32_t Black = 0;
    static constexpr uint32_t Green = 0x7F00;
    static constexpr uint32_t Red = 0xFF;
    static constexpr int SeatHintMs = 5000;
    static constexpr size_t MaxWaitingBoxes = 8;

    CChatHandlers(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers 103, 104 and 10001.
    void RegisterWith(CPacketSwitch& packetSwitch);

    void OnChatMsg(IClientSocket* connection, qnp::bistream& body);
    void OnBeepMsg(IClientSocket* connection, qnp::bistream& body);
    void OnPopupMsgBox(IClientSocket* connection, qnp::bistream& body);
    // Queues a channel-5 message on the table's scrolling line.
    void AddFlyMessage(const qnp::CChatMsg& message);

private:
    void PlayerChat(const qnp::CChatMsg& message, const std::wstring& text);
    void ShowSeatBalloon(const qnp::CChatMsg& message, const std::wstring& text);
    // Appends to the lobby chat and, when seated, to the table chat.
    void AppendLobbyAndTable(uint32_t colour, const std::wstring& text, bool bold, bool links);
    // The connection still is one of the client's own.
    bool IsOwnConnection(IClientSocket* connection) const;
    // Shows one pop-up and answers it; true when it ends the window.
    bool ShowPopup(const qnp::CPopupMsgBox& box, IClientSocket* connection);

    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;

    struct WaitingBox {
        qnp::CPopupMsgBox m_Box;
        IClientSocket* m_Connection;  // compared with the own connections only
    };
    bool m_BoxOpen = false;
    bool m_EndAfterBoxes = false;  // a dropped box would have ended the window
    std::deque<WaitingBox> m_WaitingBoxes;
};
