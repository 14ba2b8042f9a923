#pragma once
// Pop-up boxes the server asks a client to show (CPopupMsgBox, 10001) and
// the client's answers (CReplyMsgBox, 10002).
//
// A box asked with the answer flag (CPopupMsgBox::FLAG_ANSWER) is
// remembered with its session until answered; an answer counts only for
// such a box of that session, once. Answers to boxes never asked, asked
// without the flag or already answered are dropped. A session remembers at
// most MAX_POPUPS_AWAITING_ANSWER boxes; beyond, the oldest is forgotten.
//
// A box id may have an answer handler (OnAnswer), run with the session
// whose box was answered by a pressed button: a box that closed itself
// (the time-out's result, POPUP_TIMED_OUT) was not seen, so it takes the
// box off the session's waiting list but runs no handler.
//
// Each answer taken is logged ("pop-up <id> of <uid> answered with <button>")
// and kept among the last RECENT_ANSWER_COUNT answers, which any thread may
// read.
//
// With a login notice set (--login-notice), every player gets it as an
// information box with an OK button (answer wanted) right after the login.
//
// Thread affinity: the event loop's, except RecentAnswers.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <string>
#include <vector>

#include "qnp/messages_lobby.h"

class CMessageRouter;
class CServerSession;
struct ServerServices;

constexpr size_t MAX_POPUPS_AWAITING_ANSWER = 16;
constexpr size_t RECENT_ANSWER_COUNT = 64;
// The login notice's box id, caption and style (MB_OK | MB_ICONINFORMATION).
constexpr uint32_t LOGIN_NOTICE_BOX_ID = 1;
extern const char* const LOGIN_NOTICE_TITLE;
constexpr uint32_t LOGIN_NOTICE_STYLE = 0x40;
// The box that tells a player its single game's hand was lost (table_hall.h).
constexpr uint32_t LOST_SINGLE_GAME_BOX_ID = 2;
// The button id a box reports when it closed itself after its time-out.
constexpr int32_t POPUP_TIMED_OUT = 32000;

struct PopupAnswer {
    uint32_t uid = 0;
    uint32_t boxId = 0;
    int32_t button = 0;
    bool operator==(const PopupAnswer&) const = default;
};

class CPopupDesk {
public:
    // Sends box to session; remembers it when it wants an answer.
    void Ask(CServerSession& session, const qnp::CPopupMsgBox& box);
    // Takes reply when it answers a box of session waiting for one.
    bool TakeReply(CServerSession& session, const qnp::CReplyMsgBox& reply);
    // Any thread: the last answers taken, oldest first.
    std::vector<PopupAnswer> RecentAnswers() const;
    // handler runs for each answer taken to a box with that id.
    void OnAnswer(uint32_t boxId, std::function<void(CServerSession& session)> handler);

private:
    std::unordered_map<uint32_t, std::function<void(CServerSession& session)>> m_AnswerHandlers;
    mutable std::mutex m_Mutex;
    std::deque<PopupAnswer> m_Recent;
};

// The reply handler, and the login notice when the settings have one.
void RegisterPopupHandlers(CMessageRouter& router, ServerServices& services, CPopupDesk& desk);
