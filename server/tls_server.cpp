#include "server/tls_server.h"

#include <openssl/err.h>

TlsContextPtr CreateServerTlsContext(const std::string& certFile, const std::string& keyFile, std::string& error)
{
    TlsContextPtr context(SSL_CTX_new(TLS_server_method()));
    if (!context) {
        error = "cannot make a TLS context";
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                        SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION);
    // No session tickets: a ticket is sent after the handshake and costs
    // every new session a record; the clients connect afresh each time.
    SSL_CTX_set_num_tickets(context.get(), 0);
    if (SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        error = "cannot use the certificate " + certFile + ": " + reason;
        return nullptr;
    }
    return context;
}
