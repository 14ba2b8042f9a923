/*
 * Tells a read stopped by a field limit from a complete one.
 */
#include "server/broken_limits.h"

bool ReadUntilBrokenLimit(qnp::IProtocol& message, qnp::bistream& body)
{
    try {
        message.read(body);
    } catch (const qnp::protocolexception&) {
        return true;
    }
    return false;
}
