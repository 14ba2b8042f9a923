/*
 * Runs the relay's listener and its single forwarding thread. The constructor binds a listening
 * socket to a free loopback port and starts Run. Run waits for one client, dials the server and
 * copies bytes both ways, counting only server-to-client bytes toward the cut. The destructor
 * raises the stop flag, joins the thread and only then closes the listener, so the thread never
 * polls a closed socket.
 */
#include "CuttingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The most the relay waits for anything between two looks at its stop flag.
constexpr int LOOK_MS = 50;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Writes all of bytes to fd (blocking); false when the socket failed.
bool WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error here instead of raising SIGPIPE.
        const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CCuttingRelay::CCuttingRelay(uint16_t serverPort, size_t cutAfter)
{
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system pick a free port, which getsockname reads back; on any
    // failure m_Port stays 0 and no thread starts.
    if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_Listener, 1) != 0 || getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this, serverPort, cutAfter] { Run(serverPort, cutAfter); });
}

CCuttingRelay::~CCuttingRelay()
{
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_Listener >= 0)
        close(m_Listener);
}

void CCuttingRelay::Run(uint16_t serverPort, size_t cutAfter)
{
    pollfd waiting{m_Listener, POLLIN, 0};
    // Polls with a timeout instead of blocking in accept, so the destructor's stop flag is seen
    // within LOOK_MS.
    while (!m_Stop && poll(&waiting, 1, LOOK_MS) <= 0) {
    }
    if (m_Stop)
        return;
    const int client = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(serverPort);
    if (client < 0 || server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
        return;
    }
    size_t passed = 0;
    char bytes[16384];
    while (!m_Stop) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(ends, 2, LOOK_MS) <= 0)
            continue;
        if (ends[0].revents) {
            const ssize_t n = recv(client, bytes, sizeof bytes, 0);
            if (n <= 0 || !WriteAll(server, bytes, static_cast<size_t>(n)))
                break;
        }
        if (ends[1].revents) {
            // Reading at most room bytes keeps the client from receiving anything past cutAfter:
            // with cutAfter 100 and 90 already passed, this read takes at most 10 bytes.
            const size_t room = cutAfter - passed;
            const ssize_t n = recv(server, bytes, std::min(sizeof bytes, room), 0);
            if (n <= 0 || !WriteAll(client, bytes, static_cast<size_t>(n)))
                break;
            passed += static_cast<size_t>(n);
            if (passed >= cutAfter) {
                m_Cut = true;
                break;
            }
        }
    }
    close(client);
    close(server);
}
