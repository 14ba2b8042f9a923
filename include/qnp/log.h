#pragma once
// The protocol library's line logger: "@" level name ": " text, one line on
// standard output, flushed. Levels 0..7 are EMERG, ALERT, CRIT, ERR,
// WARNING, NOTICE, INFO, DEBUG; a level outside that range prints an empty
// name. The text is formatted with FormatString's rules; a null or empty
// format gives an empty text. A call writes one line, whatever its text:
// a control byte left in it (a line feed among them) is written as an
// escape, as LogText writes it.
//
// Text from outside (a peer's path, account name or chat line, a client's
// description of itself) goes into a line through LogText, which also
// escapes the other characters that could make it pass for something it is
// not, and bounds its length.

#include "util/format.h"

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a text from outside that LogText writes, escapes
// counted, before its cut mark.
constexpr size_t LOG_TEXT_LIMIT = 96;

// Writes one already formatted line.
void LogLine(int level, const std::string& text);

// text as it may stand in a log line, between double quotes: UTF-8 kept as
// it is, but control characters (C0, DEL, C1), line and paragraph
// separators, zero-width and direction marks as escapes (\n, \r, \t, \x1b,
// \u0085, \u2028, \u202e), each byte that is not part of valid UTF-8 as
// \xNN, and the backslash and the double quote as \\ and \", so that a
// quoted text ends only at its own closing quote. Past LOG_TEXT_LIMIT bytes
// it is cut (never inside a character or an escape) and marked with "\..."
// (which no escaped text contains).
std::string LogText(std::string_view text);

template <typename... Arguments>
void Log(int level, const char* format, const Arguments&... arguments)
{
    LogLine(level, FormatString(format, arguments...));
}
