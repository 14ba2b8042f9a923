#include "kernel_queues.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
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

// The words of line, as the whitespace parts them.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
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

std::optional<bool> TcpMemoryPressure()
{
    // "protocol  size sockets  memory press maxhdr ...", then a line a
    // protocol: TCP's "press" is "yes" while the kernel is in memory
    // pressure ("no", or "NI" where a protocol does not count its memory).
    std::ifstream protocols("/proc/net/protocols");
    std::string line;
    if (!std::getline(protocols, line))
        return std::nullopt;
    const std::vector<std::string> columns = Words(line);
    const size_t press = std::find(columns.begin(), columns.end(), "press") - columns.begin();
    if (press == columns.size())
        return std::nullopt;
    while (std::getline(protocols, line)) {
        const std::vector<std::string> fields = Words(line);
        if (fields.size() > press && fields[0] == "TCP" && (fields[press] == "yes" || fields[press] == "no"))
            return fields[press] == "yes";
    }
    return std::nullopt;
}

std::optional<TcpMemory> MachineTcpMemory()
{
    TcpMemory memory;
    bool pagesFound = false;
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
    const std::optional<bool> pressure = TcpMemoryPressure();
    std::ifstream marks("/proc/sys/net/ipv4/tcp_mem");
    if (!pagesFound || !pressure || !(marks >> memory.lowMark >> memory.pressureMark >> memory.highMark))
        return std::nullopt;
    memory.pressure = *pressure;
    return memory;
}
