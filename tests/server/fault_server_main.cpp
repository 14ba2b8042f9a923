// tessoran-server-faults: tessoran-server with a fault hook (fault_points.h)
// that kills the process with SIGKILL when the work reaches the point named
// by the environment variable TESSORAN_FAULT_AT, as a crash there would.
// Built for the tests only; the server program itself has no such switch.
#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "server/fault_points.h"

namespace {

void KillAtNamedPoint(const char* point)
{
    const char* wanted = std::getenv("TESSORAN_FAULT_AT");
    if (wanted && std::strcmp(wanted, point) == 0)
        raise(SIGKILL);
}

// Installed before main runs, so the server's own main stays as it is.
const bool g_Installed = (SetFaultHook(KillAtNamedPoint), true);

}  // namespace
