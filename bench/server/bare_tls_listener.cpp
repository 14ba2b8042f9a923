/*
 * Sets up what a bare TLS benchmark server needs, in the order a caller uses it: the TLS context,
 * a loopback listener whose port goes into the ports file, an epoll set watching that listener,
 * and an accept loop that puts each new connection into the set.
 */
#include "bare_tls_listener.h"

#include "util/files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cstdio>

TlsContextPtr StartBareTlsServer(const std::string& certFile, const std::string& keyFile)
{
    signal(SIGPIPE, SIG_IGN);
    std::string error;
    TlsContextPtr context = CreateServerTlsContext(certFile, keyFile, error);
    if (!context)
        std::fprintf(stderr, "%s\n", error.c_str());
    return context;
}

int ListenOnLoopback(int socketFlags, int backlog, const std::string& portsFile)
{
    const int listener = socket(AF_INET, SOCK_STREAM | socketFlags, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding with port 0 lets the kernel pick a free port; getsockname then reads it back into
    // address, which is why the call must come after listen succeeds.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, backlog) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    WriteFileReplacing(portsFile, std::to_string(ntohs(address.sin_port)) + " 0\n");
    return listener;
}

int EpollWatching(int listener)
{
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event watchListener{EPOLLIN, {.fd = listener}};
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &watchListener);
    return epoll;
}

void AcceptWaiting(int listener, int epoll, const std::function<void(int)>& accepted)
{
    // Loops until accept4 fails, which on the non-blocking listener also happens once no
    // connection is waiting; accepted sees each descriptor before epoll watches it.
    for (int connection; (connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
        int on = 1;
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        accepted(connection);
        epoll_event watchAccepted{EPOLLIN, {.fd = connection}};
        epoll_ctl(epoll, EPOLL_CTL_ADD, connection, &watchAccepted);
    }
}
