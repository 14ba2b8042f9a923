// Load benchmark of the stand-in server.
//
//   server_load_bench [--clients N] [--mode guest|account] [--iterations K] [--hash-threads T]
//
// Starts tessoran-server as its own process on free loopback ports with a
// fresh data folder (for account mode with N accounts hashed with K
// iterations), then connects N CClientSocket clients at once; each completes
// TLS, the version request, the crypt change and the login. Reports the wall
// time until every client is logged in, logins per second, each client's
// time from connect to its login reply (median, 95th percentile, maximum),
// and the server's resident memory before the clients, with all N sessions
// logged in and idle, and its peak.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lobby_handshake.h"
#include "platform/core/win32.h"
#include "platform/net/client_socket.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "server/certificate_authority.h"
#include "util/settings.h"

namespace {

struct BenchSettings {
    int clients = 100;
    bool accounts = false;
    uint32_t iterations = 600000;
    int hashThreads = 2;
};

// One client: a connection, its owner window, and when its login reply came.
class CBenchClient {
public:
    CBenchClient(const LoginSettings& login, const QElapsedTimer& clock) : m_Login(login), m_Clock(clock)
    {
        m_Window = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_SOCKET_SELECT && m_Socket && wParam == m_Socket->GetSocket())
                m_Socket->OnSelectEvent(wParam, lParam);
            else if (message == WM_SOCKET_NOTIFY)
                OnNotify(wParam);
            return 0;
        });
        m_Socket = std::make_unique<CClientSocket>(L"GameSocket", m_Window, new qnp::CCryptV1, 1, 61440, true, true);
    }
    ~CBenchClient()
    {
        m_Socket.reset();
        DestroyWindow(m_Window);
    }

    void Connect(uint16_t port)
    {
        m_StartMs = m_Clock.elapsed();
        m_Socket->Connect("127.0.0.1", port);
    }
    bool Done() const { return m_LoginMs >= 0 || m_Failed; }
    bool LoggedIn() const { return m_LoginMs >= 0 && m_Result == 0; }
    int64_t LatencyMs() const { return m_LoginMs - m_StartMs; }

private:
    void OnNotify(WPARAM code)
    {
        if (code == SOCKNOTIFY_READY) {
            SendVersionRequest(*m_Socket, m_Login);
        } else if (code == SOCKNOTIFY_CLOSED) {
            m_Failed = true;
        } else if (code == SOCKNOTIFY_PACKET) {
            const auto* data = reinterpret_cast<const uint8_t*>(m_Socket->GetParam(0));
            size_t length = static_cast<size_t>(m_Socket->GetParam(1));
            uint16_t id = static_cast<uint16_t>(data[0] | data[1] << 8);
            qnp::bistream body(data + 2, length - 2);
            if (m_Socket->HandleCryptProtocol(id, body))
                return;
            if (id == qnp::PID_RESPLOBBYLOGIN && m_LoginMs < 0) {
                qnp::bistream reply(data + 2, length - 2);
                auto message = std::make_unique<qnp::CRespLobbyLogin>();
                message->read(reply);
                m_Result = message->result;
                m_LoginMs = m_Clock.elapsed();
            }
            AnswerLobbyHandshake(*m_Socket, id, body, m_Login);
        }
    }

    LoginSettings m_Login;
    const QElapsedTimer& m_Clock;
    HWND m_Window;
    std::unique_ptr<CClientSocket> m_Socket;
    int64_t m_StartMs = 0;
    int64_t m_LoginMs = -1;
    int m_Result = -1;
    bool m_Failed = false;
};

std::string TempFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

// VmRSS and VmHWM of a process in KiB.
std::pair<long, long> Memory(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long rss = 0, peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            peak = std::atol(line.c_str() + 6);
    }
    return {rss, peak};
}

// User plus system CPU seconds a process has used.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

BenchSettings ParseArguments(int argc, char** argv)
{
    BenchSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--clients")
            settings.clients = std::max(1, std::atoi(value.c_str()));
        else if (name == "--mode")
            settings.accounts = value == "account";
        else if (name == "--iterations")
            settings.iterations = static_cast<uint32_t>(std::max(1, std::atoi(value.c_str())));
        else if (name == "--hash-threads")
            settings.hashThreads = std::max(1, std::atoi(value.c_str()));
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    BenchSettings settings = ParseArguments(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    setenv("XDG_CONFIG_HOME", TempFolder("tessoran-bench-config").c_str(), 1);
    QCoreApplication application(argc, argv);

    const std::string data = TempFolder("tessoran-bench-server");
    ServerCertificateFiles files;
    std::string error;
    if (!EnsureServerCertificates(data, "127.0.0.1", files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    WriteSetting("TlsCaFile", files.caFile);
    if (settings.accounts) {
        CAccountStore store;
        store.Open(data + "/accounts.sqlite", error);
        for (int i = 0; i < settings.clients; ++i)
            store.AddAccount("bench" + std::to_string(i), "password" + std::to_string(i), settings.iterations);
    }

    const std::string portsFile = data + "/ports";
    pid_t server = fork();
    if (server == 0) {
        std::string binary = std::string(TESSORAN_BIN_DIR) + "/tessoran-server";
        std::string threads = std::to_string(settings.hashThreads);
        std::string iterations = std::to_string(settings.iterations);
        freopen("/dev/null", "w", stdout);
        // Every client comes from one address at once: the limits on
        // sessions not logged in and on queued password checks are lifted,
        // and the accounts' iterations are the server's, so none is renewed.
        execl(binary.c_str(), binary.c_str(), "--data", data.c_str(), "--port", "0", "--update-port", "0",
              "--ports-file", portsFile.c_str(), "--hash-threads", threads.c_str(), "--hash-iterations",
              iterations.c_str(), "--max-sessions", "100000", "--max-unlogged-sessions", "100000",
              "--max-unlogged-per-address", "100000", "--max-hash-jobs", "100000", "--max-hash-jobs-per-address",
              "100000", "--login-timeout", "3600", "--idle-timeout", "3600", static_cast<char*>(nullptr));
        _exit(127);
    }
    unsigned lobbyPort = 0, updatePort = 0;
    for (int i = 0; i < 2000 && lobbyPort == 0; ++i) {
        std::ifstream ports(portsFile);
        ports >> lobbyPort >> updatePort;
        if (lobbyPort == 0)
            Sleep(5);
    }
    if (lobbyPort == 0) {
        std::fprintf(stderr, "the server did not start\n");
        kill(server, SIGTERM);
        return 1;
    }
    auto [baseRss, basePeak] = Memory(server);
    const double baseCpu = CpuSeconds(server);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<CBenchClient>> clients;
    for (int i = 0; i < settings.clients; ++i) {
        LoginSettings login;
        login.guest = !settings.accounts;
        login.account = "bench" + std::to_string(i);
        login.password = "password" + std::to_string(i);
        clients.push_back(std::make_unique<CBenchClient>(login, clock));
    }
    const qint64 start = clock.elapsed();
    for (auto& client : clients)
        client->Connect(static_cast<uint16_t>(lobbyPort));
    auto allDone = [&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->Done(); });
    };
    while (!allDone() && clock.elapsed() - start < 600000)
        ProcessMessages();
    const double seconds = static_cast<double>(clock.elapsed() - start) / 1000.0;
    const double serverCpu = CpuSeconds(server) - baseCpu;

    // Let the last presence messages settle, then measure the idle server.
    for (int i = 0; i < 200; ++i) {
        ProcessMessages();
        Sleep(1);
    }
    auto [idleRss, peakRss] = Memory(server);

    std::vector<int64_t> latencies;
    int loggedIn = 0;
    for (const auto& client : clients) {
        if (client->LoggedIn()) {
            ++loggedIn;
            latencies.push_back(client->LatencyMs());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * latencies.size()))];
    };
    std::printf("mode=%s clients=%d logged_in=%d iterations=%u hash_threads=%d\n",
                settings.accounts ? "account" : "guest", settings.clients, loggedIn,
                settings.accounts ? settings.iterations : 0, settings.hashThreads);
    std::printf("wall=%.3f s logins_per_s=%.1f latency_ms median=%lld p95=%lld max=%lld\n", seconds,
                seconds > 0 ? loggedIn / seconds : 0.0, static_cast<long long>(percentile(0.5)),
                static_cast<long long>(percentile(0.95)), static_cast<long long>(latencies.empty() ? 0 : latencies.back()));
    std::printf("server_cpu=%.3f s (%.3f ms per login)\n", serverCpu, loggedIn ? serverCpu * 1000.0 / loggedIn : 0.0);
    std::printf("server_rss_kib before=%ld idle_with_sessions=%ld peak=%ld per_session_kib=%.1f\n", baseRss, idleRss,
                peakRss, loggedIn ? static_cast<double>(idleRss - baseRss) / loggedIn : 0.0);

    clients.clear();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(data);
    return loggedIn == settings.clients ? 0 : 1;
}
