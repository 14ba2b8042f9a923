#pragma once
// Processes the server benchmarks start: tessoran-server, or the benchmark
// program itself in a bare TLS role, each writing its listening port to a
// file; and the temporary folders they work in.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A new folder below the temporary folder, named stem-XXXXXX.
std::string TempFolder(const char* stem);

// A new TempFolder for tessoran-server's data, its accounts database
// holding the accounts (name and password) hashed with iterations; empty,
// with the reason printed, when the database cannot be made.
std::string DataFolderWithAccounts(const char* stem,
                                   const std::vector<std::pair<std::string, std::string>>& accounts,
                                   uint32_t iterations);

// Starts arguments[0] with the arguments (its standard output discarded, or
// written to outputFile) and waits up to ten seconds for the first port in
// portsFile; the process id, or 0 (the process stopped) when no port came.
pid_t StartProcess(const std::vector<std::string>& arguments, const std::string& portsFile, unsigned& port,
                   const std::string& outputFile = "/dev/null");

// Ends a process StartProcess started and waits for it; nothing for 0.
void Stop(pid_t pid);

// Raises this process's limit on open descriptors to the hard limit, so that
// thousands of connections fit.
void RaiseDescriptorLimit();

// A loopback address 127.(base).x.y, a new one for each n from 0 on (the
// base's range goes on into base + 1 past 65,535).
std::string LoopbackAddress(int base, int n);

// VmRSS of a process in KiB (0 when it cannot be read).
long ResidentKib(pid_t pid);
// The same at its highest so far (VmHWM).
long PeakResidentKib(pid_t pid);
