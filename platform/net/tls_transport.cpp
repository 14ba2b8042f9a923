#include "platform/net/tls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <mutex>

#include "qnp/log.h"
#include "util/ipv4.h"
#include "util/settings.h"

namespace {

// A BIO whose reads and writes go through SocketRecv and SocketSend.
SOCKET SocketOf(BIO* bio)
{
    return static_cast<SOCKET>(reinterpret_cast<uintptr_t>(BIO_get_data(bio)));
}

int WriteToSocket(BIO* bio, const char* bytes, int n)
{
    BIO_clear_retry_flags(bio);
    int sent = SocketSend(SocketOf(bio), bytes, n);
    if (sent < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
        BIO_set_retry_write(bio);
    return sent;
}

int ReadFromSocket(BIO* bio, char* bytes, int n)
{
    BIO_clear_retry_flags(bio);
    int received = SocketRecv(SocketOf(bio), bytes, n);
    if (received < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
        BIO_set_retry_read(bio);
    return received;
}

long ControlSocket(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int CreateSocketBio(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* SocketBioMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "winsock-style socket");
        BIO_meth_set_write(m, WriteToSocket);
        BIO_meth_set_read(m, ReadFromSocket);
        BIO_meth_set_ctrl(m, ControlSocket);
        BIO_meth_set_create(m, CreateSocketBio);
        return m;
    }();
    return method;
}

}  // namespace

TlsContextPtr CreateClientTlsContext(const std::string& caFile)
{
    TlsContextPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        return nullptr;
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // Writes go out of a buffer that grows and moves between retries.
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // The system's trusted certificates from OpenSSL's default places: its
    // bundle file and its hashed folder, or what SSL_CERT_FILE and
    // SSL_CERT_DIR name instead. A system may have only one of the two.
    SSL_CTX_set_default_verify_paths(context.get());
    // A CA file that cannot be read adds no trust: peers it would vouch for fail their check.
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1)
        Log(3, "%s: CA file %s cannot be read", "CreateClientTlsContext", caFile.c_str());
    ERR_clear_error();
    return context;
}

std::string ConfiguredCaFile()
{
    return ReadSetting("TlsCaFile").value_or(std::string());
}

namespace {

// What a context was built from: the CA file's name, and its time and size
// so that a file replaced under the same name is noticed.
struct CaFileIdentity {
    std::string path;
    bool exists = false;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    int64_t size = 0;

    static CaFileIdentity Of(const std::string& path)
    {
        CaFileIdentity identity;
        identity.path = path;
        struct stat status {};
        if (!path.empty() && stat(path.c_str(), &status) == 0) {
            identity.exists = true;
            identity.seconds = status.st_mtim.tv_sec;
            identity.nanoseconds = status.st_mtim.tv_nsec;
            identity.size = status.st_size;
        }
        return identity;
    }
    bool operator==(const CaFileIdentity&) const = default;
};

}  // namespace

TlsContextPtr SharedClientTlsContext()
{
    struct SharedContext {
        std::mutex mutex;
        TlsContextPtr context;
        CaFileIdentity builtFrom;
    };
    // Never destroyed: static destructors may run after OpenSSL's own
    // clean-up at exit, and freeing a context then is not safe.
    static SharedContext& shared = *new SharedContext;

    CaFileIdentity wanted = CaFileIdentity::Of(ConfiguredCaFile());
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.context || !(wanted == shared.builtFrom)) {
        TlsContextPtr built = CreateClientTlsContext(wanted.path);
        if (!built)
            return nullptr;
        shared.context = std::move(built);
        shared.builtFrom = std::move(wanted);
    }
    SSL_CTX_up_ref(shared.context.get());
    return TlsContextPtr(shared.context.get());
}

TlsPtr CreateClientTls(SSL_CTX* context, SOCKET socket, const std::string& peerName)
{
    if (!context)
        return nullptr;
    TlsPtr tls(SSL_new(context));
    if (!tls)
        return nullptr;
    BIO* bio = BIO_new(SocketBioMethod());
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<uintptr_t>(socket)));
    SSL_set_bio(tls.get(), bio, bio);
    // An address is checked as an address; a name is checked and sent as the server name.
    if (IsIPv4(peerName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls.get()), FormatIPv4(ParseIPv4(peerName)).c_str());
    } else {
        SSL_set_tlsext_host_name(tls.get(), peerName.c_str());
        SSL_set1_host(tls.get(), peerName.c_str());
    }
    SSL_set_connect_state(tls.get());
    return tls;
}

int TlsLastError(SSL* tls, int result)
{
    if (!tls)
        return WSAENOTCONN;
    switch (SSL_get_error(tls, result)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return WSAEWOULDBLOCK;
    case SSL_ERROR_ZERO_RETURN:
        return WSAENOTCONN;
    case SSL_ERROR_SYSCALL: {
        ERR_clear_error();
        int error = WSAGetLastError();
        return error && error != WSAEWOULDBLOCK ? error : WSAECONNRESET;
    }
    default:
        ERR_clear_error();
        return WSAECONNABORTED;
    }
}
