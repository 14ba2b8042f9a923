#pragma once
// The administration commands of the command line (server_options.h lists
// them): accounts, bans and the CA file. They work on the data folder
// directly and may run while the server runs (SQLite locks the database).
// Passwords given on standard input are read from its first line; no
// password is ever printed.

#include <iosfwd>

struct CommandLine;
enum class AccountChange;

// The words the commands print for the result of an account change.
const char* AccountChangeText(AccountChange change);

// The process's exit code: 0 on success.
int RunAdminCommand(const CommandLine& line, std::istream& input, std::ostream& output, std::ostream& errors);
