#pragma once
// The set-up the benchmarks' bare TLS servers share: the descriptor limit
// (server_process.h), the server's own TLS context, a listener on a free loopback port that
// announces its port the way tessoran-server does, and the epoll set that
// watches it.

#include "server/tls_server.h"
#include "server_process.h"

#include <functional>
#include <string>

// Ignores SIGPIPE (a client gone mid-send is a dropped connection, not the
// end of the process) and makes the server's TLS context from certFile and
// keyFile; null, with the reason printed, when it cannot.
TlsContextPtr StartBareTlsServer(const std::string& certFile, const std::string& keyFile);

// A socket of socketFlags (beside SOCK_STREAM) listening with backlog on a
// free loopback port; the port is written to portsFile as "PORT 0". -1 when
// it cannot listen.
int ListenOnLoopback(int socketFlags, int backlog, const std::string& portsFile);

// A new epoll set with listener in it, watched for reading.
int EpollWatching(int listener);

// Accepts every connection waiting on the non-blocking listener, each
// non-blocking with TCP_NODELAY; hands each to accepted and then adds it to
// epoll, watched for reading.
void AcceptWaiting(int listener, int epoll, const std::function<void(int)>& accepted);
