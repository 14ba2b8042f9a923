/*
 * Builds the outgoing chat message from channel, sender, target and text, converting the text to
 * UTF-8 and cutting it to the message's byte limit.
 */
#include "client/lobby/ChatLine.h"

#include "util/textconv.h"

qnp::CChatMsg MakeChatLine(ChatChannel channel, uint32_t ownUid, uint32_t targetUid, const std::wstring& text)
{
    qnp::CChatMsg message;
    message.scope = static_cast<uint8_t>(channel);
    message.fromUid = ownUid;
    message.toUid = targetUid;
    message.text = CutUtf8(WideToUtf8(text), qnp::CChatMsg::MAX_TEXT);
    return message;
}
