#pragma once
// What the command window sends, without the window: command ids, command
// lines as lobby chat messages and Lua scripts as "req_exec_lua" requests.
//
// UI thread only (the connection's thread).

#include <cstdint>
#include <string>

class IClientSocket;

inline constexpr int LargestCommandId = 2000000000;
inline constexpr size_t LargestCommandLineBytes = 45000;

// counter + 1, wrapping from LargestCommandId to 1; stored in counter and
// returned.
int NextCommandId(int& counter);

// The command line as it goes out: "/" put in front when it does not start
// with one, then cut to LargestCommandLineBytes bytes; empty stays empty.
std::string CommandLineText(const std::string& line);

// Sends the line (UTF-8) as a lobby chat message from uid with value as its
// stamp. False, nothing sent, for an empty line, a null connection or one
// that refused the message.
bool SendCommandLine(IClientSocket* connection, uint32_t uid, const std::string& line, int value);

// The script with the space characters at both ends removed (tabs and line
// breaks stay).
std::string TrimLuaScript(const std::string& script);

// The request text {"proto":"req_exec_lua","lua":script,"id":id}.
std::string LuaRequestText(const std::string& script, int id);
