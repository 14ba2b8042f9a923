/*
 * Wires the administrators' requests into the lobby service. One shared CAdministration holds the
 * console and the script runner, and RegisterAdministration hands it to the chat hook
 * (services.adminLine) and to the "req_exec_lua" and "reqsinfo" handlers, whose closures keep it
 * alive. Each entry point checks the stored right first. The command line and the script both time
 * their work on a steady clock and report the elapsed microseconds. Script hooks and the
 * completion callback capture only the session id and look the session up again at each call, so
 * output meant for a closed connection is dropped.
 */
#include "server/admin_requests.h"

#include <chrono>
#include <memory>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/admin_console.h"
#include "server/json_commands.h"
#include "server/log_summary.h"
#include "server/lua_sandbox_runner.h"
#include "server/server_options.h"
#include "server/message_router.h"
#include "server/record_watch.h"
#include "server/server_services.h"
#include "server/server_session.h"

// The "err" of a refused script, and the reason a cmd() line fails once its session is gone or is
// no longer an administrator's; exported through admin_requests.h.
const char* const NOT_ADMINISTRATOR_TEXT = "没有管理员权限";

namespace {

// Scripts wait their turn behind the one running; more are refused.
constexpr size_t MAX_WAITING_SCRIPTS = 8;

// Elapsed time on the monotonic clock, truncated to whole microseconds, so a change of the wall
// clock cannot make a reported time negative or jump.
int64_t MicrosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// One console (and so one popup id sequence and one CServerInfo) and one script runner, shared by
// every administrator.
class CAdministration {
public:
    explicit CAdministration(ServerServices& services)
        : m_Services(services), m_Console(services), m_Scripts(services.loop, MAX_WAITING_SCRIPTS)
    {
    }

    // The chat hook: true when the line was an administrator's command.
    bool OnCommandLine(CServerSession& session, const std::string& text, uint64_t stamp)
    {
        // A false return hands the line back to the chat, so a non-administrator's "/" line is
        // neither logged here nor run.
        if (!IsAdministratorNow(m_Services, session))
            return false;
        const auto start = std::chrono::steady_clock::now();
        // An administrator's lines are written whatever the summary holds.
        Log(6, "administrator %u: \"%s\"", session.Player().uid, LogText(text));
        std::string reason;
        // The result is not needed here: Run already writes any failure as an output line, and the
        // completion goes out either way with the stamp, so the client can match it to its line.
        m_Console.Run(session, text, reason);
        Json::Value complete;
        complete["proto"] = "admin_cmd_complete";
        complete["id"] = Json::Int64(static_cast<int64_t>(stamp));
        complete["time"] = Json::Int64(MicrosecondsSince(start));
        session.SendJson(qnp::WriteJson(complete));
        return true;
    }

    // The answer echoes the request's id. It is sent at once on refusal (time 0) or when the queue
    // refuses the script, otherwise through done when the runner reports the end.
    void OnExecLua(CServerSession& session, const Json::Value& request)
    {
        const auto start = std::chrono::steady_clock::now();
        Json::Value answer;
        answer["proto"] = "resp_exec_lua";
        answer["id"] = Json::Int64(qnp::JsonInt64(request, "id"));
        if (!IsAdministratorNow(m_Services, session)) {
            LogSummarised(5, "script refused: not an administrator", session.PeerAddress(),
                          "script refused to %u: not an administrator", session.Player().uid);
            answer["err"] = NOT_ADMINISTRATOR_TEXT;
            answer["time"] = 0;
            session.SendJson(qnp::WriteJson(answer));
            return;
        }
        // The hooks may run after this session has closed, so they keep its id rather than a
        // reference and find the session again at each call.
        const uint64_t sessionId = session.Id();
        LuaHooks hooks;
        hooks.print = [this, sessionId](const std::string& line) {
            if (CServerSession* admin = m_Services.findSession(sessionId))
                m_Console.Say(*admin, line);
        };
        // The right is checked again for every cmd() line, so a right taken away stops a running
        // script's commands from its next line on.
        hooks.command = [this, sessionId](const std::string& line, std::string& reason) {
            CServerSession* admin = m_Services.findSession(sessionId);
            if (!admin || !IsAdministratorNow(m_Services, *admin)) {
                reason = NOT_ADMINISTRATOR_TEXT;
                return false;
            }
            return m_Console.Run(*admin, line, reason);
        };
        Log(6, "administrator %u runs a script", session.Player().uid);
        // answer is captured by copy with its id already set; mutable lets done fill err and time
        // into that copy. If the session is gone by then, nothing is sent.
        auto done = [this, sessionId, start, answer](const std::string& error) mutable {
            answer["err"] = error;
            answer["time"] = Json::Int64(MicrosecondsSince(start));
            if (CServerSession* admin = m_Services.findSession(sessionId))
                admin->SendJson(qnp::WriteJson(answer));
        };
        // When Submit refuses the script, done runs here at once with SCRIPT_QUEUE_FULL_TEXT, so
        // the administrator still gets an answer.
        if (!m_Scripts.Submit(qnp::JsonString(request, "lua"), m_Services.options.scriptLimits, std::move(hooks),
                              done))
            done(SCRIPT_QUEUE_FULL_TEXT);
    }

    void OnReqSInfo(CServerSession& session, const Json::Value& request)
    {
        // Anyone else gets no answer at all, not even an error.
        if (!IsAdministratorNow(m_Services, session))
            return;
        const Json::Value& self = qnp::JsonMember(request, "self");
        // Only a JSON true or the integer 1 includes the asking session; a missing member, false,
        // 0 or a text leaves it out.
        const bool withSelf = (self.isBool() && self.asBool()) || (qnp::JsonIsInteger(self) && self.asInt64() == 1);
        SendJsonCommand(session, qnp::WriteJson(m_Console.Info().SInfo(withSelf ? &session : nullptr)));
    }

private:
    ServerServices& m_Services;
    CAdminConsole m_Console;
    // Declared last: destroyed first, so no script outlives what its hooks use.
    CLuaScriptRunner m_Scripts;
};

}  // namespace

void RegisterAdministration(CMessageRouter& router, ServerServices& services)
{
    // Three closures share the object; it lives until the last of them, held by services.adminLine
    // and the router, is released.
    auto administration = std::make_shared<CAdministration>(services);
    services.adminLine = [administration](CServerSession& session, const std::string& text, uint64_t stamp) {
        return administration->OnCommandLine(session, text, stamp);
    };
    router.OnJson("req_exec_lua", [administration](CServerSession& session, const Json::Value& request) {
        administration->OnExecLua(session, request);
    });
    router.OnJson("reqsinfo", [administration](CServerSession& session, const Json::Value& request) {
        administration->OnReqSInfo(session, request);
    });
    // Rights given or taken while the player is online reach its client,
    // which decides on its own commands ("/sinfo") by its copy of them.
    StartRecordWatch(services);
}
