/*
 * Helpers for benchmarks that run server processes. They make temporary folders, one kind holding
 * an accounts database, and fork and exec a child whose standard output goes to a file. They wait
 * for the child to write its listening port to a file, and stop it with SIGTERM. A caller starts a
 * child with StartProcess, may read its memory from /proc through the returned pid, and ends it
 * with Stop, which also reaps it.
 */
#include "server_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/account_store.h"

std::string TempFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    // mkdtemp creates the folder and replaces the trailing XXXXXX in the buffer in place, so the
    // returned string is the pattern with its unique suffix.
    return mkdtemp(pattern.data());
}

std::string DataFolderWithAccounts(const char* stem,
                                   const std::vector<std::pair<std::string, std::string>>& accounts,
                                   uint32_t iterations)
{
    const std::string data = TempFolder(stem);
    CAccountStore store;
    std::string error;
    if (!store.Open(data + "/accounts.sqlite", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        // On a failed open the new folder is removed and an empty string comes back, which is what
        // callers test for.
        std::filesystem::remove_all(data);
        return std::string();
    }
    for (const auto& [name, password] : accounts)
        store.AddAccount(name, password, iterations);
    return data;
}

pid_t StartProcess(const std::vector<std::string>& arguments, const std::string& portsFile, unsigned& port,
                   const std::string& outputFile)
{
    const pid_t pid = fork();
    // In the child, the argv pointers point into the child's own copy of arguments, which stays
    // unchanged until execv; _exit(127) skips the atexit handlers and stdio flushing inherited
    // from the parent.
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (!freopen(outputFile.c_str(), "w", stdout))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    port = 0;
    // Up to 2000 tries 5 ms apart, about ten seconds; a missing or still empty file leaves port at
    // 0, so the loop goes on.
    for (int i = 0; i < 2000 && port == 0; ++i) {
        std::ifstream ports(portsFile);
        ports >> port;
        if (port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port == 0) {
        Stop(pid);
        return 0;
    }
    return pid;
}

void Stop(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        // waitpid reaps the child, so no zombie remains after Stop.
        waitpid(pid, nullptr, 0);
    }
}

namespace {

// A "Name:  N kB" line of a process's status, in KiB (0 when it cannot be read).
long StatusKib(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::atol(line.c_str() + name.size() + 1);
    return 0;
}

}  // namespace

long ResidentKib(pid_t pid)
{
    return StatusKib(pid, "VmRSS");
}

long PeakResidentKib(pid_t pid)
{
    return StatusKib(pid, "VmHWM");
}

std::string LoopbackAddress(int base, int n)
{
    ++n;
    return "127." + std::to_string(base + n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
           std::to_string(n % 256);
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    // Only the soft limit is raised, and only up to the hard limit; a failed getrlimit or
    // setrlimit leaves the limit as it was.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}
