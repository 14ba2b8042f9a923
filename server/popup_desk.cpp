/*
 * Keeps each session's pop-up bookkeeping. Ask sends a box and, when it wants an answer, records
 * its id in the session's waiting list. TakeReply accepts only a reply that matches a recorded id;
 * it removes the id, logs the answer, keeps it in the mutex-guarded recent list and runs the id's
 * handler. RegisterPopupHandlers routes replies to TakeReply and, when a login notice is set, adds
 * an after-login hook that asks it.
 */
#include "server/popup_desk.h"

#include <algorithm>

#include "qnp/log.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"

const char* const LOGIN_NOTICE_TITLE = "系统公告";

void CPopupDesk::Ask(CServerSession& session, const qnp::CPopupMsgBox& box)
{
    // A box that failed to send is never remembered, so no answer can be taken for it.
    if (!session.Send(box))
        return;
    if (!(box.flags & qnp::CPopupMsgBox::FLAG_ANSWER))
        return;
    std::vector<uint32_t>& waiting = session.m_PopupsAwaitingAnswer;
    // At the limit, the oldest id is dropped to make room.
    if (waiting.size() >= MAX_POPUPS_AWAITING_ANSWER)
        waiting.erase(waiting.begin());
    waiting.push_back(box.boxId);
}

bool CPopupDesk::TakeReply(CServerSession& session, const qnp::CReplyMsgBox& reply)
{
    std::vector<uint32_t>& waiting = session.m_PopupsAwaitingAnswer;
    // Only the first matching id is removed, so a box id asked twice can take two answers.
    auto found = std::find(waiting.begin(), waiting.end(), reply.boxId);
    if (found == waiting.end())
        return false;
    waiting.erase(found);
    const PopupAnswer answer{session.Player().uid, reply.boxId, reply.button};
    LogSummarised(6, "pop-up answered", session.PeerAddress(), "pop-up %u of %u answered with %d", answer.boxId,
                  answer.uid, answer.button);
    {
        // Only the recent list is locked, because RecentAnswers may run on any thread; the handler
        // map is used by the event loop alone.
        std::lock_guard lock(m_Mutex);
        if (m_Recent.size() >= RECENT_ANSWER_COUNT)
            m_Recent.pop_front();
        m_Recent.push_back(answer);
    }
    // A timed-out answer is still logged and kept among the recent answers; it just runs no
    // handler.
    if (reply.button == POPUP_TIMED_OUT)
        return true;
    if (auto handler = m_AnswerHandlers.find(reply.boxId); handler != m_AnswerHandlers.end())
        handler->second(session);
    return true;
}

void CPopupDesk::OnAnswer(uint32_t boxId, std::function<void(CServerSession& session)> handler)
{
    // A later handler for the same id replaces the earlier one.
    m_AnswerHandlers[boxId] = std::move(handler);
}

std::vector<PopupAnswer> CPopupDesk::RecentAnswers() const
{
    std::lock_guard lock(m_Mutex);
    return std::vector<PopupAnswer>(m_Recent.begin(), m_Recent.end());
}

void RegisterPopupHandlers(CMessageRouter& router, ServerServices& services, CPopupDesk& desk)
{
    router.On(qnp::PID_REPLYMSGBOX, [&desk](CServerSession& session, qnp::bistream& body) {
        qnp::CReplyMsgBox reply;
        reply.read(body);
        // The reply is read from the body either way, but it counts only for a logged-in session.
        if (session.IsLoggedIn())
            desk.TakeReply(session, reply);
    });
    if (services.options.loginNotice.empty())
        return;
    services.afterLogin.push_back([&services, &desk](CServerSession& session) {
        qnp::CPopupMsgBox box;
        box.boxId = LOGIN_NOTICE_BOX_ID;
        box.title = LOGIN_NOTICE_TITLE;
        box.text = services.options.loginNotice;
        box.style = LOGIN_NOTICE_STYLE;
        box.flags = qnp::CPopupMsgBox::FLAG_ANSWER;
        desk.Ask(session, box);
    });
}
