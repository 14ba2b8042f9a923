#include "server/session_commands.h"

#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "server/message_router.h"
#include "server/server_session.h"

namespace {

void ConfirmQuit(CServerSession& session, const Json::Value&)
{
    Json::Value reply;
    reply["proto"] = "resp_quit";
    reply["flag"] = 1;
    reply["msg"] = "";
    reply["caption"] = "";
    session.SendJson(qnp::WriteJson(reply));
}

}  // namespace

void RegisterKeepAlive(CMessageRouter& router)
{
    router.On(qnp::PID_CHECKACT, [](CServerSession&, qnp::bistream& body) {
        qnp::CCheckAct keepAlive;
        keepAlive.read(body);
    });
}

void RegisterQuitCommands(CMessageRouter& router)
{
    router.OnJson("req_quit", ConfirmQuit, false);
    router.OnJson("quit", ConfirmQuit, true);
}
