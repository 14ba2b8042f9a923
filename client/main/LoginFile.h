#pragma once
// The JSON login file named on the command line: an account, optionally a
// game area, server and port, and whether to remember the password.
//
//   key                 type     read as
//   "username"          text     account (UTF-8)
//   "password"          text     password (UTF-8; a secret, never logged)
//   "ip"                text     game server; empty: the area's (a guest's:
//                                the list's anonymous server)
//   "port"              integer  game port; 30..65535, anything else (absent,
//                                not an integer, below 30, above 65535): the
//                                area's port
//   "gamearea"          text     area caption; "Anonymous" = guest login
//   "rememberpassword"  boolean  remember the password
//   ("align" is read at creation, LoginFileAlign.h)
//
// The file's byte-order mark decides its encoding; a file without one is
// UTF-8 (JSON's own encoding) when its bytes are UTF-8, else ANSI (GBK). It
// is parsed strictly. It is usable only when its root is an object and "username" and
// "password" are texts of 1 to 60 UTF-8 bytes each (the login request's
// fields hold 60); otherwise the login dialog is used instead. Nothing is
// ever cut short: a longer text would be a different password.
//
// A value of the wrong type reads as absent.

#include <string>

struct LoginFileContent {
    bool m_Usable = false;
    std::string m_UserName;  // UTF-8
    std::string m_Password;  // UTF-8; never logged
    std::string m_Host;
    int m_Port = 0;          // 0: the area's port
    std::string m_GameArea;  // UTF-8
    bool m_RememberPwd = false;
};

constexpr int LoginFileLowestPort = 30;
constexpr int LoginFileHighestPort = 65535;
// The most bytes of an account or password the login request holds.
constexpr size_t LoginTextLimit = 60;

LoginFileContent ParseLoginFile(const std::string& utf8Text);
// The file's text in UTF-8; empty for a missing or unreadable file.
std::string ReadLoginText(const std::wstring& path);
LoginFileContent ReadLoginFile(const std::wstring& path);
