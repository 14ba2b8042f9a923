#pragma once
// CSessionsByAddress: session ids by peer address, each address's in the
// order they were added, and how many there are in all. What the bounds per
// address count: the sessions not logged in (unlogged_sessions.h) and the
// logged-in guests (lobby_presence.h), both by the session's origin (an
// IPv4 address or an IPv6 /64, socket_addresses.h), which is the address
// given here.
//
// Thread affinity: one thread (the event loop's).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class CSessionsByAddress {
public:
    // Oldest first.
    using Ids = std::deque<uint64_t>;

    void Add(const std::string& address, uint64_t id);
    // Nothing happens for an id not held.
    void Remove(const std::string& address, uint64_t id);

    size_t Count() const { return m_Count; }
    size_t CountFrom(const std::string& address) const;
    const std::unordered_map<std::string, Ids>& ByAddress() const { return m_ByAddress; }

private:
    size_t m_Count = 0;
    std::unordered_map<std::string, Ids> m_ByAddress;
};
