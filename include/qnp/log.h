#pragma once
// The protocol library's line logger: "@" level name ": " text, one line on
// standard output, flushed. Levels 0..7 are EMERG..DEBUG; a level outside
// that range prints an empty name.

void Log(int level, const char* format, ...);
