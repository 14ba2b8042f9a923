/*
 * Opens a TCP connection to the loopback server from a chosen source address, with an optionally
 * shrunken receive side, then runs an OpenSSL client session over the non-blocking socket and
 * exchanges lobby packages through it. Writes go through EncodePackage and SSL_write. Reads feed
 * decrypted bytes to the shared CPackageReader, which cuts them into packages. Those packages are
 * either cached by id for PollPackage and WaitForPackage, or handed straight to a caller's handler
 * by ReadPackages. StartTls has to succeed before any package call; until then those calls return
 * false or 0. Free functions build login helpers, paced and multi-peer read loops, and small
 * collectors of file answers on top of the peer.
 */
#include "raw_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/messages_login.h"

namespace {

// Completes TLS and sends the version request and login, as the client does.
bool SendLogin(CRawPeer& peer, const qnp::CReqLobbyLogin& login)
{
    qnp::CReqLobbyVersion version;
    version.version = 0x01000001;
    // The checks run in order: nothing is sent after a failed connection or handshake, and the
    // login goes out only after the version request was written whole.
    return peer.Connected() && peer.StartTls() && peer.SendPackage(version) && peer.SendPackage(login);
}

// The address text (IPv4 or IPv6, no name) with port; false when it is none.
bool NumericAddress(const std::string& text, uint16_t port, sockaddr_storage& address, socklen_t& length)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST makes a host name fail instead of being resolved, so only literal addresses
    // pass; the port goes in as text, as getaddrinfo takes it.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return false;
    // Only the first result is used; sockaddr_storage is large enough for an address of any
    // family.
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

}  // namespace

CRawPeer::CRawPeer(uint16_t port, const std::string& sourceAddress, Receive receive)
{
    // Any colon marks the source as IPv6, and the target follows that family, so bind and connect
    // use one family.
    const bool ipv6 = sourceAddress.find(':') != std::string::npos;
    sockaddr_storage source{}, target{};
    socklen_t length = 0;
    // Port 0 lets the kernel choose the local port. The length written last is the target's, which
    // equals the source's because both addresses are of one family.
    if (!NumericAddress(sourceAddress, 0, source, length) ||
        !NumericAddress(ipv6 ? "::1" : "127.0.0.1", port, target, length))
        return;
    // On any failure below, m_Fd stays -1, so Connected() is false and later calls fail or return
    // 0.
    int fd = socket(source.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Each package leaves at once, as the client's do: the login is not
    // held back until the server acknowledges the version request.
    const int noDelay = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // Receive sizes are set before connect, because the window and segment size are agreed during
    // the TCP handshake.
    if (fd >= 0 && receive == Receive::Narrow) {
        const int receiveBuffer = 1;  // the least the system allows
        const int segment = 536;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    } else if (fd >= 0 && receive == Receive::Small) {
        const int receiveBuffer = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // An IPv6 source of a prefix routed to lo as local is no address of an
    // interface: the bind takes it only when told to.
    const int freeBind = 1;
    if (fd >= 0 && ipv6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_FREEBIND, &freeBind, sizeof freeBind);
    // The bind fixes the source address before connecting. Connect runs while the socket still
    // blocks, so it returns only once the connection is made.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&source), length) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&target), length) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    // The socket is non-blocking only from here on: the TLS and read loops rely on EAGAIN and
    // SSL_ERROR_WANT_* to know when to poll.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_Fd = fd;
}

uint16_t CRawPeer::LocalPort() const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // Gives 0 when the peer is unconnected or getsockname fails.
    if (m_Fd < 0 || getsockname(m_Fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    // The port field is picked by family; ntohs turns network order into host order.
    return ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(local).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(local).sin_port);
}

CRawPeer::~CRawPeer()
{
    // SSL_free and SSL_CTX_free accept null, so a peer that never started TLS needs no check; the
    // session is freed before its context.
    SSL_free(m_Tls);
    SSL_CTX_free(m_Context);
    if (m_Fd >= 0)
        close(m_Fd);
}

bool CRawPeer::WaitFor(short events, int waitMs)
{
    // True when poll reports any event, errors and hangup included; false on timeout or when poll
    // itself fails.
    pollfd entry{m_Fd, events, 0};
    return poll(&entry, 1, waitMs) > 0;
}

bool CRawPeer::SendBytes(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the test process.
        ssize_t n = send(m_Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n < 0 && errno == EAGAIN && WaitFor(POLLOUT, HANG_GUARD_MS))
            continue;
        else
            return false;
    }
    return true;
}

bool CRawPeer::StartTls()
{
    // Each call makes its own context and session; the socket is handed to OpenSSL as it is,
    // non-blocking.
    m_Context = SSL_CTX_new(TLS_client_method());
    m_Tls = m_Context ? SSL_new(m_Context) : nullptr;
    if (!m_Tls || SSL_set_fd(m_Tls, m_Fd) != 1)
        return false;
    // The non-blocking handshake returns whenever it needs the socket. SSL_ERROR_WANT_READ or
    // WANT_WRITE names the direction to wait for; any other error, or a wait that times out, ends
    // the handshake with false.
    for (;;) {
        int result = SSL_connect(m_Tls);
        if (result == 1)
            return true;
        int error = SSL_get_error(m_Tls, result);
        short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (!events || !WaitFor(events, HANG_GUARD_MS))
            return false;
    }
}

bool CRawPeer::SendPackage(const qnp::IProtocol& message)
{
    // The package is encoded whole first and then written inside TLS; false if either step fails.
    std::vector<uint8_t> package;
    return EncodePackage(package, message, m_Settings) && SendTlsBytes(package);
}

size_t CRawPeer::Unacknowledged() const
{
    int bytes = 0;
    // SIOCOUTQ is the Linux count of bytes still in the send queue; the result is also 0 when
    // unconnected or when the ioctl fails.
    return m_Fd >= 0 && ioctl(m_Fd, SIOCOUTQ, &bytes) == 0 ? static_cast<size_t>(bytes) : 0;
}

bool CRawPeer::SendTlsBytes(const std::vector<uint8_t>& bytes)
{
    if (!m_Tls)
        return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // On a non-blocking socket SSL_write may take only part of the bytes, so the loop keeps an
        // offset.
        int n = SSL_write(m_Tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n > 0) {
            sent += static_cast<size_t>(n);
            // Only accepted bytes are counted, so a failed write leaves the total at what went
            // before.
            m_TlsBytesSent += static_cast<size_t>(n);
            continue;
        }
        // WANT_READ can occur during a write because TLS may need the peer's bytes first; the
        // waits are the same as in StartTls.
        int error = SSL_get_error(m_Tls, n);
        short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (!events || !WaitFor(events, HANG_GUARD_MS))
            return false;
    }
    return true;
}

bool CRawPeer::PollPackage(uint16_t id, qnp::IProtocol& message, int waitMs)
{
    if (!m_Tls)
        return false;
    // Looks only in the cache. The stored copy still starts with the two id bytes, which are
    // skipped before the body is read.
    auto readFound = [&] {
        auto found = m_FirstOfId.find(id);
        if (found == m_FirstOfId.end())
            return false;
        try {
            qnp::bistream body(found->second.data() + 2, found->second.size() - 2);
            message.read(body);
            return true;
        } catch (...) {
            return false;
        }
    };
    // A package already cached answers without touching the socket.
    if (readFound())
        return true;
    // Decrypted bytes held inside OpenSSL do not wake poll, so the wait is skipped while
    // SSL_pending shows some.
    if (SSL_pending(m_Tls) == 0 && !WaitFor(POLLIN, waitMs))
        return false;
    uint8_t chunk[16384];
    for (;;) {
        // Drains until OpenSSL has nothing more. On the non-blocking socket SSL_read then returns
        // -1 with WANT_READ, which ends the loop just as a close does.
        int n = SSL_read(m_Tls, chunk, sizeof chunk);
        if (n <= 0)
            break;
        m_Reader.Append(chunk, static_cast<size_t>(n));
        m_Reader.CutPackages(
            [&](const uint8_t* data, size_t length) {
                // The id is the first two bytes, low byte first: 0x34 followed by 0x12 gives
                // 0x1234. try_emplace keeps the first package of an id and drops later ones, so a
                // second package with the same id is never seen here.
                m_FirstOfId.try_emplace(static_cast<uint16_t>(data[0] | data[1] << 8),
                                        reinterpret_cast<const char*>(data), length);
            },
            [] { return false; });
    }
    return readFound();
}

bool CRawPeer::WaitForPackage(uint16_t id, qnp::IProtocol& message, int waitMs)
{
    // Looks at least once, also when no time is left.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Polls in 50 ms steps so the deadline is checked between reads; a waitMs of 0 still makes one
    // poll of up to 50 ms.
    do {
        if (PollPackage(id, message, 50))
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

size_t CRawPeer::ReadPackages(size_t maxBytes, const std::function<void(uint16_t id, qnp::bistream& body)>& each,
                              int waitMs)
{
    // Returns 0 without TLS or when nothing arrived within waitMs.
    if (!m_Tls || (SSL_pending(m_Tls) == 0 && !WaitFor(POLLIN, waitMs)))
        return 0;
    size_t read = 0;
    uint8_t chunk[16384];
    while (read < maxBytes) {
        // Each read asks for at most what is left of maxBytes, so the total returned never exceeds
        // it. TLS may still pull a whole record off the socket and keep the rest inside OpenSSL
        // for the next call.
        const int n = SSL_read(m_Tls, chunk, static_cast<int>(std::min(sizeof chunk, maxBytes - read)));
        if (n <= 0)
            break;
        read += static_cast<size_t>(n);
        m_Reader.Append(chunk, static_cast<size_t>(n));
        // Packages are handed out as they are cut, with the body covering everything past the two
        // id bytes.
        m_Reader.CutPackages(
            [&](const uint8_t* data, size_t length) {
                qnp::bistream body(data + 2, length - 2);
                each(static_cast<uint16_t>(data[0] | data[1] << 8), body);
            },
            [] { return false; });
    }
    return read;
}

void CRawPeer::EndAbruptly()
{
    // Only the sending side closes. The server sees the stream end with no TLS alert, while this
    // side can still read.
    shutdown(m_Fd, SHUT_WR);
}

bool CRawPeer::WaitForClose()
{
    // Whatever still arrives is read past; the end of the stream or a reset
    // is the server's close.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS);
    char bytes[4096];
    while (std::chrono::steady_clock::now() < end) {
        // Reads the raw socket beneath OpenSSL, so TLS records are dropped unread. EINTR loops at
        // once; EAGAIN waits up to 50 ms for more.
        ssize_t n = recv(m_Fd, bytes, sizeof bytes, 0);
        // A zero read is the orderly end and any other error is a reset; both count as closed.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
        if (n < 0)
            WaitFor(POLLIN, 50);
    }
    return false;
}

bool CRawPeer::IsOpen()
{
    char byte;
    // Peeks one byte without waiting or taking it, so TLS data stays for later reads; 0 means the
    // server ended the stream.
    ssize_t n = recv(m_Fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

bool SendAccountLogin(CRawPeer& peer, const std::string& account, const std::string& password,
                      const std::string& machineId)
{
    qnp::CReqLobbyLogin login;
    login.kind = 2;
    login.account = account;
    login.password = password;
    login.machineId = machineId;
    return SendLogin(peer, login);
}

int LoginReplyResult(CRawPeer& peer)
{
    qnp::CRespLobbyLogin reply;
    // -1 when no reply was read within the hang guard.
    return peer.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply) ? reply.result : -1;
}

int LogInAccount(CRawPeer& peer, const std::string& account, const std::string& password,
                 const std::string& machineId)
{
    // Also -1 when the connection, handshake or sending failed, so the caller cannot tell those
    // cases from a missing reply.
    return SendAccountLogin(peer, account, password, machineId) ? LoginReplyResult(peer) : -1;
}

namespace {

bool SendGuestLogin(CRawPeer& peer)
{
    qnp::CReqLobbyLogin login;
    login.kind = 3;
    return SendLogin(peer, login);
}

}  // namespace

int LogInGuest(CRawPeer& peer)
{
    return SendGuestLogin(peer) ? LoginReplyResult(peer) : -1;
}

uint32_t LogInGuestAs(CRawPeer& peer, const std::function<void(uint16_t id, qnp::bistream& body)>& each,
                      size_t readBytes)
{
    // A failed send gives 0, the same as a refusal.
    if (!SendGuestLogin(peer))
        return 0;
    uint32_t uid = 0;
    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS);
    // Reads with 50 ms waits until the reply is among the packages read or the hang guard runs
    // out.
    while (!answered && std::chrono::steady_clock::now() < end) {
        peer.ReadPackages(readBytes, [&](uint16_t id, qnp::bistream& body) {
            if (id == qnp::PID_RESPLOBBYLOGIN) {
                qnp::CRespLobbyLogin reply;
                reply.read(body);
                // A refused login leaves uid at 0 even if the reply carries one.
                uid = reply.result == 0 ? reply.uid : 0;
                answered = true;
            } else if (each) {
                each(id, body);
            }
        }, 50);
    }
    return uid;
}

void FileAnswersInOrder::Take(uint16_t id, qnp::bistream& body)
{
    // Only answer headers count. Other packages leave both fields unchanged.
    if (id != qnp::PID_RESPFILEDATAHEADER)
        return;
    qnp::CRespFileDataHeader header;
    header.read(body);
    // The count is raised before the compare, so the first header has to carry 1, the second 2,
    // and so on. With ids 1, 2 and 4, the third header compares 4 with 3 and inOrder turns false.
    // Once inOrder is false, && skips both the compare and the raise, so answered stays where the
    // break came.
    inOrder = inOrder && header.requestId == ++answered;
}

void FileProgress::Take(uint32_t requestId, uint16_t id, qnp::bistream& body)
{
    if (id == qnp::PID_RESPFILEDATAHEADER) {
        qnp::CRespFileDataHeader header;
        header.read(body);
        // A header of another request leaves storedSize as it was; the size taken is the header's
        // second number.
        if (header.requestId == requestId)
            storedSize = header.numbers[1];
    } else if (id == qnp::PID_RESPFILEDATA) {
        // Too large for the stack.
        auto chunk = std::make_unique<qnp::CRespFileData>();
        chunk->read(body);
        // Chunks of other requests are skipped. received adds each chunk's length and lastFlag
        // keeps the latest flag, so Whole needs the last chunk's flag and a byte count equal to
        // the header's size.
        if (chunk->requestId != requestId)
            return;
        received += chunk->length;
        lastFlag = chunk->more;
    }
}

bool ReadAtRate(CRawPeer& peer, double bytesPerSecond, const PackageHandler& each, const std::function<bool()>& done,
                int limitMs)
{
    // What may be read is the budget since the start, taken every 20 ms at most.
    constexpr double LEAST_READ = 1024;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    double taken = 0;
    while (!done()) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // limitMs bounds the whole loop from its start, however much was read.
        if (elapsed * 1000 > limitMs)
            return false;
        const double budget = bytesPerSecond * elapsed - taken;
        // Example at 10000 bytes a second: 50 ms in, the budget is 500, below LEAST_READ, so
        // nothing is read and the loop sleeps 10 ms. At 110 ms the budget is 1100, and one read of
        // up to 1100 bytes follows. taken records what actually came, so a short read leaves more
        // budget for later.
        const size_t read = budget >= LEAST_READ ? peer.ReadPackages(static_cast<size_t>(budget), each, 20) : 0;
        taken += static_cast<double>(read);
        // Nothing was read and the server closed or reset the connection: that ends the loop as
        // done.
        if (read == 0 && !peer.IsOpen())
            return true;
        if (budget < LEAST_READ)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ReadUntil(const std::vector<std::pair<CRawPeer*, PackageHandler>>& peers, const std::function<bool()>& done)
{
    // One fixed minute bounds the whole loop, however many peers there are.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Each peer in turn reads up to 1 MiB with at most a 10 ms wait, so a quiet peer delays a
        // round by only about that long.
        for (const auto& [peer, each] : peers)
            peer->ReadPackages(1 << 20, each, 10);
    }
    return true;
}

bool AskAndReadTheAnswer(CRawPeer& peer, const PackageHandler& each)
{
    qnp::CProtocolJSON ask;
    // The quit question goes out as a JSON package; its answer is recognised only by the text
    // resp_quit anywhere in a JSON package.
    ask.text = "{\"proto\":\"req_quit\",\"uid\":0}\n";
    if (!peer.SendPackage(ask))
        return false;
    bool answered = false;
    auto answerOrEach = [&](uint16_t id, qnp::bistream& body) {
        // Packages that are not JSON go to each. JSON packages are taken here and never passed on,
        // whether or not they are the answer.
        if (id != qnp::PID_PROTOCOL_JSON)
            return each(id, body);
        qnp::CProtocolJSON json;
        json.read(body);
        answered = answered || json.text.find("\"resp_quit\"") != std::string::npos;
    };
    return ReadUntil({{&peer, answerOrEach}}, [&] { return answered; });
}
