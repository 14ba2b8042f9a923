#pragma once
// CLobbyPresence: the logged-in players in order of arrival, and what the
// clients are told when one arrives or leaves.
//
// To the newcomer, after its login reply: each online player's user record
// (13052) and game data (13053, no refresh), then the online list (13044) in
// parts of at most 1000 players, the first replacing the client's list and
// the last asking it to refresh, carrying each player's rank and status.
// To everyone else: the newcomer's record (13052), game data (13053), status
// (13050) and rank (13047), all without refresh, then its arrival (13043),
// which the client shows and refreshes on. A departure is one 13009.
//
// Cost at scale: each player's 13052 and 13053 are framed once (per frame
// settings variant) and kept with its session until its data changes, so a
// newcomer's burst copies ready packages; what everyone else is told is
// framed once per message, not once per receiver, and leaves with the next
// presence flush (server_session.h, PRESENCE_FLUSH_MS).
//
// The sessions are owned by CServer; a session leaves here before it is freed.

#include <cstddef>
#include <cstdint>
#include <vector>

class CServerSession;
namespace qnp {
class IProtocol;
}

class CLobbyPresence {
public:
    void Join(CServerSession& newcomer);
    // Nothing when the session is not here.
    void Leave(CServerSession& session);
    CServerSession* FindByUid(uint32_t uid) const;
    // Tells every online player message as news (a player's changed game data).
    void Tell(const qnp::IProtocol& message);
    size_t Count() const { return m_Online.size(); }
    // The online players in order of arrival, as a copy: a send may make a
    // failed session leave meanwhile.
    std::vector<CServerSession*> Online() const { return m_Online; }

private:
    std::vector<CServerSession*> m_Online;
};
