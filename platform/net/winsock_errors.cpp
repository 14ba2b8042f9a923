// The thread's last socket error and the WinSock codes for POSIX errors.

#include <cerrno>

#include "platform/net/winsock.h"

namespace {

// thread_local, so each thread sees only the errors of its own calls.
thread_local int t_LastError = 0;

}  // namespace

int WSAGetLastError()
{
    return t_LastError;
}

void WSASetLastError(int error)
{
    t_LastError = error;
}

// EAGAIN and EINPROGRESS both mean the caller must wait, so both give WSAEWOULDBLOCK. EPIPE joins
// ECONNRESET, and any unlisted errno becomes WSAECONNABORTED. A value of 0 stays 0, so a
// successful SO_ERROR reports no error.
int WinSockErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEINPROGRESS;
    case ENOTSOCK: return WSAENOTSOCK;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAECONNABORTED;
    }
}
