#pragma once
// What the kernel holds for the connections to one of the server's ports,
// read by the server benchmarks beside the server's own resident set
// (kernel_queues.h): the bytes the server's sockets hold unacknowledged
// (their send queues: what the kernel keeps for the server), the bytes they
// hold unread (their receive queues: what the peers sent that the server has
// not read yet), the bytes the peers' sockets hold unread (this program's
// side of the loopback), and the machine's TCP memory in pages, with whether
// the kernel was in memory pressure.

#include <cstddef>

#include "kernel_queues.h"

struct KernelShare {
    int connections = 0;       // the server's established connections on the port
    size_t serverQueues = 0;   // the server's sockets' send queues
    size_t largestQueue = 0;
    size_t serverUnread = 0;   // the server's sockets' receive queues
    size_t peerQueues = 0;     // the peers' sockets' receive queues
    TcpMemory machine;         // all TCP sockets of the machine
};

KernelShare ReadKernelShare(unsigned port);
// Raises each figure of most to now's where now's is larger; the pressure
// stays once seen.
void KeepMost(KernelShare& most, const KernelShare& now);
// One line: the share at when, the server's send queues also per peer (each
// of peers, called what).
void PrintKernelShare(const char* when, const KernelShare& share, int peers, const char* what = "guest");
