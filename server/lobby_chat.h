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
//     included; but a line beginning with "/" from an administrator is a
//     command (admin_requests.h), not chat.
//   - any other scope (2, the table page's) is dropped: the lobby has no
//     tables to say it at.
// Beep: the called player must be online; it gets the beep with the
// caller's uid in CBeepMsg::scope, and the caller gets the same back.

#include <cstddef>
#include <cstdint>

class CMessageRouter;
struct ServerServices;

constexpr size_t CHAT_RATE_COUNT = 10;
constexpr int64_t CHAT_RATE_WINDOW_MS = 10 * 1000;
// CChatMsg::scope of a line typed in the lobby.
constexpr uint8_t CHAT_SCOPE_LOBBY = 3;

void RegisterChatHandlers(CMessageRouter& router, ServerServices& services);
