/*
 * Registers the lobby session handlers on the message router: the binary keep-alive, whose body is
 * read and dropped, and the two JSON quit commands, which both reply through AnswerQuit. The quit
 * commands reach the table hall only through services.tables, which may be absent; without it,
 * req_quit always gets flag 1.
 */
#include "server/session_commands.h"

#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "server/message_router.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"

namespace {

// At a room table a computer plays the seat on; an invited table's game
// ends for its other person when one leaves.
const char* const ROOM_QUIT_QUESTION = "牌局正在进行，退出后由电脑代打，确定退出吗？";
const char* const INVITED_QUIT_QUESTION = "牌局正在进行，您退出后本局结束，同桌的玩家也无法继续游戏，确定退出吗？";

// Builds a resp_quit object and sends its serialised text. Flag 0 asks the client to confirm with
// the given caption and text, and flag 1 lets it close.
void AnswerQuit(CServerSession& session, int flag, const char* caption, const char* text)
{
    Json::Value reply;
    reply["proto"] = "resp_quit";
    reply["flag"] = flag;
    reply["msg"] = text;
    reply["caption"] = caption;
    session.SendJson(qnp::WriteJson(reply));
}

}  // namespace

void RegisterKeepAlive(CMessageRouter& router)
{
    // The handler only consumes the package's body, because its arrival is what counts.
    router.On(qnp::PID_CHECKACT, [](CServerSession&, qnp::bistream& body) {
        qnp::CCheckAct keepAlive;
        keepAlive.read(body);
    });
}

void RegisterQuitCommands(CMessageRouter& router, ServerServices& services)
{
    router.OnJson(
        "req_quit",
        [&services](CServerSession& session, const Json::Value&) {
            if (session.IsLoggedIn() && services.tables && services.tables->InRunningHand(session))
                return AnswerQuit(session, 0, "退出游戏",
                                  services.tables->AtInvitedTable(session) ? INVITED_QUIT_QUESTION
                                                                           : ROOM_QUIT_QUESTION);
            AnswerQuit(session, 1, "", "");
        },
        false);
    router.OnJson("quit", [&services](CServerSession& session, const Json::Value&) {
        if (services.tables)
            services.tables->Quit(session);
        // Flag 1 is sent even when there is no table hall to hand the seat over to.
        AnswerQuit(session, 1, "", "");
    });
}
