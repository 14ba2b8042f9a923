#pragma once
// The server's TLS context: TLS 1.2 at the least, the server certificate and
// key from the data folder, no client certificates. Idle sessions give their
// read and write buffers back (SSL_MODE_RELEASE_BUFFERS), which keeps a
// thousand idle sessions small.
//
// OpenSSL keeps one error queue per thread, and SSL_get_error reads it: an
// error that one session leaves there makes the next session's harmless
// "want read" look fatal. Every SSL_accept, SSL_read, SSL_write and
// SSL_shutdown on the loop's thread is therefore preceded by
// ERR_clear_error, and a failure is read out (and the queue emptied) with
// TlsFailureText.

#include <string>

#include "qnp/openssl_ptr.h"

// Null, with the reason in error, when the certificate or key cannot be used.
TlsContextPtr CreateServerTlsContext(const std::string& certFile, const std::string& keyFile, std::string& error);

// Why a TLS call failed, for the log: sslError is SSL_get_error's answer and
// savedErrno the errno right after the call. Empties the thread's error queue.
std::string TlsFailureText(int sslError, int savedErrno);
