// The socket table and the select notifier behind winsock.h.

#include "platform/net/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <map>
#include <memory>

namespace {

// One open socket. The notifiers are armed only for events still owed.
struct SocketRecord {
    // The POSIX descriptor; the SOCKET handle is a separate counter value, never the fd.
    int fd = -1;
    HWND owner = nullptr;
    UINT message = 0;
    // The mask Report checks before posting. It is set only by WSAAsyncSelect, and with 0 Rearm
    // turns both notifiers off.
    long events = 0;
    // Connected is set only by a connect that succeeded, and SocketSend and SocketRecv require it.
    bool connecting = false;
    bool connected = false;
    int pendingConnectError = 0;  // a connect that failed at once, not yet reported
    bool writeOwed = true;        // FD_WRITE is reported once after the connect
    // Cleared when readability is handled, and set again by SocketRecv, WSAAsyncSelect or a
    // would-block peek, so FD_READ waits for the owner to read.
    bool readOwed = true;
    // Once set, the read notifier stays off, so FD_CLOSE is posted at most once.
    bool closeReported = false;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
};

// A function-local static, so the table exists on first use; it is keyed by this layer's handle.
std::map<SOCKET, std::unique_ptr<SocketRecord>>& Sockets()
{
    static std::map<SOCKET, std::unique_ptr<SocketRecord>> sockets;
    return sockets;
}

// Starts at 1 and only grows, so handles are not reused and 0 is never handed out.
SOCKET g_NextSocket = 1;

SocketRecord* Find(SOCKET socket)
{
    auto found = Sockets().find(socket);
    return found == Sockets().end() ? nullptr : found->second.get();
}

// The record of a connected socket, or null with the last error set.
SocketRecord* FindConnected(SOCKET socket)
{
    SocketRecord* record = Find(socket);
    if (!record || !record->connected) {
        WSASetLastError(record ? WSAENOTCONN : WSAENOTSOCK);
        return nullptr;
    }
    return record;
}

// Events the owner did not select are dropped, not queued; the only exception is the connect error
// kept by ConnectSocket.
void Report(SOCKET socket, const SocketRecord& record, long event, int error)
{
    if (record.events & event)
        PostMessage(record.owner, record.message, socket, WSAMAKESELECTREPLY(event, error));
}

// Notifier state is derived from the record alone, so every state change must be followed by a
// Rearm, or an owed event stays unreported.
void Rearm(SocketRecord& record)
{
    if (record.writeNotifier) {
        // A non-blocking connect completes as writability, so the write notifier serves FD_CONNECT
        // as well as FD_WRITE.
        bool wantConnect = record.connecting && (record.events & FD_CONNECT);
        bool wantWrite = record.connected && (record.events & FD_WRITE) && record.writeOwed;
        record.writeNotifier->setEnabled(wantConnect || wantWrite);
    }
    if (record.readNotifier) {
        // End of stream shows as readability, so FD_CLOSE also needs the read notifier.
        bool wantRead = record.connected && (record.events & (FD_READ | FD_CLOSE)) && record.readOwed &&
                        !record.closeReported;
        record.readNotifier->setEnabled(wantRead);
    }
}

void OnWritable(SOCKET socket)
{
    SocketRecord* record = Find(socket);
    if (!record)
        return;
    if (record->connecting) {
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR gives the connect's outcome; e.g. ECONNREFUSED becomes WSAECONNREFUSED in the
        // error word.
        getsockopt(record->fd, SOL_SOCKET, SO_ERROR, &error, &size);
        record->connecting = false;
        // writeOwed is still true from its initialiser, so Rearm arms writing and an FD_WRITE
        // follows a successful FD_CONNECT.
        record->connected = error == 0;
        Report(socket, *record, FD_CONNECT, WinSockErrorFromErrno(error));
    } else if (record->connected && record->writeOwed) {
        record->writeOwed = false;
        Report(socket, *record, FD_WRITE, 0);
    }
    Rearm(*record);
}

void OnReadable(SOCKET socket)
{
    SocketRecord* record = Find(socket);
    if (!record)
        return;
    // Cleared first so that Rearm turns the notifier off until a read re-owes it.
    record->readOwed = false;
    char probe;
    // A one-byte peek tells data apart from end of stream without taking anything SocketRecv will
    // read.
    ssize_t peeked = recv(record->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) {
        // Unread data hides the end of the stream; without FD_READ asked for,
        // nothing more is reported until the next WSAAsyncSelect or SocketRecv.
        Report(socket, *record, FD_READ, 0);
    } else if (peeked == 0) {
        record->closeReported = true;
        Report(socket, *record, FD_CLOSE, 0);
    } else if (errno == EAGAIN || errno == EINTR) {
        // Nothing happened yet; the event stays owed and the notifier stays armed.
        record->readOwed = true;
    } else {
        record->closeReported = true;
        Report(socket, *record, FD_CLOSE, WinSockErrorFromErrno(errno));
    }
    Rearm(*record);
}

}  // namespace

SOCKET CreateTcpSocket()
{
    // Non-blocking, so connect, send and recv never stall the event loop; CLOEXEC keeps the fd
    // from child processes.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WSASetLastError(WinSockErrorFromErrno(errno));
        return INVALID_SOCKET;
    }
    SOCKET socket = g_NextSocket++;
    auto record = std::make_unique<SocketRecord>();
    record->fd = fd;
    record->readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    record->writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // No notifier fires until a Rearm finds events wanted.
    record->readNotifier->setEnabled(false);
    record->writeNotifier->setEnabled(false);
    // The lambdas capture the handle and look the record up each time; an unknown handle is
    // ignored.
    QObject::connect(record->readNotifier.get(), &QSocketNotifier::activated, [socket] { OnReadable(socket); });
    QObject::connect(record->writeNotifier.get(), &QSocketNotifier::activated, [socket] { OnWritable(socket); });
    Sockets()[socket] = std::move(record);
    return socket;
}

int WSAAsyncSelect(SOCKET socket, HWND owner, UINT message, long events)
{
    SocketRecord* record = Find(socket);
    if (!record) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    record->owner = owner;
    record->message = message;
    record->events = events;
    record->readOwed = true;  // data already waiting is reported to the new selection
    // A connect that failed while FD_CONNECT was unselected is reported now, once.
    if (record->pendingConnectError && (events & FD_CONNECT)) {
        Report(socket, *record, FD_CONNECT, record->pendingConnectError);
        record->pendingConnectError = 0;
    }
    Rearm(*record);
    return 0;
}

int ConnectSocket(SOCKET socket, const char* dottedAddress, uint16_t port)
{
    SocketRecord* record = Find(socket);
    if (!record) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    int error = 0;
    // A null address parses as the empty string and fails with WSAEADDRNOTAVAIL, as does a host
    // name.
    if (inet_pton(AF_INET, dottedAddress ? dottedAddress : "", &address.sin_addr) != 1)
        error = WSAEADDRNOTAVAIL;
    else if (::connect(record->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = WinSockErrorFromErrno(errno);

    if (error == 0) {
        record->connected = true;  // loopback may connect at once; still reported as FD_CONNECT
        Report(socket, *record, FD_CONNECT, 0);
    } else if (error == WSAEWOULDBLOCK) {
        // EINPROGRESS maps to WSAEWOULDBLOCK; the outcome arrives through OnWritable.
        record->connecting = true;
    } else if (record->events & FD_CONNECT) {
        Report(socket, *record, FD_CONNECT, error);
    } else {
        record->pendingConnectError = error;
    }
    Rearm(*record);
    // Even an immediate failure returns WSAEWOULDBLOCK here; its real code comes later as
    // FD_CONNECT.
    WSASetLastError(error == 0 ? 0 : WSAEWOULDBLOCK);
    return error == 0 ? 0 : SOCKET_ERROR;
}

int SocketSend(SOCKET socket, const void* bytes, int n)
{
    SocketRecord* record = FindConnected(socket);
    if (!record)
        return SOCKET_ERROR;
    // With MSG_NOSIGNAL, a closed peer gives EPIPE, which maps to WSAECONNRESET, rather than a
    // SIGPIPE.
    ssize_t sent = ::send(record->fd, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
    if (sent >= 0)
        return static_cast<int>(sent);
    int error = WinSockErrorFromErrno(errno);
    // Only a send that would block owes a new FD_WRITE.
    if (error == WSAEWOULDBLOCK) {
        record->writeOwed = true;
        Rearm(*record);
    }
    WSASetLastError(error);
    return SOCKET_ERROR;
}

int SocketRecv(SOCKET socket, void* bytes, int n)
{
    SocketRecord* record = FindConnected(socket);
    if (!record)
        return SOCKET_ERROR;
    ssize_t received = ::recv(record->fd, bytes, static_cast<size_t>(n), 0);
    // Any recv, even a failed one, re-owes FD_READ, so later data or end of stream is reported.
    record->readOwed = true;
    Rearm(*record);
    if (received >= 0)
        return static_cast<int>(received);
    WSASetLastError(WinSockErrorFromErrno(errno));
    return SOCKET_ERROR;
}

int CloseSocket(SOCKET socket)
{
    auto found = Sockets().find(socket);
    if (found == Sockets().end()) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    // The record is erased first so no lookup finds it. The notifiers are destroyed before the
    // close so that none watches a closed fd.
    std::unique_ptr<SocketRecord> record = std::move(found->second);
    Sockets().erase(found);
    record->readNotifier.reset();
    record->writeNotifier.reset();
    ::close(record->fd);
    return 0;
}
