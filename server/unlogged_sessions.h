#pragma once
// CUnloggedSessions: the sessions not logged in yet, by peer address in the
// order they were accepted, and the admission of a new connection.
//
// Each address may hold at most maxPerAddress of them; beyond that its new
// connections are refused. In all at most maxInAll are held; once that cap
// is reached, a newcomer from an address holding fewer than the address
// holding the most takes the place of that address's oldest session, so
// idle connections from a few addresses never keep everyone else out:
// whoever holds the most loses first (between addresses holding as many,
// the one with the oldest session). A newcomer whose address holds as many
// as any other is refused. Ids grow in the order of acceptance.
//
// Thread affinity: one thread (the event loop's).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class CUnloggedSessions {
public:
    CUnloggedSessions(size_t maxInAll, size_t maxPerAddress) : m_MaxInAll(maxInAll), m_MaxPerAddress(maxPerAddress) {}

    struct Admission {
        bool admitted = false;
        // Not 0: the session the caller closes first to make room.
        uint64_t evict = 0;
    };
    Admission Admit(const std::string& address) const;
    void Add(const std::string& address, uint64_t id);
    // Nothing happens for an id not held.
    void Remove(const std::string& address, uint64_t id);

    size_t Count() const { return m_Count; }
    size_t CountFrom(const std::string& address) const;

private:
    const size_t m_MaxInAll;
    const size_t m_MaxPerAddress;
    size_t m_Count = 0;
    // Oldest first.
    std::unordered_map<std::string, std::deque<uint64_t>> m_ByAddress;
};
