#include "qnp/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
const char* const kLevelNames[] = {"EMERG", "ALERT", "CRIT", "ERR", "WARNING", "NOTICE", "INFO", "DEBUG"};
}

void Log(int level, const char* format, ...)
{
    std::string text;
    if (format && *format) {
        va_list args;
        va_start(args, format);
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text = buffer;
    }
    const char* name = level >= 0 && level <= 7 ? kLevelNames[level] : "";
    std::printf("@%s: %s\n", name, text.c_str());
    std::fflush(stdout);
}
