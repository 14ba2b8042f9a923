#pragma once
// A bare peer for the loopback tests, for what CClientSocket never does:
// connecting from another loopback address (127.0.0.2, ...) or over IPv6,
// sending bytes that are not TLS, ending TLS without close_notify, and
// reading its packages by polling, so a test can watch several peers at
// once. Packages use the lobby's frame as it is before a crypt change
// (length prefix, no CRC): tests that send packages run the server with the
// crypt change off.
// The socket is non-blocking; every wait has a hang guard.

#include <openssl/ssl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qnp/protocolbase.h"
#include "server/package_io.h"

class CRawPeer {
public:
    // Far beyond anything the loopback needs: a hang, not a speed limit.
    static constexpr int HANG_GUARD_MS = 20000;

    // How the peer's socket receives. Narrow: the least receive buffer and
    // small segments, so that the server's socket, whose send buffer the
    // segment size scales, takes only some tens of KiB of what the peer
    // leaves unread. Small: a receive buffer of 4 KiB with the usual
    // segments, as a client that stops reading on purpose may have: the
    // kernel sizes the server's socket for it as for any client.
    enum class Receive { Usual, Narrow, Small };

    // Connects from sourceAddress (any port) to 127.0.0.1:port, or, from an
    // IPv6 address, to [::1]:port. An IPv6 source need not be an address of
    // an interface (one of a prefix routed to lo as local, say).
    explicit CRawPeer(uint16_t port, const std::string& sourceAddress = "127.0.0.1",
                      Receive receive = Receive::Usual);
    ~CRawPeer();
    CRawPeer(const CRawPeer&) = delete;
    CRawPeer& operator=(const CRawPeer&) = delete;

    bool Connected() const { return m_Fd >= 0; }
    // The port this peer's end of the connection has (0 when unconnected).
    uint16_t LocalPort() const;
    // Plain bytes, outside TLS.
    bool SendBytes(const std::string& bytes);
    // Completes the TLS handshake (the server's certificate is not checked:
    // this peer only plays a client).
    bool StartTls();
    bool SendPackage(const qnp::IProtocol& message);
    // The bytes the socket holds that the server has not acknowledged yet,
    // sent or still to send (0 once the connection was reset).
    size_t Unacknowledged() const;
    // Bytes inside TLS as they are (a frame the package writer refuses).
    bool SendTlsBytes(const std::vector<uint8_t>& bytes);
    // Bytes sent inside TLS so far (what the server counts as received).
    uint64_t TlsBytesSent() const { return m_TlsBytesSent; }
    // Reads what has arrived; true, with message read, once a package with
    // id has come (the first one with that id). Waits at most waitMs for
    // more bytes.
    bool PollPackage(uint16_t id, qnp::IProtocol& message, int waitMs = 0);
    // Waits for a package with id, by default as long as the hang guard.
    bool WaitForPackage(uint16_t id, qnp::IProtocol& message, int waitMs = HANG_GUARD_MS);
    // Reads what has arrived, about maxBytes at most (TLS reads whole
    // records from the socket), and hands each whole package to each with
    // its id and body; the bytes read. Waits at most waitMs for more bytes.
    size_t ReadPackages(size_t maxBytes, const std::function<void(uint16_t id, qnp::bistream& body)>& each,
                        int waitMs = 0);
    // Ends its sending side without a TLS close_notify.
    void EndAbruptly();
    // Waits (with the hang guard) until the server has closed the connection.
    bool WaitForClose();
    // Nothing has told yet that the server closed the connection.
    bool IsOpen();

private:
    bool WaitFor(short events, int waitMs);

    int m_Fd = -1;
    SSL_CTX* m_Context = nullptr;
    SSL* m_Tls = nullptr;
    FrameSettings m_Settings;
    CPackageReader m_Reader{m_Settings};
    // The first package of each id that came, id first.
    std::map<uint16_t, std::string> m_FirstOfId;
    uint64_t m_TlsBytesSent = 0;
};

using PackageHandler = std::function<void(uint16_t id, qnp::bistream& body)>;

// Reads what comes to each peer, handing every package to the peer's
// handler, until done; false when it is not done within a minute (a hang
// guard).
bool ReadUntil(const std::vector<std::pair<CRawPeer*, PackageHandler>>& peers, const std::function<bool()>& done);
// What a peer has received of one requested file (94 and 95).
struct FileProgress {
    uint32_t storedSize = 0;
    size_t received = 0;
    int lastFlag = -1;  // the last chunk's flag: 1 more to come, 0 the last, 4 refused

    // Takes one package of the file requestId (others are left).
    void Take(uint32_t requestId, uint16_t id, qnp::bistream& body);
    bool Ended() const { return lastFlag == 0 || lastFlag == 4; }
    bool Whole() const { return lastFlag == 0 && received == storedSize; }
};

// The answers to file data requests sent with the ids 1, 2, 3, ...: how
// many came, and whether each came for the next id.
struct FileAnswersInOrder {
    uint32_t answered = 0;
    bool inOrder = true;

    // Takes one package (others than an answer's header are left).
    void Take(uint16_t id, qnp::bistream& body);
};

// Reads what comes to peer, handing every package to each, no faster than
// bytesPerSecond on average (as over a slow link: the server's socket takes
// the bytes at that pace), until done or the server closed the connection;
// false when neither came within limitMs (by default a hang guard of a
// minute).
bool ReadAtRate(CRawPeer& peer, double bytesPerSecond, const PackageHandler& each, const std::function<bool()>& done,
                int limitMs = 60000);
// Asks the quit question and reads until its answer has come, handing every
// other package to each: the server sends the answer behind everything it
// sent the peer before, so the peer has read all that was sent until then.
bool AskAndReadTheAnswer(CRawPeer& peer, const PackageHandler& each);

// Completes TLS on a connected peer and sends the version request and an
// account login, as the client does; false when one of them failed.
bool SendAccountLogin(CRawPeer& peer, const std::string& account, const std::string& password,
                      const std::string& machineId);
// Waits (with the hang guard) for the login reply; its result, -1 when none came.
int LoginReplyResult(CRawPeer& peer);
// SendAccountLogin, then LoginReplyResult.
int LogInAccount(CRawPeer& peer, const std::string& account, const std::string& password,
                 const std::string& machineId = {});
// The same with a guest login.
int LogInGuest(CRawPeer& peer);
// The same; the guest's user id, 0 when the login was refused or no reply
// came. The packages read with the reply and after it go to each (when
// given); it reads about readBytes at a time, so little past the reply when
// that is small.
uint32_t LogInGuestAs(CRawPeer& peer, const std::function<void(uint16_t id, qnp::bistream& body)>& each = {},
                      size_t readBytes = 1 << 20);

