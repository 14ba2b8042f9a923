#pragma once
// What administrators send the lobby service, each refused to anyone who
// is not an administrator by the stored record at that moment
// (admin_console.h):
//
// - a lobby chat line beginning with "/": run by CAdminConsole, answered by
//   "admin_cmd_complete" {id: the line's stamp, time: microseconds}; from
//   anyone else it stays an ordinary chat line (lobby_chat.h).
// - "req_exec_lua" {lua, id}: the script runs in the sandbox (lua_sandbox.h)
//   on the script thread (lua_sandbox_runner.h), print() and cmd() output as
//   command-window lines; answered when it ends by "resp_exec_lua"
//   {err: "" or the error text, id, time: microseconds}.
//   For anyone else no script runs and "err" says why.
// - "reqsinfo" {self: true or 1}: answered by "sinfo" (server_info.h), sent
//   on its own (never inside a batch); dropped for anyone else.
//
// The clients' copies of the rights follow the store too (record_watch.h):
// the client decides on its own commands ("/sinfo") by its copy.

class CMessageRouter;
struct ServerServices;

extern const char* const NOT_ADMINISTRATOR_TEXT;

void RegisterAdministration(CMessageRouter& router, ServerServices& services);
