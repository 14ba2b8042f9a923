/*
 * Keeps the open invitations in m_Open and each invitee session's refusals in m_Refusals, and
 * answers the JSON commands registered at the end. Invite either queues an automatic invitation
 * (uid 0) or opens a directed one and asks the invitee. An automatic invitation waits until a
 * second session asks for the same type, and Pair opens their table. Answer, Cancel and
 * OnSessionClosed end invitations through Close, which removes the entry at once but sends
 * "invite_result" on a later loop round.
 */
#include "server/invitation_desk.h"

#include <algorithm>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "server/event_loop.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/popup_desk.h"
#include "server/prop_commands.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"

namespace {

// The invitee's client counts down this many seconds before it refuses.
constexpr int ANSWER_SECONDS = 20;

const char* const POPUP_TITLE = "邀请";
constexpr uint32_t POPUP_STYLE = 0x40;  // OK button, information icon
constexpr uint32_t POPUP_TIMEOUT_MS = 10000;

const char* const ALREADY_OPEN_TEXT = "您已经发出了一个邀请，请等待对方回应。";
const char* const SELF_BUSY_TEXT = "您正在游戏中，不能邀请其他玩家。";
const char* const OFFLINE_TEXT = "对方不在线，无法邀请。";
const char* const OTHER_BUSY_TEXT = "对方正忙，请稍后再邀请。";
const char* const REFUSED_TEXT = "对方拒绝接受您的邀请。";

// Values of the answer's refusetype; any other value refuses only this one invitation.
constexpr int64_t REFUSE_THIS_INVITER = 1;
constexpr int64_t REFUSE_EVERYONE = 2;

Json::Value Command(const char* proto)
{
    Json::Value command(Json::objectValue);
    command["proto"] = proto;
    return command;
}

}  // namespace

bool CInvitationDesk::IsInvitationType(const std::string& type)
{
    return type == "together" || type == "fight" || type == "huashanlunjian";
}

bool CInvitationDesk::InOpenInvitation(uint64_t sessionId) const
{
    return std::any_of(m_Open.begin(), m_Open.end(), [&](const Invitation& invitation) {
        return invitation.inviterSession == sessionId || invitation.inviteeSession == sessionId;
    });
}

// Refusals reach the session only as a pop-up, so a refused inviter gets neither wait_invite nor
// invite_result.
void CInvitationDesk::Refuse(CServerSession& session, const char* text)
{
    qnp::CPopupMsgBox box;
    box.title = POPUP_TITLE;
    box.text = text;
    box.style = POPUP_STYLE;
    box.timeout = POPUP_TIMEOUT_MS;
    m_Services.popups->Ask(session, box);
}

void CInvitationDesk::Invite(CServerSession& inviter, const std::string& type, uint32_t uid)
{
    if (!IsInvitationType(type)) {
        LogSummarised(6, "invitation of unknown type dropped", inviter.PeerAddress(),
                      "%u sent an invitation of unknown type, dropped", inviter.Player().uid);
        return;
    }
    // The inviter is checked first: one already in any open invitation, on either side, or busy at
    // a table is refused before any invitee is looked up.
    if (InOpenInvitation(inviter.Id()))
        return Refuse(inviter, ALREADY_OPEN_TEXT);
    if (m_Services.tables->BusyAtTable(inviter))
        return Refuse(inviter, SELF_BUSY_TEXT);

    if (uid == 0) {
        // A waiting automatic invitation of the same type is paired with this inviter, but only if
        // its inviter's session still exists; others are skipped.
        for (size_t i = 0; i < m_Open.size(); ++i) {
            const Invitation& waiting = m_Open[i];
            if (waiting.inviteeSession == 0 && waiting.type == type && m_Services.findSession(waiting.inviterSession))
                return Pair(i, inviter);
        }
        // With no invitee session yet, InOpenInvitation already counts this entry, so the inviter
        // cannot start another until paired or cancelled.
        m_Open.push_back(Invitation{type, inviter.Id(), inviter.Player().uid, 0, 0});
        Json::Value wait = Command("wait_invite");
        wait["waituid"] = 0u;
        inviter.SendJson(qnp::WriteJson(wait));
        return;
    }

    CServerSession* invitee = m_Services.presence.FindByUid(uid);
    // Inviting oneself is answered as offline.
    if (!invitee || invitee == &inviter || invitee->IsClosed())
        return Refuse(inviter, OFFLINE_TEXT);
    if (InOpenInvitation(invitee->Id()) || m_Services.tables->BusyAtTable(*invitee))
        return Refuse(inviter, OTHER_BUSY_TEXT);
    auto refusals = m_Refusals.find(invitee->Id());
    // Refusals are kept per invitee session and erased when it closes, so a new login starts with
    // none.
    if (refusals != m_Refusals.end() &&
        (refusals->second.everyone || refusals->second.inviters.count(inviter.Player().uid)))
        return Refuse(inviter, REFUSED_TEXT);

    m_Open.push_back(Invitation{type, inviter.Id(), inviter.Player().uid, invitee->Id(), uid});
    Json::Value wait = Command("wait_invite");
    wait["waituid"] = uid;
    inviter.SendJson(qnp::WriteJson(wait));
    Json::Value ask = Command("ask_invite");
    ask["time"] = ANSWER_SECONDS;
    ask["fromusername"] = inviter.Player().record.username;
    ask["type"] = type;
    ask["fromuid"] = inviter.Player().uid;
    invitee->SendJson(qnp::WriteJson(ask));
    LogSummarised(6, "invitation", inviter.PeerAddress(), "%u invites %u (\"%s\")", inviter.Player().uid, uid,
                  LogText(type));
}

void CInvitationDesk::Pair(size_t waitingIndex, CServerSession& second)
{
    // Copied because Close erases the entry at waitingIndex.
    const Invitation waiting = m_Open[waitingIndex];
    CServerSession* first = m_Services.findSession(waiting.inviterSession);
    // If the first session is gone or no table opens, the entry closes with agree false and the
    // second session gets the busy pop-up.
    const bool opened = first && m_Services.tables->OpenInvitedTable(*first, second, waiting.type);
    if (opened)
        TellPartners(m_Services, second);
    Close(waitingIndex, opened);
    if (!opened)
        Refuse(second, OTHER_BUSY_TEXT);
}

void CInvitationDesk::Answer(CServerSession& invitee, const Json::Value& answer)
{
    // Matched by this session as invitee and the inviter's uid; a missing fromuid reads as -1,
    // which no uint32 uid equals.
    const int64_t fromUid = qnp::JsonInt64(answer, "fromuid", -1);
    auto found = std::find_if(m_Open.begin(), m_Open.end(), [&](const Invitation& invitation) {
        return invitation.inviteeSession == invitee.Id() && invitation.inviterUid == fromUid;
    });
    if (found == m_Open.end()) {
        LogSummarised(6, "answer to no open invitation", invitee.PeerAddress(),
                      "%u answered an invitation that is not open", invitee.Player().uid);
        return;
    }
    // Index and copy are taken before Close erases the element that found points to.
    const size_t index = static_cast<size_t>(found - m_Open.begin());
    const Invitation invitation = *found;
    if (qnp::JsonBool(answer, "agree")) {
        CServerSession* inviter = m_Services.findSession(invitation.inviterSession);
        const bool opened = inviter && m_Services.tables->OpenInvitedTable(*inviter, invitee, invitation.type);
        if (opened)
            TellPartners(m_Services, invitee);
        Close(index, opened);
        if (!opened)
            Refuse(invitee, OTHER_BUSY_TEXT);
        return;
    }
    // A refusal is stored before Close, so this inviter's next Invite is refused at once with
    // REFUSED_TEXT.
    const int64_t refuseType = qnp::JsonInt64(answer, "refusetype");
    if (refuseType == REFUSE_THIS_INVITER)
        m_Refusals[invitee.Id()].inviters.insert(invitation.inviterUid);
    else if (refuseType == REFUSE_EVERYONE)
        m_Refusals[invitee.Id()].everyone = true;
    LogSummarised(6, "invitation refused", invitee.PeerAddress(), "%u refuses the invitation of %u (%lld)",
                  invitee.Player().uid, invitation.inviterUid, static_cast<long long>(refuseType));
    Close(index, false);
}

void CInvitationDesk::Cancel(CServerSession& inviter)
{
    // Invite allows one open invitation per session, so at most one entry matches.
    auto found = std::find_if(m_Open.begin(), m_Open.end(),
                              [&](const Invitation& invitation) { return invitation.inviterSession == inviter.Id(); });
    if (found != m_Open.end())
        Close(static_cast<size_t>(found - m_Open.begin()), false);
}

void CInvitationDesk::Close(size_t index, bool agreed)
{
    const uint64_t inviterSession = m_Open[index].inviterSession;
    m_Open.erase(m_Open.begin() + static_cast<std::ptrdiff_t>(index));
    // Posted so invite_result never leaves in the same batch as a wait_invite sent this round. The
    // inviter is looked up by id when the task runs, since its session may have closed. The task
    // uses this desk, so the desk must outlive it.
    m_Services.loop.Post([this, inviterSession, agreed] {
        if (CServerSession* inviter = m_Services.findSession(inviterSession)) {
            Json::Value result = Command("invite_result");
            result["agree"] = agreed;
            inviter->SendJson(qnp::WriteJson(result));
        }
    });
}

void CInvitationDesk::OnSessionClosed(CServerSession& session)
{
    m_Refusals.erase(session.Id());
    // Walked from the end so an erase leaves the indexes still to visit unchanged. Invitations
    // this session sent are erased with no invite_result. One it was invited to is closed, so its
    // inviter hears agree false.
    for (size_t i = m_Open.size(); i-- > 0;) {
        if (m_Open[i].inviterSession == session.Id())
            m_Open.erase(m_Open.begin() + static_cast<std::ptrdiff_t>(i));
        else if (m_Open[i].inviteeSession == session.Id())
            Close(i, false);
    }
}

void RegisterInvitationHandlers(CMessageRouter& router, ServerServices& services)
{
    CInvitationDesk& desk = *services.invitations;
    router.OnJson("invite", [&desk](CServerSession& session, const Json::Value& command) {
        // A missing uid reads as -1 and, like any value beyond uint32, drops the command silently;
        // uid 0 asks for an automatic partner.
        const int64_t uid = qnp::JsonInt64(command, "uid", -1);
        if (uid < 0 || uid > UINT32_MAX)
            return;
        desk.Invite(session, qnp::JsonString(command, "type"), static_cast<uint32_t>(uid));
    });
    router.OnJson("resp_ask_invite",
                  [&desk](CServerSession& session, const Json::Value& command) { desk.Answer(session, command); });
    router.OnJson("cancel_invite", [&desk](CServerSession& session, const Json::Value&) { desk.Cancel(session); });
}
