#pragma once
// The administrators' command lines: chat lines (CChatMsg, lobby scope)
// beginning with "/", typed in the command window or the lobby chat, and
// the cmd() lines of their Lua scripts (lua_sandbox.h).
//
// Who is an administrator is read from the account store at every command
// (account_rights.h), never from the session's login copy, so a right taken
// away works at once. Guests never are. A "/" line of anyone else is an
// ordinary chat line.
//
// Commands (uid a user id; "all" where given addresses every online player):
//   /help                          the list of commands
//   /online                        the online players
//   /kick uid [text]               "kick_socket" {msg: text}, then the
//                                  connection closes (no text: the client quits)
//   /notice text                   an administrator notice (channel 2) to all
//   /fly text                      a scrolling system message (channel 5) to all
//   /popup uid|all text            an information box (answers are logged)
//   /status                        "admin_status" to the administrator
//   /svrinfo                       "reportsvrinfo" to the administrator
//   /html uid|all page [mode [size]]   "html" with a page of the pages folder
//                                  (plain file name; mode default "qndlg")
//   /qrcode uid|all url [width height] "OpenURL" of type "qrcode" (http or https)
//   /send uid|all json             any command object with a "proto" text,
//                                  parsed and written anew
//   /give uid redeal|swappai count [gift|buy]  props (count may be negative;
//                                  never below 0), then "daoju_count" to the player
//   /honor uid text                an honour dated now
//   /set uid key value             a field of the user record (underwrite, right,
//                                  adminright, viplevel, orgid, bhid, sex, clothid,
//                                  isp), stored, then "simpGlobal" to all
// Output goes to the administrator as command-window lines (CChatMsg channel
// 7): ADMIN_OUTPUT_COLOR, errors in ADMIN_ERROR_COLOR. A chat line's command
// ends with "admin_cmd_complete" {id: the line's stamp, time: microseconds}.
//
// Thread affinity: the event loop's.

#include <cstdint>
#include <string>

#include "server/server_info.h"

class CServerSession;
struct ServerServices;

constexpr uint8_t CHAT_CHANNEL_ADMIN_NOTICE = 2;
constexpr uint8_t CHAT_CHANNEL_COMMAND_WINDOW = 7;
constexpr uint32_t ADMIN_OUTPUT_COLOR = 0x000000;
constexpr uint32_t ADMIN_ERROR_COLOR = 0x0000FF;    // red (0x00BBGGRR)
constexpr uint32_t ADMIN_NOTICE_COLOR = 0x0000FF;
// First id of the boxes /popup asks; each box gets the next.
constexpr uint32_t FIRST_ADMIN_POPUP_ID = 1000;
constexpr int QRCODE_DEFAULT_SIZE = 400;

// Whether session's player is an administrator by its stored record now.
bool IsAdministratorNow(ServerServices& services, const CServerSession& session);

class CAdminConsole {
public:
    explicit CAdminConsole(ServerServices& services);

    // Runs line (with or without its leading "/") for admin, whose right the
    // caller has checked; false with a reason (also written as an output
    // line) when the command is unknown, its arguments are wrong or it
    // could not be done.
    bool Run(CServerSession& admin, const std::string& line, std::string& reason);
    // One command-window line (channel 7) to admin.
    void Say(CServerSession& admin, const std::string& text, uint32_t colour = ADMIN_OUTPUT_COLOR);

    const CServerInfo& Info() const { return m_Info; }

private:
    ServerServices& m_Services;
    CServerInfo m_Info;
    uint32_t m_NextPopupId = FIRST_ADMIN_POPUP_ID;

    friend class CAdminCommandRun;
};
