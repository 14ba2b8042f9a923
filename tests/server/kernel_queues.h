#pragma once
// What the kernel holds for this machine's TCP connections, as ss shows it:
// each established connection's queues (/proc/net/tcp and tcp6: Send-Q, the
// bytes not yet acknowledged by the peer, and Recv-Q, the bytes not yet
// read), and the TCP memory of all sockets in pages (/proc/net/sockstat)
// with whether the kernel is in memory pressure (/proc/net/protocols). For
// the loopback tests and benchmarks, which read the server's side of their
// own connections.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct TcpConnectionQueues {
    uint16_t localPort = 0;
    uint16_t remotePort = 0;
    size_t sendQueue = 0;
    size_t receiveQueue = 0;
};

// Every established connection, IPv4 and IPv6.
std::vector<TcpConnectionQueues> EstablishedTcpConnections();
// The send queue of the connection from localPort to remotePort; none when
// no such connection is established.
std::optional<size_t> TcpSendQueue(uint16_t localPort, uint16_t remotePort);

// Whether the kernel is in TCP memory pressure; none when it cannot be
// read. The machine's, and shown in every network namespace (a container's
// too), unlike tcp_mem's marks.
std::optional<bool> TcpMemoryPressure();

// The pages all TCP sockets hold, whether the kernel is in memory pressure,
// and tcp_mem's marks: pressure begins past the middle one and ends below
// the low one; past the high one the kernel drops traffic. None when any of
// them cannot be read: tcp_mem is shown only in the machine's first network
// namespace.
struct TcpMemory {
    size_t pages = 0;
    bool pressure = false;
    size_t lowMark = 0;
    size_t pressureMark = 0;
    size_t highMark = 0;
};
std::optional<TcpMemory> MachineTcpMemory();
