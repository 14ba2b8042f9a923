// Load benchmark of the stand-in server at scale, against bare TLS in the
// same run.
//
//   server_load_bench [--online N] [--newcomers K] [--repetitions R]
//                     [--mode guest|account] [--iterations I] [--hash-threads T]
//                     [--server PATH]
//
// Two server processes run side by side on free loopback ports, each with N
// idle clients connected first (default 1000):
//   bare    this program as a bare TLS server (--bare-tls-server): the
//           server's own TLS context and certificate, an epoll loop that
//           accepts, completes the handshake and then only reads; its N
//           clients are TLS connections and nothing more;
//   server  tessoran-server; its N clients are logged-in guests (or accounts
//           hashed with I iterations), so every login is pushed to them.
// Then, R times and alternating, K newcomers connect at once to each: to the
// bare server until the TLS handshake is done, to tessoran-server until the
// login is done (the login reply and the whole online list received) and
// every online client has been told of every newcomer. Each repetition gives
// the ratio of logins/s to handshakes/s and of the server's CPU time per
// login to the bare server's per handshake; the summary prints the medians.
// Idle memory: the resident-set growth of each process from before its N
// clients to after them, per connection, and their ratio.
//
// The clients all run in this process on one thread, so when the machine is
// busy the wall-clock figures partly measure the clients; the CPU figures
// are the servers' own. This process's CPU time is printed beside them.
//
// --server runs another tessoran-server binary (an earlier build, to compare).
//
// Goals (at 1000 online): logins/s >= 0.8x handshakes/s, server CPU per
// login <= 1.5x a bare handshake, idle memory per session <= 1.3x a bare TLS
// connection.

#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lobby_handshake.h"
#include "platform/core/win32.h"
#include "platform/net/client_socket.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "server/certificate_authority.h"
#include "server/tls_server.h"
#include "util/files.h"
#include "util/settings.h"

namespace {

constexpr int64_t PHASE_LIMIT_MS = 600000;

struct BenchSettings {
    int online = 1000;
    int newcomers = 100;
    int repetitions = 5;
    bool accounts = false;
    uint32_t iterations = 600000;
    int hashThreads = 2;
    std::string serverBinary = std::string(TESSORAN_BIN_DIR) + "/tessoran-server";
};

// Arrivals (13043) seen by the online clients together: each counts the
// newcomers it was told of.
int64_t g_ArrivalsSeen = 0;

// One client: a connection, its owner window, and when it got where it was going.
class CBenchClient {
public:
    // handshakeOnly: done once TLS is up (a client of the bare server).
    CBenchClient(const LoginSettings& login, bool handshakeOnly, const QElapsedTimer& clock)
        : m_Login(login), m_HandshakeOnly(handshakeOnly), m_Clock(clock)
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
    void CountArrivals() { m_CountArrivals = true; }
    bool Done() const { return m_DoneMs >= 0 || m_Failed; }
    bool Succeeded() const { return m_DoneMs >= 0 && !m_Failed; }
    int64_t LatencyMs() const { return m_DoneMs - m_StartMs; }

private:
    void OnNotify(WPARAM code)
    {
        if (code == SOCKNOTIFY_READY) {
            if (m_HandshakeOnly)
                m_DoneMs = m_Clock.elapsed();
            else
                SendVersionRequest(*m_Socket, m_Login);
        } else if (code == SOCKNOTIFY_CLOSED) {
            m_Failed = true;
        } else if (code == SOCKNOTIFY_PACKET) {
            const auto* data = reinterpret_cast<const uint8_t*>(m_Socket->GetParam(0));
            size_t length = static_cast<size_t>(m_Socket->GetParam(1));
            if (length < 2)
                return;
            uint16_t id = static_cast<uint16_t>(data[0] | data[1] << 8);
            qnp::bistream body(data + 2, length - 2);
            if (m_Socket->HandleCryptProtocol(id, body))
                return;
            if (id == qnp::PID_GAME_USERENTER) {
                g_ArrivalsSeen += m_CountArrivals;
            } else if (id == qnp::PID_RESPLOBBYLOGIN && !m_Replied) {
                qnp::bistream reply(data + 2, length - 2);
                auto message = std::make_unique<qnp::CRespLobbyLogin>();
                message->read(reply);
                m_Replied = true;
                m_Failed = message->result != 0;
            } else if (id == qnp::PID_GAME_USERONLINE && m_DoneMs < 0) {
                // The last part of the online list ends the login.
                qnp::bistream list(data + 2, length - 2);
                auto message = std::make_unique<qnp::CGameUserOnline>();
                message->read(list);
                if (message->option & qnp::CGameUserOnline::OPTION_REFRESH)
                    m_DoneMs = m_Clock.elapsed();
            }
            AnswerLobbyHandshake(*m_Socket, id, body, m_Login);
        }
    }

    LoginSettings m_Login;
    bool m_HandshakeOnly;
    const QElapsedTimer& m_Clock;
    HWND m_Window;
    std::unique_ptr<CClientSocket> m_Socket;
    int64_t m_StartMs = 0;
    int64_t m_DoneMs = -1;
    bool m_Replied = false;
    bool m_Failed = false;
    bool m_CountArrivals = false;
};

using Clients = std::vector<std::unique_ptr<CBenchClient>>;

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// VmRSS of a process in KiB.
long ResidentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// CPU seconds a process's threads have run, summed from the scheduler's
// nanosecond counts (the tick counts of /proc/<pid>/stat are too coarse for
// a batch of handshakes).
double CpuSeconds(pid_t pid)
{
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (schedstat >> nanoseconds)
            seconds += static_cast<double>(nanoseconds) / 1e9;
    }
    return seconds;
}

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The bare TLS server: accepts, completes each handshake with the server's
// own context and reads whatever comes, until killed. Writes its port to portsFile.
int RunBareTlsServer(const std::string& certFile, const std::string& keyFile, const std::string& portsFile)
{
    RaiseDescriptorLimit();
    signal(SIGPIPE, SIG_IGN);
    std::string error;
    TlsContextPtr context = CreateServerTlsContext(certFile, keyFile, error);
    if (!context) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event watchListener{EPOLLIN, {.fd = listener}};
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &watchListener);
    WriteFileReplacing(portsFile, std::to_string(ntohs(address.sin_port)) + " 0\n");

    struct Connection {
        SSL* tls;
        bool ready;
    };
    std::unordered_map<int, Connection> connections;
    auto drop = [&](int fd) {
        SSL_free(connections[fd].tls);
        connections.erase(fd);
        close(fd);
    };
    std::vector<epoll_event> events(1024);
    uint8_t scratch[16384];
    for (;;) {
        int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == listener) {
                for (int accepted; (accepted = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                    int on = 1;
                    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    SSL* tls = SSL_new(context.get());
                    SSL_set_fd(tls, accepted);
                    SSL_set_accept_state(tls);
                    connections[accepted] = {tls, false};
                    epoll_event watch{EPOLLIN, {.fd = accepted}};
                    epoll_ctl(epoll, EPOLL_CTL_ADD, accepted, &watch);
                }
                continue;
            }
            Connection& connection = connections[fd];
            ERR_clear_error();
            if (!connection.ready) {
                int result = SSL_accept(connection.tls);
                if (result == 1) {
                    connection.ready = true;
                } else {
                    int error = SSL_get_error(connection.tls, result);
                    epoll_event watch{error == SSL_ERROR_WANT_WRITE ? EPOLLIN | EPOLLOUT : EPOLLIN, {.fd = fd}};
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                        epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &watch);
                    else
                        drop(fd);
                    continue;
                }
            }
            for (;;) {
                ERR_clear_error();
                int result = SSL_read(connection.tls, scratch, sizeof scratch);
                if (result > 0)
                    continue;
                int error = SSL_get_error(connection.tls, result);
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                    drop(fd);
                break;
            }
        }
    }
}

// Connects every client of batch to port and pumps until all are done and
// until() holds; the wall seconds until all were done, or -1 on a failure.
template <typename Until>
double RunBatch(Clients& batch, uint16_t port, const QElapsedTimer& clock, Until until)
{
    const int64_t start = clock.elapsed();
    for (auto& client : batch)
        client->Connect(port);
    auto allDone = [&] {
        return std::all_of(batch.begin(), batch.end(), [](const auto& client) { return client->Done(); });
    };
    while (!allDone() && clock.elapsed() - start < PHASE_LIMIT_MS)
        ProcessMessages();
    const double seconds = static_cast<double>(clock.elapsed() - start) / 1000.0;
    while (!until() && clock.elapsed() - start < PHASE_LIMIT_MS)
        ProcessMessages();
    bool succeeded =
        std::all_of(batch.begin(), batch.end(), [](const auto& client) { return client->Succeeded(); }) && until();
    return succeeded ? seconds : -1;
}

Clients MakeClients(int count, bool handshakeOnly, bool accounts, int firstIndex, const QElapsedTimer& clock)
{
    Clients clients;
    for (int i = 0; i < count; ++i) {
        LoginSettings login;
        login.guest = !accounts;
        login.account = "bench" + std::to_string(firstIndex + i);
        login.password = "password" + std::to_string(firstIndex + i);
        clients.push_back(std::make_unique<CBenchClient>(login, handshakeOnly, clock));
    }
    return clients;
}

// Pumps the loop for a while so that what is in flight settles.
void Settle(int milliseconds)
{
    for (int i = 0; i < milliseconds; ++i) {
        ProcessMessages();
        Sleep(1);
    }
}

BenchSettings ParseArguments(int argc, char** argv)
{
    BenchSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        int number = std::atoi(value.c_str());
        if (name == "--online")
            settings.online = std::max(0, number);
        else if (name == "--newcomers" || name == "--clients")
            settings.newcomers = std::max(1, number);
        else if (name == "--repetitions")
            settings.repetitions = std::max(1, number);
        else if (name == "--mode")
            settings.accounts = value == "account";
        else if (name == "--iterations")
            settings.iterations = static_cast<uint32_t>(std::max(1, number));
        else if (name == "--hash-threads")
            settings.hashThreads = std::max(1, number);
        else if (name == "--server")
            settings.serverBinary = value;
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--bare-tls-server")
        return RunBareTlsServer(argv[2], argv[3], argv[4]);

    BenchSettings settings = ParseArguments(argc, argv);
    RaiseDescriptorLimit();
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
    const int accountsNeeded = settings.online + settings.newcomers * settings.repetitions;
    if (settings.accounts) {
        CAccountStore store;
        store.Open(data + "/accounts.sqlite", error);
        for (int i = 0; i < accountsNeeded; ++i)
            store.AddAccount("bench" + std::to_string(i), "password" + std::to_string(i), settings.iterations);
    }

    unsigned barePort = 0, serverPort = 0;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    pid_t bare = StartProcess({self, "--bare-tls-server", files.certFile, files.keyFile, data + "/bare-ports"},
                              data + "/bare-ports", barePort);
    // Every client comes from one address at once: the limits on sessions
    // not logged in and on queued password checks are lifted, and the
    // accounts' iterations are the server's, so none is renewed.
    pid_t server = StartProcess(
        {settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
         "--ports-file", data + "/ports", "--hash-threads", std::to_string(settings.hashThreads), "--hash-iterations",
         std::to_string(settings.iterations), "--max-sessions", "100000", "--max-unlogged-sessions", "100000",
         "--max-unlogged-per-address", "100000", "--max-hash-jobs", "100000", "--max-hash-jobs-per-address", "100000",
         "--login-timeout", "3600", "--idle-timeout", "3600"},
        data + "/ports", serverPort);
    if (!bare || !server) {
        std::fprintf(stderr, "a server did not start\n");
        if (bare)
            Stop(bare);
        if (server)
            Stop(server);
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    int failures = 0;

    // The idle clients, and the memory they cost each server.
    const long bareBefore = ResidentKib(bare);
    Clients bareOnline = MakeClients(settings.online, true, false, 0, clock);
    failures += RunBatch(bareOnline, static_cast<uint16_t>(barePort), clock, [] { return true; }) < 0;
    Settle(200);
    const long bareAfter = ResidentKib(bare);

    const long serverBefore = ResidentKib(server);
    Clients serverOnline = MakeClients(settings.online, false, settings.accounts, 0, clock);
    failures += RunBatch(serverOnline, static_cast<uint16_t>(serverPort), clock, [] { return true; }) < 0;
    Settle(200);
    const long serverAfter = ResidentKib(server);
    for (auto& client : serverOnline)
        client->CountArrivals();

    std::printf("online=%d newcomers=%d repetitions=%d mode=%s\n", settings.online, settings.newcomers,
                settings.repetitions, settings.accounts ? "account" : "guest");
    std::printf("%-4s %12s %12s %14s %14s %10s %10s %12s\n", "rep", "handshakes/s", "logins/s", "cpu/handshake",
                "cpu/login", "rate", "cpu", "client cpu");
    std::vector<double> rateRatios, cpuRatios, handshakeCpus, loginCpus;
    int nextAccount = settings.online;
    for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
        Clients handshakes = MakeClients(settings.newcomers, true, false, 0, clock);
        double bareCpu = CpuSeconds(bare);
        double bareSeconds = RunBatch(handshakes, static_cast<uint16_t>(barePort), clock, [] { return true; });
        bareCpu = CpuSeconds(bare) - bareCpu;
        handshakes.clear();

        Clients logins = MakeClients(settings.newcomers, false, settings.accounts, nextAccount, clock);
        nextAccount += settings.newcomers;
        const int64_t arrivalsExpected = g_ArrivalsSeen + int64_t(settings.online) * settings.newcomers;
        double serverCpu = CpuSeconds(server);
        const double clientCpu = OwnCpuSeconds();
        double loginSeconds = RunBatch(logins, static_cast<uint16_t>(serverPort), clock,
                                       [&] { return g_ArrivalsSeen >= arrivalsExpected; });
        serverCpu = CpuSeconds(server) - serverCpu;
        const double ownCpu = OwnCpuSeconds() - clientCpu;
        logins.clear();  // they leave; the departures settle before the next repetition
        Settle(300);

        if (bareSeconds <= 0 || loginSeconds <= 0) {
            std::printf("%-4d failed\n", repetition);
            ++failures;
            continue;
        }
        const double handshakeRate = settings.newcomers / bareSeconds;
        const double loginRate = settings.newcomers / loginSeconds;
        const double cpuPerHandshake = bareCpu * 1000.0 / settings.newcomers;
        const double cpuPerLogin = serverCpu * 1000.0 / settings.newcomers;
        rateRatios.push_back(loginRate / handshakeRate);
        if (cpuPerHandshake > 0)
            cpuRatios.push_back(cpuPerLogin / cpuPerHandshake);
        handshakeCpus.push_back(cpuPerHandshake);
        loginCpus.push_back(cpuPerLogin);
        std::printf("%-4d %12.1f %12.1f %11.3f ms %11.3f ms %9.2fx %9.2fx %10.3f s\n", repetition, handshakeRate,
                    loginRate, cpuPerHandshake, cpuPerLogin, loginRate / handshakeRate,
                    cpuPerHandshake > 0 ? cpuPerLogin / cpuPerHandshake : 0.0, ownCpu);
    }

    const double bareMemory = settings.online ? static_cast<double>(bareAfter - bareBefore) / settings.online : 0;
    const double serverMemory = settings.online ? static_cast<double>(serverAfter - serverBefore) / settings.online : 0;
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\nidle memory per connection: bare TLS %.1f KiB, server session %.1f KiB\n", bareMemory, serverMemory);
    std::printf("median ratios (load average %.2f %.2f %.2f)\n", load[0], load[1], load[2]);
    std::printf("  logins/s vs bare handshakes/s      %6.2fx  (goal >= 0.8)\n", Median(rateRatios));
    std::printf("  server CPU per login vs handshake  %6.2fx  (goal <= 1.5; medians %.3f ms vs %.3f ms)\n",
                Median(cpuRatios), Median(loginCpus), Median(handshakeCpus));
    std::printf("  idle memory per session vs bare    %6.2fx  (goal <= 1.3)\n",
                bareMemory > 0 ? serverMemory / bareMemory : 0.0);

    bareOnline.clear();
    serverOnline.clear();
    Stop(bare);
    Stop(server);
    std::filesystem::remove_all(data);
    return failures == 0 ? 0 : 1;
}
