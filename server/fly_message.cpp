/*
 * Builds the scrolling system chat message from the configured text, and registers the
 * "loginflymsg" JSON handler that sends it. When no text is configured, the handler sends nothing.
 */
#include "server/fly_message.h"

#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"

qnp::CChatMsg FlyMessage(const std::string& text)
{
    qnp::CChatMsg message;
    message.channel = CHAT_CHANNEL_SYSTEM;
    message.value = FLY_MESSAGE_COLOR;
    message.fromUid = 1;
    message.toUid = 1;
    message.fromName = "宋体";
    message.text = text;
    return message;
}

void RegisterFlyMessage(CMessageRouter& router, ServerServices& services)
{
    router.OnJson(
        "loginflymsg",
        [&services](CServerSession& session, const Json::Value&) {
            if (!services.options.flyMessage.empty())
                session.Send(FlyMessage(services.options.flyMessage));
        },
        true);
}
