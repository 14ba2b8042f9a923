/*
 * Sums what the kernel queues for one port's TCP connections, on the server's side and on the
 * peers' side, and formats it as a line. ReadKernelShare takes one sample, and KeepMost folds
 * successive samples into a running maximum before PrintKernelShare prints it.
 */
#include "kernel_share.h"

#include <algorithm>
#include <cstdio>

KernelShare ReadKernelShare(unsigned port)
{
    KernelShare share;
    for (const TcpConnectionQueues& connection : EstablishedTcpConnections()) {
        // A connection is the server's side when its local port is the port, and the peer's side
        // when its remote port is. Only the peer's receive queue is counted.
        if (connection.localPort == port) {
            ++share.connections;
            share.serverQueues += connection.sendQueue;
            share.largestQueue = std::max(share.largestQueue, connection.sendQueue);
            share.serverUnread += connection.receiveQueue;
        } else if (connection.remotePort == port) {
            share.peerQueues += connection.receiveQueue;
        }
    }
    // If the machine's TCP memory cannot be read, a default TcpMemory is used instead of failing.
    share.machine = MachineTcpMemory().value_or(TcpMemory{});
    return share;
}

void KeepMost(KernelShare& most, const KernelShare& now)
{
    // Each figure is maximised on its own, so the result may combine figures from different
    // samples.
    most.connections = std::max(most.connections, now.connections);
    most.serverQueues = std::max(most.serverQueues, now.serverQueues);
    most.largestQueue = std::max(most.largestQueue, now.largestQueue);
    most.serverUnread = std::max(most.serverUnread, now.serverUnread);
    most.peerQueues = std::max(most.peerQueues, now.peerQueues);
    most.machine.pages = std::max(most.machine.pages, now.machine.pages);
    most.machine.pressure = most.machine.pressure || now.machine.pressure;
}

void PrintKernelShare(const char* when, const KernelShare& share, int peers, const char* what)
{
    // The per-peer figure is 0 when peers is 0, which avoids dividing by zero. For example, 2 MiB
    // over 512 peers prints 4.0 KiB.
    std::printf("kernel %s: server's send queues %.1f MiB (%.1f KiB a %s, largest %.1f KiB), server's receive "
                "queues %.1f MiB, %ss' receive queues %.1f MiB; machine's TCP memory %zu pages%s\n",
                when, share.serverQueues / 1048576.0, peers > 0 ? share.serverQueues / 1024.0 / peers : 0.0, what,
                share.largestQueue / 1024.0, share.serverUnread / 1048576.0, what, share.peerQueues / 1048576.0,
                share.machine.pages, share.machine.pressure ? ", IN MEMORY PRESSURE" : "");
}
