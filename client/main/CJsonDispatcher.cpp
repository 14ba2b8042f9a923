/*
 * Routes JSON commands from message 8 to handlers registered by name. OnProtocolJSON reads and
 * trims the text, and OnJsonText filters the sub-id and parses it. DispatchJson checks the object,
 * unfolds batches recursively and looks the name up in m_Handlers, then RunCommand calls the
 * handler under a catch-all guard. m_Pending marks placeholder entries that a real registration
 * may overwrite. m_LoggedUnknown is shared by placeholders and unknown names, so together they log
 * at most MaxLoggedUnknown distinct names.
 */
#include "client/main/CJsonDispatcher.h"

#include <exception>

#include "client/main/CPacketSwitch.h"
#include "platform/net/IClientSocket.h"
#include "qnp/exception.h"
#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"

namespace {

constexpr int LOG_ERR = 3;
constexpr int LOG_NOTICE = 5;

}  // namespace

bool CJsonDispatcher::CanRegister(const std::string& proto) const
{
    // A name is free when it has no entry, or when its entry is only a pending placeholder; a real
    // handler is never replaced.
    return !proto.empty() && proto != BATCH_PROTO && (m_Handlers.count(proto) == 0 || m_Pending.count(proto) != 0);
}

bool CJsonDispatcher::Register(const std::string& proto, JsonHandler handler)
{
    if (!handler || !CanRegister(proto))
        return false;
    Entry entry;
    entry.m_Handler = std::move(handler);
    m_Handlers[proto] = std::move(entry);
    // Clearing the mark turns the name into a real handler, so a later Register for it fails.
    m_Pending.erase(proto);
    return true;
}

bool CJsonDispatcher::RegisterOwnCopy(const std::string& proto, JsonCopyHandler handler)
{
    if (!handler || !CanRegister(proto))
        return false;
    Entry entry;
    entry.m_CopyHandler = std::move(handler);
    // The flag makes RunCommand copy the document and call m_CopyHandler instead of m_Handler.
    entry.m_OwnCopy = true;
    m_Handlers[proto] = std::move(entry);
    m_Pending.erase(proto);
    return true;
}

bool CJsonDispatcher::RegisterPending(const std::string& proto, const std::string& family)
{
    // Unlike CanRegister, any existing entry blocks this, pending or not, so a placeholder never
    // overwrites a handler.
    if (proto.empty() || proto == BATCH_PROTO || m_Handlers.count(proto) != 0)
        return false;
    Entry entry;
    // The placeholder captures its name and family by value; its log line appears once per name
    // and draws on the same cap as unknown names.
    entry.m_Handler = [this, proto, family](const std::string&, const Json::Value&, IClientSocket*) {
        if (m_LoggedUnknown.size() < MaxLoggedUnknown && m_LoggedUnknown.insert(proto).second)
            Log(LOG_NOTICE, "JSON command \"%s\" belongs to %s, which has no handler registered; dropped", proto, family);
    };
    m_Handlers[proto] = std::move(entry);
    m_Pending.insert(proto);
    return true;
}

bool CJsonDispatcher::IsRegistered(const std::string& proto) const
{
    return m_Handlers.count(proto) != 0;
}

bool CJsonDispatcher::RegisterWith(CPacketSwitch& packetSwitch)
{
    return packetSwitch.Register(qnp::PID_PROTOCOL_JSON, [this](IClientSocket* connection, qnp::bistream& body) {
        OnProtocolJSON(connection, body);
    });
}

void CJsonDispatcher::OnProtocolJSON(IClientSocket* connection, qnp::bistream& body)
{
    qnp::CProtocolJSON message;
    if (connection != nullptr && !connection->IsProtocolAllowed(message))
        return;
    message.read(body);
    // The text stops at the first zero byte; without one, the whole field is kept.
    std::string text = message.text.substr(0, message.text.find('\0'));
    OnJsonText(message.subId, connection, std::move(text));
}

void CJsonDispatcher::OnJsonText(uint16_t subId, IClientSocket* connection, std::string text)
{
    if (subId != 0)
        return;
    Json::Value document;
    if (!qnp::ParseJson(text, document))
        return;
    DispatchJson(text, document, connection);
}

void CJsonDispatcher::DispatchJson(const std::string& rawText, const Json::Value& document,
                                   IClientSocket* connection)
{
    if (!document.isObject())
        return;
    const Json::Value& proto = qnp::JsonMember(document, "proto");
    if (!proto.isString())
        return;
    std::string name = proto.asString();
    if (name.empty())
        return;
    // Each list element goes through the same checks as a top-level command and gets the batch's
    // raw text; an element that fails is skipped and the rest still run.
    if (name == BATCH_PROTO) {
        const Json::Value& list = qnp::JsonMember(document, "list");
        if (!list.isArray())
            return;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i)
            DispatchJson(rawText, list[i], connection);
        return;
    }
    auto found = m_Handlers.find(name);
    if (found == m_Handlers.end()) {
        // Each unknown name is logged once; past MaxLoggedUnknown names a
        // server inventing new ones gets no more room and no more lines.
        if (m_LoggedUnknown.size() < MaxLoggedUnknown && m_LoggedUnknown.insert(name).second)
            Log(LOG_NOTICE, "JSON command \"%s\" has no handler; dropped", name);
        return;
    }
    // A copy of the entry: a handler may run a nested loop meanwhile.
    Entry entry = found->second;
    RunCommand(entry, name, rawText, document, connection);
}

void CJsonDispatcher::RunCommand(const Entry& entry, const std::string& name, const std::string& rawText,
                                 const Json::Value& document, IClientSocket* connection)
{
    try {
        if (entry.m_OwnCopy) {
            // The copy keeps the handler's changes away from the caller's document, which inside a
            // batch is part of the whole list.
            Json::Value copy = document;
            entry.m_CopyHandler(rawText, copy, connection);
        } else {
            entry.m_Handler(rawText, document, connection);
        }
    } catch (const qnp::biosexception&) {
        // Dropped without a word, as for a short package.
    } catch (const qnp::protocolexception&) {
        // Dropped without a word, as for an over-long field.
    } catch (const std::exception& error) {
        // The failing command is logged by name and dropped; the other elements of a batch still
        // run.
        Log(LOG_ERR, "JSON command \"%s\" dropped: %s", name, error.what());
    } catch (const CException& error) {
        Log(LOG_ERR, "JSON command \"%s\" dropped: %s: %s", name, error.where, error.text);
    } catch (...) {
        Log(LOG_ERR, "JSON command \"%s\" dropped: unknown error", name);
    }
}
