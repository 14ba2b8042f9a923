#include "qnp/log.h"

#include <cstdio>

namespace {
const char* const kLevelNames[] = {"EMERG", "ALERT", "CRIT", "ERR", "WARNING", "NOTICE", "INFO", "DEBUG"};
}

void LogLine(int level, const std::string& text)
{
    const char* name = level >= 0 && level <= 7 ? kLevelNames[level] : "";
    std::string line = std::string("@") + name + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
