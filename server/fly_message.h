#pragma once
// The answer to the client's "loginflymsg" (sent right after its login):
// with a fly message set (--fly-message), one CChatMsg on channel 5, the
// system message that scrolls once across the table and is also written
// into the chat (fromUid not 0). Without one, nothing.
//
// Its display settings: band alpha default (flagB 0), automatic size
// (flagC 0), at 20 % of the table's height (scope 0), 200 pixels a second
// (stamp 0), yellow text (value 0xFFFFFF00), shown once (toUid 1), font
// face "宋体" (fromName), scroll mode (toName empty).

#include <cstdint>
#include <string>

#include "qnp/messages_lobby.h"

class CMessageRouter;
struct ServerServices;

constexpr uint8_t CHAT_CHANNEL_SYSTEM = 5;
constexpr uint32_t FLY_MESSAGE_COLOR = 0xFFFFFF00;

// The message for text.
qnp::CChatMsg FlyMessage(const std::string& text);

void RegisterFlyMessage(CMessageRouter& router, ServerServices& services);
