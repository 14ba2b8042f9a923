#include "raw_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "qnp/messages_login.h"

CRawPeer::CRawPeer(uint16_t port, const std::string& sourceAddress)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_Fd = fd;
}

CRawPeer::~CRawPeer()
{
    SSL_free(m_Tls);
    SSL_CTX_free(m_Context);
    if (m_Fd >= 0)
        close(m_Fd);
}

bool CRawPeer::WaitFor(short events, int waitMs)
{
    pollfd entry{m_Fd, events, 0};
    return poll(&entry, 1, waitMs) > 0;
}

bool CRawPeer::SendBytes(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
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
    m_Context = SSL_CTX_new(TLS_client_method());
    m_Tls = m_Context ? SSL_new(m_Context) : nullptr;
    if (!m_Tls || SSL_set_fd(m_Tls, m_Fd) != 1)
        return false;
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
    std::vector<uint8_t> package;
    return EncodePackage(package, message, m_Settings) && SendTlsBytes(package);
}

bool CRawPeer::SendTlsBytes(const std::vector<uint8_t>& bytes)
{
    if (!m_Tls)
        return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = SSL_write(m_Tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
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
    if (readFound())
        return true;
    if (SSL_pending(m_Tls) == 0 && !WaitFor(POLLIN, waitMs))
        return false;
    uint8_t chunk[16384];
    for (;;) {
        int n = SSL_read(m_Tls, chunk, sizeof chunk);
        if (n <= 0)
            break;
        m_Reader.Append(chunk, static_cast<size_t>(n));
        m_Reader.CutPackages(
            [&](const uint8_t* data, size_t length) {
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
    do {
        if (PollPackage(id, message, 50))
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void CRawPeer::EndAbruptly()
{
    shutdown(m_Fd, SHUT_WR);
}

bool CRawPeer::WaitForClose()
{
    // Whatever still arrives is read past; the end of the stream or a reset
    // is the server's close.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HANG_GUARD_MS);
    char bytes[4096];
    while (std::chrono::steady_clock::now() < end) {
        ssize_t n = recv(m_Fd, bytes, sizeof bytes, 0);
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
    ssize_t n = recv(m_Fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

bool SendAccountLogin(CRawPeer& peer, const std::string& account, const std::string& password,
                      const std::string& machineId)
{
    qnp::CReqLobbyVersion version;
    version.version = 0x01000001;
    qnp::CReqLobbyLogin login;
    login.kind = 2;
    login.account = account;
    login.password = password;
    login.machineId = machineId;
    return peer.Connected() && peer.StartTls() && peer.SendPackage(version) && peer.SendPackage(login);
}

int LogInGuest(CRawPeer& peer)
{
    qnp::CReqLobbyVersion version;
    version.version = 0x01000001;
    qnp::CReqLobbyLogin login;
    login.kind = 3;
    qnp::CRespLobbyLogin reply;
    if (!peer.Connected() || !peer.StartTls() || !peer.SendPackage(version) || !peer.SendPackage(login) ||
        !peer.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply))
        return -1;
    return reply.result;
}
