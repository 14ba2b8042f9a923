#pragma once
// The protocol library's line logger: "@" level name ": " text, one line on
// standard output, flushed. Levels 0..7 are EMERG, ALERT, CRIT, ERR,
// WARNING, NOTICE, INFO, DEBUG; a level outside that range prints an empty
// name. The text is formatted with FormatString's rules; a null or empty
// format gives an empty text.

#include "util/format.h"

#include <string>

// Writes one already formatted line.
void LogLine(int level, const std::string& text);

template <typename... Arguments>
void Log(int level, const char* format, const Arguments&... arguments)
{
    LogLine(level, FormatString(format, arguments...));
}
