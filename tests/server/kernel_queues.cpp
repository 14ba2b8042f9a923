#include "kernel_queues.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr unsigned ESTABLISHED = 1;  // the state column's TCP_ESTABLISHED

// Adds the established connections of one /proc/net/tcp-style table.
void ReadTable(const char* path, std::vector<TcpConnectionQueues>& connections)
{
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        // "sl: local:port remote:port state send:receive ...", all in hex.
        char local[65], remote[65];
        unsigned localPort = 0, remotePort = 0, state = 0;
        unsigned long sendQueue = 0, receiveQueue = 0;
        if (std::sscanf(line.c_str(), " %*d: %64[0-9A-Fa-f]:%x %64[0-9A-Fa-f]:%x %x %lx:%lx", local, &localPort,
                        remote, &remotePort, &state, &sendQueue, &receiveQueue) != 7 ||
            state != ESTABLISHED)
            continue;
        connections.push_back({static_cast<uint16_t>(localPort), static_cast<uint16_t>(remotePort), sendQueue,
                               receiveQueue});
    }
}

}  // namespace

std::vector<TcpConnectionQueues> EstablishedTcpConnections()
{
    std::vector<TcpConnectionQueues> connections;
    ReadTable("/proc/net/tcp", connections);
    ReadTable("/proc/net/tcp6", connections);
    return connections;
}

std::optional<size_t> TcpSendQueue(uint16_t localPort, uint16_t remotePort)
{
    for (const TcpConnectionQueues& connection : EstablishedTcpConnections())
        if (connection.localPort == localPort && connection.remotePort == remotePort)
            return connection.sendQueue;
    return std::nullopt;
}

std::optional<TcpMemory> MachineTcpMemory()
{
    TcpMemory memory;
    bool pagesFound = false, pressureFound = false;
    std::ifstream sockstat("/proc/net/sockstat");
    std::string line;
    while (std::getline(sockstat, line))
        if (line.rfind("TCP:", 0) == 0) {
            // "TCP: inuse N orphan N tw N alloc N mem PAGES"
            const size_t at = line.find(" mem ");
            pagesFound = at != std::string::npos;
            if (pagesFound)
                memory.pages = std::stoul(line.substr(at + 5));
        }
    // "protocol  size sockets  memory press maxhdr ...": TCP's "press" is
    // "yes" while the kernel is in memory pressure.
    std::ifstream protocols("/proc/net/protocols");
    while (std::getline(protocols, line)) {
        std::istringstream fields(line);
        std::string name, size, sockets, pages, press;
        if (fields >> name >> size >> sockets >> pages >> press && name == "TCP") {
            memory.pressure = press == "yes";
            pressureFound = true;
        }
    }
    std::ifstream marks("/proc/sys/net/ipv4/tcp_mem");
    if (!pagesFound || !pressureFound || !(marks >> memory.lowMark >> memory.pressureMark >> memory.highMark))
        return std::nullopt;
    return memory;
}
