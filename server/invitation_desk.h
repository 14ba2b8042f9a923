#pragma once
// CInvitationDesk: invitations to play together ("together"), against each
// other ("fight") or in "huashanlunjian", for logged-in sessions.
//
//   "invite" {type, uid}  → the inviter: "wait_invite" {waituid};
//                           the invitee: "ask_invite" {time: 20, fromusername, type, fromuid}
//   uid 0                 → the next two sessions asking with uid 0 for the
//                           same type are paired (the first one waits with waituid 0)
//   "resp_ask_invite" {type, fromuid, agree, refusetype}
//                         agree: a new table (table_hall.h), then "invite_result" to the inviter;
//                         refused: "invite_result"; refusetype 1 refuses that inviter,
//                         2 every inviter, for the rest of the invitee's session
//   "cancel_invite"       the inviter gives up: "invite_result"
//
// A player takes part in one open invitation at a time; a second one, an
// invitation of a player who is offline, busy in a running hand or refusing
// is answered with a pop-up and opens nothing. "invite_result" always
// leaves on a later round of the loop than "wait_invite", so that it never
// travels in one batch with it (the inviter's client opens its waiting
// dialog on "wait_invite" and would miss a close that came in the same batch).
//
// Thread affinity: the event loop's. Sessions are found by id at each use.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/json.h>

class CMessageRouter;
class CServerSession;
struct ServerServices;

class CInvitationDesk {
public:
    explicit CInvitationDesk(ServerServices& services) : m_Services(services) {}

    void Invite(CServerSession& inviter, const std::string& type, uint32_t uid);
    void Answer(CServerSession& invitee, const Json::Value& answer);
    void Cancel(CServerSession& inviter);
    void OnSessionClosed(CServerSession& session);
    size_t OpenCount() const { return m_Open.size(); }

    // The invitation kinds; anything else is not an invitation.
    static bool IsInvitationType(const std::string& type);

private:
    struct Invitation {
        std::string type;
        uint64_t inviterSession = 0;
        uint32_t inviterUid = 0;
        uint64_t inviteeSession = 0;  // 0: waiting for an automatic partner
        uint32_t inviteeUid = 0;
    };
    struct Refusals {
        std::set<uint32_t> inviters;
        bool everyone = false;
    };

    bool InOpenInvitation(uint64_t sessionId) const;
    void Refuse(CServerSession& session, const char* text);
    // Ends the invitation at index: "invite_result" to its inviter on the loop's next round.
    void Close(size_t index, bool agreed);
    void Pair(size_t waitingIndex, CServerSession& second);

    ServerServices& m_Services;
    std::vector<Invitation> m_Open;
    std::unordered_map<uint64_t, Refusals> m_Refusals;  // by the invitee's session
};

// services.tables and services.invitations must be set.
void RegisterInvitationHandlers(CMessageRouter& router, ServerServices& services);
