/*
 * Logs the screen size and operating-system version a client reports, under its player's user id.
 * RegisterClientInfo binds OnClientInfo to the "cltinfo" command.
 */
#include "server/client_info.h"

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/server_session.h"

namespace {

void OnClientInfo(CServerSession& session, const Json::Value& command)
{
    // The JSON members are read with JsonInt64 and JsonString. The free-form CSDVersion text
    // passes through LogText before it reaches the log. No other member of the command is logged.
    LogSummarised(6, "client information", session.PeerAddress(),
                  "player %u: screen %lld x %lld, system %lld.%lld.%lld \"%s\"", session.Player().uid,
                  static_cast<long long>(qnp::JsonInt64(command, "cx")),
                  static_cast<long long>(qnp::JsonInt64(command, "cy")),
                  static_cast<long long>(qnp::JsonInt64(command, "MajorVersion")),
                  static_cast<long long>(qnp::JsonInt64(command, "MinorVersion")),
                  static_cast<long long>(qnp::JsonInt64(command, "BuildNumber")),
                  LogText(qnp::JsonString(command, "CSDVersion")));
}

}  // namespace

void RegisterClientInfo(CMessageRouter& router)
{
    router.OnJson("cltinfo", OnClientInfo, true);
}
