#pragma once
// CPacketSwitch: every package from the two connections and from the local
// rules engine goes through here. A package is the 16-bit message id
// (little-endian) followed by the body.
//
// HandlePacket:
//   1. A package under 2 bytes is dropped before its id is read.
//   2. With a connection, its crypt pre-filter sees the package first and may
//      consume it. A local package (null connection) skips this.
//   3. The handler registered for the id reads the body from a bounded
//      stream. An id without a handler is logged (once per id) and dropped.
//   4. A stream or protocol exception (a short body, an over-long field) ends
//      that package's handling silently; any other exception is logged and
//      the package dropped. The connection stays and the next package is
//      handled normally.
//
// Ids are registered by the handler families. Only ids of the message table
// (qnp::MESSAGE_TABLE) can be registered. The ids the client accepts without
// reading anything are registered by the constructor itself. An id whose
// family has no handler registered gets a pending entry (RegisterPending): the package
// is logged once, naming that family, and dropped; the family's own Register
// later replaces it.
//
// UI thread only. A handler may run a nested message loop that handles
// further packages before it returns.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "qnp/streams.h"

class IClientSocket;

// connection: the connection the package came on, null for a local package.
using PacketHandler = std::function<void(IClientSocket* connection, qnp::bistream& body)>;

class CPacketSwitch {
public:
    // Accepted and not read: ids 10003, 10004, 10107, 13007, 13008, 13010,
    // 13026, 13042, 13045, 13049, 13051, 13502, 13506, 13507, 13508, 13509,
    // 14003, and 14011 (the levels come as JSON).
    static const std::set<uint16_t>& IgnoredIds();

    CPacketSwitch();

    // False (and nothing registered) for an id outside the message table, an
    // ignored id, an id that already has a handler, or an empty handler.
    // A pending entry replaces nothing: it is only added for an id that has
    // no entry yet; Register replaces a pending entry.
    bool Register(uint16_t id, PacketHandler handler);
    // False for an id outside the message table or one that has an entry.
    bool RegisterPending(uint16_t id, const std::string& family);
    bool IsRegistered(uint16_t id) const;
    bool IsPending(uint16_t id) const { return m_Pending.count(id) != 0; }

    void HandlePacket(IClientSocket* connection, const uint8_t* data, size_t length);

private:
    std::map<uint16_t, PacketHandler> m_Handlers;
    std::set<uint16_t> m_Pending;
    std::set<uint16_t> m_LoggedUnknown;
};
