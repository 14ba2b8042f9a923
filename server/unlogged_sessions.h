#pragma once
// CUnloggedSessions: the sessions not logged in yet, by peer address in the
// order they were accepted, and the admission of a new connection. The
// server gives each session's origin as its address (an IPv4 address or an
// IPv6 /64, socket_addresses.h).
//
// Each address may hold at most maxPerAddress of them; beyond that its new
// connections are refused. In all at most maxInAll are held (the server's
// default, 4096, is sized by what such a session costs: about 20 KiB once
// its handshake is done, some 60 KiB while a flood of bare connections
// churns the table (the server's resident set measured at about 95 MB and
// 250 MB above 13 MB at rest); a flood must then bring hundreds of new
// connections a second, not tens, before a user on a distant line is at
// risk). Once that cap is reached, a newcomer takes the place of another
// session, so idle connections never keep everyone else out. Which one
// gives way:
// - the lowest rank first (the caller ranks its sessions, server.cpp's
//   EvictionRank: those in their first round trips that have begun their
//   handshake above all the others, so a client on a distant line is not pushed
//   out for being new; past them, those done or silent below those that
//   talk, and those below the ones whose login waits for its password check
//   or that are being sent a file; a bare connection that has sent nothing
//   yet just above those that talk);
// - within a rank, whoever holds the most loses first (between addresses
//   holding as many, the one with the oldest session), and that address's
//   oldest session of the rank goes: a flood from fresh addresses makes its
//   own oldest sessions give way, and a user in its first round trips goes
//   only once every session older than it of its rank or lower has gone;
// - a session the caller may not close (its password check is running) is
//   passed over;
// - a session the caller ranks STAYS (its registration is being hashed) is
//   never chosen, nor asked: it still counts toward both caps.
// A newcomer whose address holds more than the address that would give way
// is refused, so no address pushes out those that hold fewer; one that
// holds as many comes in (its own oldest may be the one that goes): a user
// whose last connection is still open (the registration program's picture
// connection, the client's update connection) is not shut out by a flood
// from fresh addresses, which each hold one. Ids grow in the order of
// acceptance. Choosing looks at every session held (once the cap is
// reached, a newcomer costs a walk over the table).
//
// Thread affinity: one thread (the event loop's).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>

#include "server/sessions_by_address.h"

class CUnloggedSessions {
public:
    CUnloggedSessions(size_t maxInAll, size_t maxPerAddress) : m_MaxInAll(maxInAll), m_MaxPerAddress(maxPerAddress) {}

    // A session's rank: lower ranks give way first; STAYS never does.
    using RankOf = std::function<int(uint64_t id)>;
    static constexpr int STAYS = std::numeric_limits<int>::max();
    // Asked of the session chosen to give way; true when the caller closes
    // it, false when it may not go (another is chosen then).
    using Evict = std::function<bool(uint64_t id)>;

    // Whether a newcomer from address may come in; evict has closed the
    // session whose place it takes, if any.
    bool Admit(const std::string& address, const RankOf& rankOf, const Evict& evict);
    void Add(const std::string& address, uint64_t id) { m_Sessions.Add(address, id); }
    // Nothing happens for an id not held.
    void Remove(const std::string& address, uint64_t id) { m_Sessions.Remove(address, id); }

    size_t Count() const { return m_Sessions.Count(); }
    size_t CountFrom(const std::string& address) const { return m_Sessions.CountFrom(address); }

private:
    struct Candidate {
        uint64_t id = 0;
        int rank = 0;
        size_t held = 0;  // sessions of its address
    };
    // The session that gives way next, passing over the ids in kept; id 0
    // when there is none.
    Candidate Choose(const RankOf& rankOf, const std::deque<uint64_t>& kept) const;

    const size_t m_MaxInAll;
    const size_t m_MaxPerAddress;
    CSessionsByAddress m_Sessions;
};
