/*
 * Registers the table handlers, each of which reads its arguments and passes them with the session
 * to the table hall. It also adds an afterLogin step that sends each session the turn limits.
 * Integers that are missing, of the wrong kind or out of range become -1, which the hall's own
 * checks refuse. The uid in "reqlook" also becomes -1 in these cases and is then not passed on at
 * all.
 */
#include "server/table_commands.h"

#include "qnp/json_helpers.h"
#include "qnp/messages_game.h"
#include "server/message_router.h"
#include "server/prop_commands.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"

namespace {

// Rounds up to whole seconds for values of zero or more: 1500 gives 2, 1000 gives 1 and 0 gives 0.
int64_t WholeSeconds(int64_t ms)
{
    return (ms + 999) / 1000;
}

// Anything that is not an integer within int's range gives the fallback, e.g. 2147483648 gives the
// fallback.
int JsonIntOr(const Json::Value& command, const char* key, int fallback)
{
    const Json::Value& value = qnp::JsonMember(command, key);
    if (!qnp::JsonIsInteger(value) || value.asInt64() < INT32_MIN || value.asInt64() > INT32_MAX)
        return fallback;
    return static_cast<int>(value.asInt64());
}

}  // namespace

Json::Value TurnLimitsJson(const CServerOptions& options)
{
    Json::Value command(Json::objectValue);
    command["proto"] = "outpai_time";
    command["timefirst"] = static_cast<Json::Int64>(WholeSeconds(options.turnTimeFirstMs));
    command["time"] = static_cast<Json::Int64>(WholeSeconds(options.turnTimeMs));
    command["max"] = options.turnTimeoutsBeforeShort;
    command["timemax"] = static_cast<Json::Int64>(WholeSeconds(options.turnTimeShortMs));
    command["energy2jf_max_dw"] = options.energyMaxLevel;
    return command;
}

void RegisterTableHandlers(CMessageRouter& router, ServerServices& services)
{
    CTableHall& hall = *services.tables;
    const CServerOptions& options = services.options;
    // The limits are options, fixed while the server runs: written once.
    services.afterLogin.push_back([limits = qnp::WriteJson(TurnLimitsJson(options))](CServerSession& session) {
        session.SendJson(limits);
    });
    router.OnJson("roomopt", [&hall](CServerSession& session, const Json::Value& command) {
        const std::string opt = qnp::JsonString(command, "opt");
        if (opt == "open")
            hall.OpenRoom(session);
        else if (opt == "close")
            hall.CloseRoom(session);
    });
    // The seat is compared before and after Sit so that partners are told only when the session
    // really moved. A refused sit, or a sit at the seat it already holds, tells nothing.
    router.OnJson("sitclk", [&hall, &services](CServerSession& session, const Json::Value& command) {
        int seatBefore = -1;
        const CTableHall::Table* before = hall.SeatedTable(session.Id(), &seatBefore);
        hall.Sit(session, JsonIntOr(command, "id", -1), JsonIntOr(command, "sit", -1));
        int seat = -1;
        const CTableHall::Table* after = hall.SeatedTable(session.Id(), &seat);
        if (after && (after != before || seat != seatBefore))
            TellPartners(services, session);
    });
    router.OnJson("leave_table", [&hall](CServerSession& session, const Json::Value&) { hall.Leave(session); });
    router.OnJson("reqlook", [&hall](CServerSession& session, const Json::Value& command) {
        const int64_t uid = qnp::JsonInt64(command, "uid", -1);
        // A missing uid reads as -1 and is dropped. The range check keeps the cast to uint32_t
        // lossless, and 0 is passed on.
        if (uid >= 0 && uid <= UINT32_MAX)
            hall.Look(session, static_cast<uint32_t>(uid));
    });
    router.On(qnp::PID_GAME_CLIENT_START, [&hall](CServerSession& session, qnp::bistream& body) {
        qnp::CGameClientStart start;
        // The body is read so the message is consumed, but only the option is used.
        start.read(body);
        // The sender is the session; the uid it wrote is not read.
        hall.Ready(session, start.option);
    });
    router.On(qnp::PID_PAI_OUTPAI, [&hall](CServerSession& session, qnp::bistream& body) {
        qnp::CPaiOutPai play;
        play.read(body);
        hall.Play(session, play);
    });
}
