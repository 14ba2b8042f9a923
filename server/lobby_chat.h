#pragma once
// Chat lines (CChatMsg, 103) and beeps (CBeepMsg, 104) of logged-in players.
//
// The sender is the session's player: whatever uid and name a line or beep
// carries is replaced. A session may send at most CHAT_RATE_COUNT lines and
// beeps together within CHAT_RATE_WINDOW_MS; what goes beyond is dropped.
//
// Chat, channel 0 only (other channels are the server's own), empty text
// dropped:
//   - toUid not 0: a private line. It goes to the addressee (who must be
//     online; the addressee's name is taken from its session) and back to
//     the sender, scope 0.
//   - otherwise scope 3: a lobby line, to every online player, the sender
//     included; scope 2: a table line, to everyone at the table the sender
//     sits at or watches (seated or watching, the sender included), dropped
//     when the sender is at no table. A public line beginning with "/" from
//     an administrator is a command (admin_requests.h), not chat.
//   - any other scope is dropped.
// A lobby line waits once for everyone in the news journal (news_journal.h).
// A private or table line is framed into each receiver's own send buffer,
// and only while that holds less than CHAT_ROOM_BYTES: a receiver with more
// waiting (its socket has not taken what it was sent) misses the line and is
// told, before the next line it is given, how many it missed. So lines from
// others never bring a receiver's own buffer near MAX_PENDING_SEND
// (server_session.h): a client that reads is never closed for the chat
// others send it, however many send and however slowly it reads, and the
// lines it gets are whole and in order.
// Beep: the called player must be online. The call costs the caller
// BEEP_ENERGY_COST energy ("en"), taken in one transaction and told like
// every balance change (game_data_push.h); a caller with less (a guest has
// none) gets a notice line (channel 4) saying so, and nothing goes to the
// called player. Paid, the called player gets the beep with the caller's
// uid in CBeepMsg::scope, and the caller gets the same back.

#include <cstddef>
#include <cstdint>

class CMessageRouter;
struct ServerServices;

constexpr size_t CHAT_RATE_COUNT = 10;
// Half the send buffer's bound: a line at the message's limit given below
// it leaves the bound far away.
constexpr size_t CHAT_ROOM_BYTES = 128 * 1024;
constexpr int64_t CHAT_RATE_WINDOW_MS = 10 * 1000;
// CChatMsg::scope of a line typed in the lobby and on the table page.
constexpr uint8_t CHAT_SCOPE_LOBBY = 3;
constexpr uint8_t CHAT_SCOPE_TABLE = 2;
// A notice line to one player, shown without links (its colour in value).
constexpr uint8_t CHAT_CHANNEL_NOTICE = 4;
constexpr uint32_t CHAT_NOTICE_COLOR = 0x0000FF;  // red, 0x00BBGGRR
constexpr int64_t BEEP_ENERGY_COST = 10;

void RegisterChatHandlers(CMessageRouter& router, ServerServices& services);
