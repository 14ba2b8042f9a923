// The cost of setting up a client connection's TLS, with the process's
// shared context against a context built for every connection (as each
// connection once did), in one run with median ratios of the repetitions.
//
//   Setup/Shared        SharedClientTlsContext (which reads the "TlsCaFile"
//                       setting and checks its file) and a TLS object on it
//   Setup/Fresh         CreateClientTlsContext (loading the system's trusted
//                       certificates and the CA file) and a TLS object on it
//   Handshake/Shared    Setup/Shared, then a whole TLS handshake with a
//                       server object through a memory pair (both sides' CPU)
//   Handshake/Fresh     the same on a fresh context
//
// The server certificate comes from the stand-in server's own authority,
// made in a temporary folder; XDG_CONFIG_HOME points at a temporary folder
// too, so the user's settings are left alone.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/ratio_report.h"
#include "platform/net/tls_transport.h"
#include "server/certificate_authority.h"
#include "util/settings.h"

namespace {

TlsContextPtr g_ServerContext;

std::string TempFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

TlsContextPtr ClientContext(bool shared)
{
    return shared ? SharedClientTlsContext() : CreateClientTlsContext(ConfiguredCaFile());
}

void Setup(benchmark::State& state, bool shared)
{
    for (auto _ : state) {
        TlsContextPtr context = ClientContext(shared);
        TlsPtr tls = CreateClientTls(context.get(), INVALID_SOCKET, "localhost");
        benchmark::DoNotOptimize(tls.get());
    }
}

// Runs both sides' handshake steps until both are done; false on a failure.
bool Handshake(SSL* client, SSL* server)
{
    for (int round = 0; round < 100; ++round) {
        int clientResult = SSL_do_handshake(client);
        int serverResult = SSL_do_handshake(server);
        if (clientResult == 1 && serverResult == 1)
            return true;
        for (auto [tls, result] : {std::pair{client, clientResult}, std::pair{server, serverResult}}) {
            int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(tls, result);
            if (error != SSL_ERROR_NONE && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return false;
        }
    }
    return false;
}

void HandshakeWith(benchmark::State& state, bool shared)
{
    for (auto _ : state) {
        TlsContextPtr context = ClientContext(shared);
        TlsPtr client = CreateClientTls(context.get(), INVALID_SOCKET, "localhost");
        TlsPtr server(SSL_new(g_ServerContext.get()));
        BIO* clientEnd = nullptr;
        BIO* serverEnd = nullptr;
        BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0);
        SSL_set_bio(client.get(), clientEnd, clientEnd);
        SSL_set_bio(server.get(), serverEnd, serverEnd);
        SSL_set_accept_state(server.get());
        if (!Handshake(client.get(), server.get())) {
            state.SkipWithError("the handshake failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("XDG_CONFIG_HOME", TempFolder("tessoran-bench-config").c_str(), 1);
    const std::string data = TempFolder("tessoran-bench-tls");
    ServerCertificateFiles files;
    std::string error;
    if (!EnsureServerCertificates(data, "127.0.0.1", files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    WriteSetting("TlsCaFile", files.caFile);
    g_ServerContext.reset(SSL_CTX_new(TLS_server_method()));
    if (SSL_CTX_use_certificate_chain_file(g_ServerContext.get(), files.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(g_ServerContext.get(), files.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        std::fprintf(stderr, "the server certificate cannot be loaded\n");
        return 1;
    }

    CRatioReporter reporter;
    benchmark::RegisterBenchmark("Setup/Shared", Setup, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Setup/Fresh", Setup, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Handshake/Shared", HandshakeWith, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Handshake/Fresh", HandshakeWith, false)->Unit(benchmark::kMicrosecond);
    reporter.AddComparison("set-up, shared vs fresh context", "Setup/Shared", "Setup/Fresh");
    reporter.AddComparison("set-up and handshake, shared vs fresh", "Handshake/Shared", "Handshake/Fresh");
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons();
    benchmark::Shutdown();
    g_ServerContext.reset();
    std::filesystem::remove_all(data);
    return 0;
}
