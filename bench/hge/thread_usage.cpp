#include "thread_usage.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// User plus system time of a thread in seconds, from its stat line (fields
// 14 and 15, counted after the name in parentheses, which may hold spaces).
double ThreadSeconds(const std::filesystem::path& task)
{
    std::ifstream file(task / "stat");
    std::string line;
    std::getline(file, line);
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(nameEnd + 2));
    std::string field;
    // The state is field 3; user and system time are fields 14 and 15.
    for (int index = 3; index < 14 && fields >> field; ++index) {
    }
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

uint64_t ThreadSwitches(const std::filesystem::path& task)
{
    std::ifstream file(task / "status");
    uint64_t switches = 0;
    for (std::string line; std::getline(file, line);)
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
            switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    return switches;
}

} // namespace

pid_t CurrentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

CThreadUsage ReadThreadUsage(pid_t own)
{
    CThreadUsage usage;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const double seconds = ThreadSeconds(task.path());
        if (task.path().filename() == std::to_string(own))
            usage.m_OwnSeconds += seconds;
        else
            usage.m_OtherSeconds += seconds;
        usage.m_Switches += ThreadSwitches(task.path());
    }
    return usage;
}
