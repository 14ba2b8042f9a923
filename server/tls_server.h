#pragma once
// The server's TLS context: TLS 1.2 at the least, the server certificate and
// key from the data folder, no client certificates. Idle sessions give their
// read and write buffers back (SSL_MODE_RELEASE_BUFFERS), which keeps a
// thousand idle sessions small.

#include <string>

#include "qnp/openssl_ptr.h"

// Null, with the reason in error, when the certificate or key cannot be used.
TlsContextPtr CreateServerTlsContext(const std::string& certFile, const std::string& keyFile, std::string& error);
