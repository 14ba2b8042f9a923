#pragma once
// Owning pointers for the OpenSSL objects that our code creates directly: the
// client connection's TLS context and connection, and the keys and
// certificates that a certificate authority makes. Each frees its object with
// OpenSSL's own free function. Plain C++ and OpenSSL only, so the client's
// network layer and the stand-in server share them.

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

// Deleter calling FreeFunction (an OpenSSL *_free) on the object.
template <auto FreeFunction>
struct OpenSslFree {
    template <typename T>
    void operator()(T* object) const
    {
        FreeFunction(object);
    }
};

using TlsContextPtr = std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX_free>>;
using TlsPtr = std::unique_ptr<SSL, OpenSslFree<SSL_free>>;
using PrivateKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>>;
using CertificatePtr = std::unique_ptr<X509, OpenSslFree<X509_free>>;
