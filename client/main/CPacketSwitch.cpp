/*
 * Reads the little-endian id, offers the package to the connection's crypt pre-filter, then runs
 * the handler found in m_Handlers. The constructor, RegisterPending and Register share that one
 * map in that priority: ignored ids get fixed no-ops, pending ids get logging placeholders, and
 * Register only takes empty or placeholder slots. m_LoggedUnknown is shared by the placeholders
 * and HandlePacket, so each unhandled id is logged once, whichever path saw it first.
 */
#include "client/main/CPacketSwitch.h"

#include <exception>

#include "platform/net/IClientSocket.h"
#include "qnp/exception.h"
#include "qnp/log.h"
#include "qnp/protocol_ids.h"

namespace {

constexpr int LOG_ERR = 3;
constexpr int LOG_NOTICE = 5;

}  // namespace

const std::set<uint16_t>& CPacketSwitch::IgnoredIds()
{
    // The ids are only compared here, never read. Being in this set makes Register refuse them, so
    // the constructor's no-op entry for each can never be replaced.
    static const std::set<uint16_t> ids = {10003, 10004, 10107, 13007, 13008, 13010, 13026, 13042, 13045,
                                           13049, 13051, 13502, 13506, 13507, 13508, 13509, 14003,
                                           qnp::PID_GAME_KAVREL_SINGLE_LEVEL};
    return ids;
}

CPacketSwitch::CPacketSwitch()
{
    for (uint16_t id : IgnoredIds())
        m_Handlers[id] = [](IClientSocket*, qnp::bistream&) {};
}

bool CPacketSwitch::Register(uint16_t id, PacketHandler handler)
{
    // The last clause lets an id through when it has no entry or only a pending placeholder. A
    // real handler already in place makes the call fail instead of being overwritten.
    if (!handler || qnp::FindMessageInfo(id) == nullptr || IgnoredIds().count(id) != 0 ||
        (m_Handlers.count(id) != 0 && m_Pending.count(id) == 0))
        return false;
    m_Handlers[id] = std::move(handler);
    m_Pending.erase(id);
    return true;
}

bool CPacketSwitch::RegisterPending(uint16_t id, const std::string& family)
{
    if (qnp::FindMessageInfo(id) == nullptr || m_Handlers.count(id) != 0)
        return false;
    m_Handlers[id] = [this, id, family](IClientSocket*, qnp::bistream&) {
        // insert(...).second is true only the first time an id is seen, so a flood of one id
        // writes one line.
        if (m_LoggedUnknown.insert(id).second)
            Log(LOG_NOTICE, "packet id %u belongs to %s, which has no handler registered; dropped", static_cast<unsigned>(id),
                family);
    };
    m_Pending.insert(id);
    return true;
}

bool CPacketSwitch::IsRegistered(uint16_t id) const
{
    return m_Handlers.count(id) != 0;
}

void CPacketSwitch::HandlePacket(IClientSocket* connection, const uint8_t* data, size_t length)
{
    if (data == nullptr || length < 2)
        return;
    // Example: bytes 0x01 0x02 give 0x01 | 0x0200 = 0x0201 = 513.
    uint16_t id = static_cast<uint16_t>(data[0] | (data[1] << 8));
    try {
        qnp::bistream body(data + 2, length - 2);
        if (connection != nullptr && connection->HandleCryptProtocol(id, body))
            return;
        auto found = m_Handlers.find(id);
        if (found == m_Handlers.end()) {
            if (m_LoggedUnknown.insert(id).second)
                Log(LOG_NOTICE, "packet id %u has no handler; dropped", static_cast<unsigned>(id));
            return;
        }
        // A copy: the handler may run a nested loop that registers handlers.
        PacketHandler handler = found->second;
        handler(connection, body);
    } catch (const qnp::biosexception&) {
        // A body shorter than its message: dropped without a word.
    } catch (const qnp::protocolexception&) {
        // A field longer than its message allows: dropped without a word.
    } catch (const std::exception& error) {
        Log(LOG_ERR, "packet id %u dropped: %s", static_cast<unsigned>(id), error.what());
    } catch (const CException& error) {
        Log(LOG_ERR, "packet id %u dropped: %s: %s", static_cast<unsigned>(id), error.where, error.text);
    } catch (...) {
        Log(LOG_ERR, "packet id %u dropped: unknown error", static_cast<unsigned>(id));
    }
}
