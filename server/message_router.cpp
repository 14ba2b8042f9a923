#include "server/message_router.h"

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "server/server_session.h"

void CMessageRouter::On(uint16_t id, PacketHandler handler)
{
    m_Packets[id] = std::move(handler);
}

void CMessageRouter::OnJson(const std::string& proto, JsonHandler handler, bool needsLogin)
{
    m_Json[proto] = JsonRoute{std::move(handler), needsLogin};
}

void CMessageRouter::Dispatch(CServerSession& session, uint16_t id, qnp::bistream& body) const
{
    const qnp::MessageInfo* info = qnp::FindMessageInfo(id);
    if (!info || !(info->stateMask & session.State()))
        return;
    try {
        if (id == qnp::PID_PROTOCOL_JSON) {
            DispatchJson(session, body);
            return;
        }
        auto found = m_Packets.find(id);
        if (found != m_Packets.end())
            found->second(session, body);
    } catch (const qnp::biosexception&) {
        Log(7, "package %d from %s ends early, dropped", id, session.PeerAddress());
    } catch (const qnp::protocolexception&) {
        Log(7, "package %d from %s breaks a field limit, dropped", id, session.PeerAddress());
    }
}

void CMessageRouter::DispatchJson(CServerSession& session, qnp::bistream& body) const
{
    qnp::CProtocolJSON message;
    message.read(body);
    Json::Value command;
    if (!qnp::ParseJson(message.text, command) || !command.isObject())
        return;
    auto found = m_Json.find(qnp::JsonString(command, "proto"));
    if (found == m_Json.end())
        return;
    if (found->second.needsLogin && !session.IsLoggedIn())
        return;
    found->second.handler(session, command);
}
