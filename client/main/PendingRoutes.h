#pragma once
// Every message id and every JSON command the server may send, with the
// handler family that handles it. After the families registered their
// handlers, RegisterPendingRoutes gives each id and name still without one a
// pending entry that names its family: the message is logged once and
// dropped instead of being taken for an unknown one. A family registered
// later replaces its pending entries.
//
// The ids the switch accepts without reading (CPacketSwitch::IgnoredIds) are
// not listed here: the switch registers them itself.

#include <cstdint>
#include <vector>

class CJsonDispatcher;
class CPacketSwitch;

struct PacketRoute {
    uint16_t m_Id;
    const char* m_Family;
};

struct JsonRoute {
    const char* m_Proto;
    const char* m_Family;
};

// In ascending id order.
const std::vector<PacketRoute>& PacketRoutes();
// The 64 commands besides the batch "protos".
const std::vector<JsonRoute>& JsonRoutes();

// Pending entries for every route without a handler; the number added.
int RegisterPendingRoutes(CPacketSwitch& packetSwitch, CJsonDispatcher& dispatcher);
