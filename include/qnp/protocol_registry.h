#pragma once
// Makes an empty message object from its id. Used by the packet switch, the
// stand-in server, the tests and the fuzz targets.

#include <cstdint>
#include <memory>
#include <span>

#include "qnp/protocol_ids.h"
#include "qnp/protocolbase.h"

namespace qnp {

// A new default instance of the class of id, or null for an unknown id.
std::unique_ptr<IProtocol> CreateMessage(uint16_t id);

// Every registered message, in id order.
inline std::span<const MessageInfo> MessageTable()
{
    return MESSAGE_TABLE;
}

}  // namespace qnp
