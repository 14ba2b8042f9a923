/*
 * Holds handler tables keyed by message id and by JSON "proto", and dispatches each received
 * package once the session's state matches the message's state mask. Binary ids go to their
 * registered handler. The JSON id is parsed and routed by "proto", with an optional login check.
 * Stream exceptions from a handler are caught per package. A body that ends early is logged and
 * dropped. A broken field limit is logged and, where the route has a refusal, answered with a copy
 * of the body from its start.
 */
#include "server/message_router.h"

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "server/log_summary.h"
#include "server/server_session.h"

void CMessageRouter::On(uint16_t id, PacketHandler handler, RefusalHandler onBrokenLimit)
{
    // Registering an id again replaces its earlier route.
    m_Packets[id] = PacketRoute{std::move(handler), std::move(onBrokenLimit)};
}

void CMessageRouter::OnJson(const std::string& proto, JsonHandler handler, bool needsLogin)
{
    m_Json[proto] = JsonRoute{std::move(handler), needsLogin};
}

void CMessageRouter::Dispatch(CServerSession& session, uint16_t id, qnp::bistream& body) const
{
    const qnp::MessageInfo* info = qnp::FindMessageInfo(id);
    // Ids with no table entry or outside the session's state are dropped silently, before any
    // handler runs or anything is logged.
    if (!info || !(info->stateMask & session.State()))
        return;
    auto found = m_Packets.find(id);
    // The copy is taken before any read, so a refusal can read the body from its start even after
    // the handler consumed part of it.
    const qnp::bistream whole = body;
    try {
        if (id == qnp::PID_PROTOCOL_JSON) {
            DispatchJson(session, body);
            return;
        }
        if (found != m_Packets.end())
            found->second.handler(session, body);
    } catch (const qnp::biosexception&) {
        LogSummarised(7, "package ends early", session.PeerAddress(),
                      "package %d from %s ends early, dropped", id, session.PeerAddress());
    } catch (const qnp::protocolexception&) {
        // With no refusal registered, the package is only logged and dropped.
        const bool refused = found != m_Packets.end() && found->second.onBrokenLimit;
        LogSummarised(7, "package breaks a field limit", session.PeerAddress(),
                      "package %d from %s breaks a field limit, %s", id, session.PeerAddress(),
                      refused ? "refused" : "dropped");
        if (refused)
            Refuse(found->second.onBrokenLimit, session, whole);
    }
}

bool CMessageRouter::RefusesOversized(const CServerSession& session, uint16_t id) const
{
    const qnp::MessageInfo* info = qnp::FindMessageInfo(id);
    auto found = m_Packets.find(id);
    return info && (info->stateMask & session.State()) && found != m_Packets.end() && found->second.onBrokenLimit;
}

void CMessageRouter::RefuseOversized(CServerSession& session, uint16_t id, qnp::bistream& head) const
{
    if (!RefusesOversized(session, id))
        return;
    LogSummarised(7, FormatString("package %d too long for a frame", id), session.PeerAddress(),
                  "package %d from %s is too long for a frame, refused", id, session.PeerAddress());
    // at() cannot throw here because RefusesOversized has just found the route.
    Refuse(m_Packets.at(id).onBrokenLimit, session, head);
}

void CMessageRouter::Refuse(const RefusalHandler& refusal, CServerSession& session, qnp::bistream body)
{
    // Exceptions from the refusal itself are swallowed, so a refusal that cannot read its fields
    // sends nothing.
    try {
        refusal(session, body);
    } catch (const qnp::biosexception&) {
    } catch (const qnp::protocolexception&) {
    }
}

void CMessageRouter::DispatchJson(CServerSession& session, qnp::bistream& body) const
{
    qnp::CProtocolJSON message;
    message.read(body);
    Json::Value command;
    // Text that is not valid JSON, or not a JSON object, is ignored without logging.
    if (!qnp::ParseJson(message.text, command) || !command.isObject())
        return;
    auto found = m_Json.find(qnp::JsonString(command, "proto"));
    if (found == m_Json.end())
        return;
    // A command that needs a login is ignored silently for a session that is not logged in.
    if (found->second.needsLogin && !session.IsLoggedIn())
        return;
    found->second.handler(session, command);
}
