#pragma once
// Rights the server reads from a player's own user record (from the account
// store, never from what a client says of itself).

#include "qnp/records.h"

// Bit 0 of right together with the top byte of adminright being 255 or 1,
// the same test the client makes of its own record.
inline bool IsAdministrator(const qnp::UserRecord& record)
{
    const uint32_t top = record.adminright >> 24;
    return (record.right & 1) != 0 && (top == 255 || top == 1);
}
