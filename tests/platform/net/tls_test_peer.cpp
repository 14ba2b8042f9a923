/*
 * Runs a one-connection TLS server on a loopback port in a background thread. Serve accepts a
 * client, performs the handshake and hands a CPeerConnection to the test's script. Finish joins
 * the thread and reports whether the handshake succeeded. The connection reads and writes packages
 * framed with the peer's settings.
 */
#include "tls_test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

int ListenOnLoopback(uint16_t& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The zeroed port asks the kernel for a free one, which getsockname reads back afterwards.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    timeval limit{10, 0};  // accept gives up too, should no client come
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

bool CPeerConnection::SendRaw(const Bytes& bytes)
{
    return SSL_write(m_Tls, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

bool CPeerConnection::SendPackage(uint16_t id, const Bytes& body)
{
    // The id goes little-endian at the settings' id offset, with the body right after it;
    // SealPackage then frames id and body together.
    Bytes work(PACKAGE_WORK_LEN);
    size_t offset = PackageIdOffset(m_Settings);
    work[offset] = static_cast<uint8_t>(id);
    work[offset + 1] = static_cast<uint8_t>(id >> 8);
    std::copy(body.begin(), body.end(), work.begin() + static_cast<long>(offset) + 2);
    auto package = SealPackage(work.data(), 2 + body.size(), true, m_Settings, nullptr);
    return SendRaw(Bytes(package.begin(), package.end()));
}

bool CPeerConnection::ReadPackage(uint16_t& id, Bytes& body)
{
    for (;;) {
        PackageLength found = ParseLength(m_Pending.data(), m_Pending.size(), m_Settings.varLength);
        // A zero total means no whole package is buffered yet. Otherwise the id follows the length
        // prefix and, when crc is on, a two-byte crc field, which is skipped rather than checked.
        if (found.total) {
            size_t crc = m_Settings.crc ? 2 : 0;
            const uint8_t* idAt = m_Pending.data() + found.prefixSize + crc;
            id = static_cast<uint16_t>(idAt[0] | idAt[1] << 8);
            body.assign(idAt + 2, static_cast<const uint8_t*>(m_Pending.data() + found.total));
            m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<long>(found.total));
            return true;
        }
        uint8_t chunk[4096];
        int n = SSL_read(m_Tls, chunk, sizeof chunk);
        // A closed connection, a TLS error or the five-second receive timeout each end the read
        // with false.
        if (n <= 0)
            return false;
        m_Pending.insert(m_Pending.end(), chunk, chunk + n);
    }
}

CTlsTestPeer::CTlsTestPeer(const std::string& certFile, const std::string& keyFile)
    : m_Context(SSL_CTX_new(TLS_server_method()))
{
    if (SSL_CTX_use_certificate_chain_file(m_Context.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_Context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("test peer cannot load its certificate");
    m_Listener = ListenOnLoopback(m_Port);
}

CTlsTestPeer::~CTlsTestPeer()
{
    // Joins before closing the listener, so a waiting accept never has its descriptor closed under
    // it.
    Finish();
    ::close(m_Listener);
}

void CTlsTestPeer::Serve(std::function<void(CPeerConnection&)> script)
{
    // Waits for any earlier script, so only one serving thread exists at a time.
    Finish();
    m_HandshakeSucceeded = false;
    m_Thread = std::thread([this, script = std::move(script)] {
        int fd = ::accept(m_Listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // These timeouts keep a stalled script from blocking Finish forever.
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        TlsPtr tls(SSL_new(m_Context.get()));
        SSL_set_fd(tls.get(), fd);
        if (SSL_accept(tls.get()) == 1) {
            m_HandshakeSucceeded = true;
            CPeerConnection connection(tls.get());
            script(connection);
            SSL_shutdown(tls.get());
        }
        // The SSL object is freed before its descriptor is closed.
        tls.reset();
        ::close(fd);
    });
}

bool CTlsTestPeer::Finish()
{
    if (m_Thread.joinable())
        m_Thread.join();
    // The flag is read after join, which orders the read after the thread's write.
    return m_HandshakeSucceeded;
}

uint16_t RefusingPort()
{
    uint16_t port = 0;
    // The port was free and its listener is now closed, so connections to it are refused unless
    // something else binds it.
    int fd = ListenOnLoopback(port);
    ::close(fd);
    return port;
}
