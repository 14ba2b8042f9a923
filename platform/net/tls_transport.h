#pragma once
// TLS for a client connection, in the one safe form: TLS 1.2 at the least,
// the server's certificate chain verified against the system's trusted
// certificates plus an optional CA file (the setting "TlsCaFile"), the host
// name (or the address) the caller gave checked against the certificate and
// sent as the server name. No fallback: a failed check fails the handshake.
//
// The TLS records travel through the sockets of winsock.h, so a read or write
// that would block re-arms that layer's FD_READ or FD_WRITE like any other.

#include <openssl/ssl.h>

#include <string>

#include "platform/net/winsock.h"
#include "qnp/openssl_ptr.h"

// A client context; caFile, when not empty, is trusted besides the system's
// certificates. Writes may be partial and may be retried from a moved buffer.
// Null when OpenSSL cannot make one. Loading the system's certificates makes
// this cost milliseconds: connections use SharedClientTlsContext instead.
TlsContextPtr CreateClientTlsContext(const std::string& caFile);
// The one client context of the process, shared by every connection. It is
// built on first use with the CA file that "TlsCaFile" names, and built again
// when the setting names another file or that file is replaced (its time or
// size changed); otherwise a connection costs no certificate loading. A
// connection started on an older context keeps it (its TLS object holds a
// reference). Returns a new reference, null when OpenSSL cannot make a
// context. Any thread may call it.
TlsContextPtr SharedClientTlsContext();
// The CA file named by the setting "TlsCaFile", empty when none is set.
std::string ConfiguredCaFile();

// A fresh client TLS object bound to socket, checking the certificate against
// peerName (a host name, also sent as the server name, or a dotted address).
TlsPtr CreateClientTls(SSL_CTX* context, SOCKET socket, const std::string& peerName);

// The WinSock code for the outcome of an SSL call that returned result <= 0:
// WSAEWOULDBLOCK while TLS waits for the socket, the socket's own error for a
// failed socket call, WSAENOTCONN when the peer ended TLS in order, and
// WSAECONNABORTED for a protocol or certificate failure.
int TlsLastError(SSL* tls, int result);
