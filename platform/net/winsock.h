#pragma once
// WinSock-style non-blocking TCP sockets whose events reach an owner window
// as a posted select message, on the Qt event loop.
//
// Events, as WinSock's asynchronous select reports them:
//   FD_CONNECT  once, when a connect completes, with its error word (a
//               connect that fails at once is reported the same way, later)
//   FD_READ     data can be read; again only after the next SocketRecv
//   FD_WRITE    once after the connect, again only after a SocketSend that
//               would block
//   FD_CLOSE    the peer closed (end of stream) or the connection broke
// The message goes to the owner with wParam = the socket and
// lParam = event | error << 16. Idle sockets cost nothing: the notifiers are
// armed only for the events still owed.
//
// SOCKET values are handles of this layer, never reused within a process, so a
// message still queued for a closed socket cannot be taken for a newer one.
//
// Thread affinity: the UI thread (the one running the Qt event loop).

#include <cstdint>

#include "platform/core/win32.h"

using SOCKET = uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;

constexpr WORD WSAGETSELECTEVENT(LPARAM lParam)
{
    return static_cast<WORD>(lParam & 0xFFFF);
}

constexpr WORD WSAGETSELECTERROR(LPARAM lParam)
{
    return static_cast<WORD>((lParam >> 16) & 0xFFFF);
}

constexpr LPARAM WSAMAKESELECTREPLY(long event, int error)
{
    return static_cast<LPARAM>((event & 0xFFFF) | (static_cast<LPARAM>(error & 0xFFFF) << 16));
}

// The error of the last failed call of this layer on this thread.
int WSAGetLastError();
void WSASetLastError(int error);
// The WinSock code for a POSIX errno value.
int WinSockErrorFromErrno(int error);

// A non-blocking IPv4 stream socket, or INVALID_SOCKET.
SOCKET CreateTcpSocket();
// Events to report from now on (0 stops them); a connect that already
// failed is reported once FD_CONNECT is asked for.
int WSAAsyncSelect(SOCKET socket, HWND owner, UINT message, long events);
// Starts a connect to a dotted IPv4 address; the outcome comes as FD_CONNECT.
// Returns SOCKET_ERROR with WSAEWOULDBLOCK while it runs, as WinSock does.
int ConnectSocket(SOCKET socket, const char* dottedAddress, uint16_t port);
// Bytes sent or read, or SOCKET_ERROR (WSAGetLastError tells why). A read of
// 0 bytes is the end of the stream.
int SocketSend(SOCKET socket, const void* bytes, int n);
int SocketRecv(SOCKET socket, void* bytes, int n);
int CloseSocket(SOCKET socket);
