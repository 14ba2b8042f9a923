#pragma once
// The chat message a player sends: a line on the table or lobby channel, or
// a private line to one player. Both carry the own uid as sender (the server
// takes the sender from the session all the same) and the text in UTF-8,
// cut to its first qnp::CChatMsg::MAX_TEXT bytes without splitting a
// character.

#include "qnp/messages_lobby.h"

#include <cstdint>
#include <string>

// The channel byte of a line.
enum class ChatChannel : uint8_t {
    Private = 0,
    Table = 2,
    Lobby = 3,
};

// Wire order: bytes 0, 0, 0 and the channel; stamp 0; value 0; own uid;
// target uid (0 for a table or lobby line); both names empty; the text.
qnp::CChatMsg MakeChatLine(ChatChannel channel, uint32_t ownUid, uint32_t targetUid, const std::wstring& text);
