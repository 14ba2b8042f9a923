#include "server/tls_server.h"

#include <openssl/err.h>

#include <cstring>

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
    // Read what the socket holds in one call, instead of each record's
    // header and body in two.
    SSL_CTX_set_read_ahead(context.get(), 1);
    // No session tickets: a ticket is sent after the handshake and costs
    // every new session a record; the clients connect afresh each time.
    SSL_CTX_set_num_tickets(context.get(), 0);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        ERR_clear_error();
        error = "cannot use the certificate " + certFile + ": " + reason;
        return nullptr;
    }
    return context;
}

std::string TlsFailureText(int sslError, int savedErrno)
{
    std::string text;
    switch (sslError) {
    case SSL_ERROR_ZERO_RETURN:
        text = "closed by the peer";
        break;
    case SSL_ERROR_SYSCALL:
        text = savedErrno ? std::string("socket error: ") + std::strerror(savedErrno) : "end of stream";
        break;
    case SSL_ERROR_SSL:
        text = "TLS error";
        break;
    default:
        text = "TLS call failed with " + std::to_string(sslError);
        break;
    }
    // The queue holds the reasons, oldest first.
    while (unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += std::string(": ") + reason;
    }
    return text;
}
