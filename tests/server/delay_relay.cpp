/*
 * A loopback TCP relay for tests that sits between clients and the server. It listens on a port
 * the kernel picks; for each accepted client it connects to the server's port from m_SourceAddress
 * and starts two threads, one per direction, that forward each chunk m_DelayMs after it was read.
 * While held, client-to-server chunks after the first wait until Release. m_Mutex and m_Changed
 * guard and signal the shared state (m_Held, m_Connected, m_ServerSent, m_Pairs), and the
 * destructor wakes and joins every thread before closing any descriptor.
 */
#include "delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(const std::string& address, uint16_t port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    return at;
}

void NoDelay(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A client's connection and the relay's to the server.
struct CDelayRelay::Pair {
    int client = -1;
    int server = -1;
};

CDelayRelay::CDelayRelay(uint16_t serverPort, std::string sourceAddress, int delayMs, bool held)
    : m_ServerPort(serverPort), m_SourceAddress(std::move(sourceAddress)), m_DelayMs(delayMs), m_Held(held)
{
    m_ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose the port, and getsockname then reads the chosen one back into
    // at.
    sockaddr_in at = Loopback("127.0.0.1", 0);
    socklen_t length = sizeof at;
    // If any of these steps fails, no acceptor thread starts.
    if (m_ListenFd < 0 || bind(m_ListenFd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        listen(m_ListenFd, SOMAXCONN) != 0 || getsockname(m_ListenFd, reinterpret_cast<sockaddr*>(&at), &length) != 0)
        return;
    m_Port = ntohs(at.sin_port);
    m_Acceptor = std::thread([this] { AcceptLoop(); });
}

CDelayRelay::~CDelayRelay()
{
    // m_Stopping is set first so that a failing accept and each Pass loop end. m_Held is cleared
    // under the lock so that a thread waiting to send is released by its predicate.
    m_Stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = false;
        for (const auto& pair : m_Pairs) {
            // shutdown, not close, wakes threads blocked in poll, recv or send, while the
            // descriptors stay valid until the threads are joined.
            shutdown(pair->client, SHUT_RDWR);
            shutdown(pair->server, SHUT_RDWR);
        }
    }
    m_Changed.notify_all();
    if (m_ListenFd >= 0)
        shutdown(m_ListenFd, SHUT_RDWR);
    if (m_Acceptor.joinable())
        m_Acceptor.join();
    // The threads are joined before the descriptors are closed, so none of them uses a closed or
    // reused descriptor.
    for (std::thread& thread : m_Threads)
        thread.join();
    for (const auto& pair : m_Pairs) {
        close(pair->client);
        close(pair->server);
    }
    if (m_ListenFd >= 0)
        close(m_ListenFd);
}

bool CDelayRelay::WaitForConnected(int count)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Returns false if fewer than count pairs have connected within 20 seconds.
    return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Connected >= count; });
}

bool CDelayRelay::WaitForServerBytes()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_ServerSent.load(); });
}

void CDelayRelay::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = false;
    }
    m_Changed.notify_all();
}

void CDelayRelay::AcceptLoop()
{
    for (;;) {
        const int client = accept4(m_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // EINTR and ECONNABORTED only retry; any other error, or stopping, ends the loop.
            if (m_Stopping || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Binding to the source address with port 0 makes the server see that address as the peer.
        const sockaddr_in source = Loopback(m_SourceAddress, 0);
        const sockaddr_in target = Loopback("127.0.0.1", m_ServerPort);
        if (server < 0 || bind(server, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
            connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // m_Stopping is checked again under the lock: the destructor shuts down only the pairs it
        // finds under this lock, so a pair added later is closed here instead.
        if (m_Stopping) {
            close(client);
            close(server);
            return;
        }
        // The unique_ptr keeps each Pair at a fixed address as the vector grows, since both
        // threads hold a reference to it.
        m_Pairs.push_back(std::make_unique<Pair>(Pair{client, server}));
        Pair& pair = *m_Pairs.back();
        m_Threads.emplace_back([this, &pair] { Pass(pair.client, pair.server, true); });
        m_Threads.emplace_back([this, &pair] { Pass(pair.server, pair.client, false); });
        ++m_Connected;
        m_Changed.notify_all();
    }
}

// Reads what comes from one side and writes each chunk to the other once it
// is due (delayMs after it was read), reading on while chunks wait.
void CDelayRelay::Pass(int from, int to, bool fromClient)
{
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Chunk> waiting;
    bool ended = false;
    bool first = true;
    char buffer[16384];
    while (!m_Stopping) {
        // Waits for bytes until the first waiting chunk is due.
        int timeoutMs = -1;
        if (!waiting.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.front().due - Clock::now());
            // The poll wait lasts until the oldest chunk is due, floored at 0, or is endless (-1)
            // when nothing waits. A chunk due in 30 ms gives a 30 ms poll.
            timeoutMs = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (!ended) {
            pollfd watched{from, POLLIN, 0};
            if (poll(&watched, 1, timeoutMs) < 0 && errno != EINTR)
                break;
            if (watched.revents != 0) {
                const ssize_t n = recv(from, buffer, sizeof buffer, 0);
                if (n > 0)
                    waiting.push_back({Clock::now() + std::chrono::milliseconds(m_DelayMs), std::string(buffer, n)});
                else
                    ended = true;
                // On a receive error, both directions of the other socket end and any waiting
                // chunks are dropped.
                if (n < 0) {
                    // Reset: both sides end.
                    shutdown(to, SHUT_RDWR);
                    break;
                }
            }
        } else if (timeoutMs > 0) {
            // Once the source has ended, no more polling is done; the thread only sleeps until the
            // next chunk is due.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        }
        while (!waiting.empty() && waiting.front().due <= Clock::now()) {
            // The first client chunk always passes; later ones wait while m_Held is set, unless
            // the relay is stopping.
            if (fromClient && !first) {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Changed.wait(lock, [&] { return !m_Held || m_Stopping; });
            }
            if (!SendAll(to, waiting.front().bytes)) {
                // Shutting down the source after a failed send makes the opposite thread's reads
                // end as well.
                shutdown(from, SHUT_RDWR);
                return;
            }
            waiting.pop_front();
            first = false;
            // The flag is checked outside the lock so the lock is taken only once, for the first
            // server chunk that is sent.
            if (!fromClient && !m_ServerSent) {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_ServerSent = true;
                m_Changed.notify_all();
            }
        }
        if (ended && waiting.empty()) {
            // The write side is half-closed to pass the end of stream on, while the other
            // direction may still carry data.
            shutdown(to, SHUT_WR);
            return;
        }
    }
}
