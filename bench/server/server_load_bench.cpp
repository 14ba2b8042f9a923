// Load benchmark of the stand-in server at scale, against bare TLS in the
// same run.
//
//   server_load_bench [--online N] [--newcomers K] [--repetitions R]
//                     [--mode guest|account] [--iterations I] [--hash-threads T]
//                     [--client-workers W] [--trickle] [--server PATH]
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
// clients to after them (once the news of their arrivals was flushed and two
// seconds more), per connection, and their ratio; also read 200 ms after the
// batch, as earlier runs did.
//
// The N idle clients run in this process on one thread. The K newcomers of
// either side are shared out among W client worker processes (this program
// again, --client-worker; default min(4, processors / 2)), each with its own
// event loop and sockets, made and started the same way for the handshakes
// and the logins, so the newcomers' own CPU (3-5 ms a login) is spread over
// several processors instead of setting the pace. A batch's time runs from
// the start signal to the last worker's report of its last newcomer done
// (one monotonic clock). The CPU figures are the servers' own; the clients'
// CPU (this process and the workers) is printed beside them.
//
// A third process is the bare model of a login (bare_model_server.h): the
// handshake, and the bytes a login makes the stand-in server send (the
// newcomer's own, and the news to every online session), sealed and sent
// with the same batching, nothing else. The sizes come from one probe login
// to tessoran-server before the repetitions: the bytes its newcomer
// received, and the bytes of news each online client received of it. The
// model gets N idle clients of its own; in every repetition K newcomers
// (the same workers, made the same way) connect to it, each done once it has
// received the newcomer's bytes, and the batch once every online client has
// received its news.
//
// --trickle: the newcomers of a repetition come one at a time instead of
// at once: one client worker connects each as soon as the one before it is
// done (for tessoran-server: its login reply and online list received; the
// news of it is not waited for), as logins trickle into a busy lobby; the
// repetition ends once every online client has been told of every newcomer.
// Goal: server CPU per login <= 10 ms at 5000 online, and <= 1.1x the bare
// model's (which gathers its news over the same delay).
//
// --server runs another tessoran-server binary (an earlier build, to compare).
//
// Goals (at 1000 and 5000 online): server CPU per login <= 1.1x the bare
// model's per newcomer. Earlier goals, kept in the summary: logins/s >= 0.8x
// handshakes/s, server CPU per login <= 1.5x a bare handshake (both asked
// for less than the bytes a login must seal and send), idle memory per
// session <= 1.3x a bare TLS connection.

#include "bare_tls_listener.h"
#include "server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bare_model_server.h"
#include "lobby_handshake.h"
#include "platform/core/win32.h"
#include "platform/net/client_socket.h"
#include "platform/net/tls_transport.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "server/lobby_presence.h"
#include "server/account_store.h"
#include "server/certificate_authority.h"
#include "server/tls_server.h"
#include "util/files.h"
#include "util/settings.h"

namespace {

constexpr int64_t PHASE_LIMIT_MS = 600000;

int DefaultClientWorkers()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
}

struct BenchSettings {
    int online = 1000;
    int newcomers = 100;
    int repetitions = 5;
    bool accounts = false;
    uint32_t iterations = 600000;
    int hashThreads = 2;
    int clientWorkers = DefaultClientWorkers();
    bool trickle = false;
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
    // A client of the bare model: done once it has received this many bytes
    // (the newcomer's bytes) after its handshake.
    void DoneAfterBytes(uint32_t bytes) { m_DoneAfterBytes = bytes; }
    uint32_t BytesReceived() const { return m_Socket->GetBytesReceived(); }
    bool Done() const { return m_DoneMs >= 0 || m_Failed; }
    bool Succeeded() const { return m_DoneMs >= 0 && !m_Failed; }
    int64_t LatencyMs() const { return m_DoneMs - m_StartMs; }

private:
    void OnNotify(WPARAM code)
    {
        if (code == SOCKNOTIFY_READY) {
            if (m_HandshakeOnly && m_DoneAfterBytes == 0)
                m_DoneMs = m_Clock.elapsed();
            else
                SendVersionRequest(*m_Socket, m_Login);
        } else if (code == SOCKNOTIFY_CLOSED) {
            m_Failed = true;
        } else if (code == SOCKNOTIFY_PACKET) {
            if (m_DoneAfterBytes != 0 && m_DoneMs < 0 && m_Socket->GetBytesReceived() >= m_DoneAfterBytes)
                m_DoneMs = m_Clock.elapsed();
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
    uint32_t m_DoneAfterBytes = 0;
};

using Clients = std::vector<std::unique_ptr<CBenchClient>>;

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
    TlsContextPtr context = StartBareTlsServer(certFile, keyFile);
    if (!context)
        return 1;
    const int listener = ListenOnLoopback(SOCK_NONBLOCK | SOCK_CLOEXEC, SOMAXCONN, portsFile);
    if (listener < 0)
        return 1;
    const int epoll = EpollWatching(listener);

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
                AcceptWaiting(listener, epoll, [&](int accepted) {
                    SSL* tls = SSL_new(context.get());
                    SSL_set_fd(tls, accepted);
                    SSL_set_accept_state(tls);
                    connections[accepted] = {tls, false};
                });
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

// Nanoseconds on the monotonic clock, which all processes share.
int64_t MonotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the loop's pending events, then sleeps until something happens; a
// 1 ms timer bounds the sleep, so a process waiting for its sockets leaves
// the processors to the servers without missing anything for long.
class CEventWait {
public:
    CEventWait()
    {
        m_Tick.setTimerType(Qt::PreciseTimer);
        m_Tick.start(1);
    }
    void Pump()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

private:
    QTimer m_Tick;
};

bool WriteLine(int fd, const std::string& line)
{
    size_t written = 0;
    while (written < line.size()) {
        ssize_t result = write(fd, line.data() + written, line.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        written += static_cast<size_t>(result);
    }
    return true;
}

// Reads up to a newline (blocking); false on end of file or an error.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char c = 0;
    for (;;) {
        ssize_t result = read(fd, &c, 1);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

// A client worker (--client-worker PORT COUNT FIRST HANDSHAKE_ONLY ACCOUNTS
// DONE_AFTER_BYTES TRICKLE; DONE_AFTER_BYTES 0 but for newcomers of the bare
// model), talking to the main process over its standard input (a socket):
// makes its newcomers and its TLS context and says "ready"; on "go" connects
// them all (with TRICKLE 1: each once the one before it is done) and, once
// the last is done, reports "done <1 if all succeeded> <monotonic
// nanoseconds>"; then keeps them reading until the socket closes, and leaves.
int RunClientWorker(char** argv)
{
    constexpr int control = 0;
    const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
    const int count = std::atoi(argv[3]);
    const int firstIndex = std::atoi(argv[4]);
    const bool handshakeOnly = std::string(argv[5]) == "1";
    const bool accounts = std::string(argv[6]) == "1";
    const auto doneAfterBytes = static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10));
    const bool trickle = std::string(argv[8]) == "1";
    RaiseDescriptorLimit();
    signal(SIGPIPE, SIG_IGN);
    static int applicationArgc = 1;
    QCoreApplication application(applicationArgc, argv);

    QElapsedTimer clock;
    clock.start();
    Clients clients = MakeClients(count, handshakeOnly, accounts, firstIndex, clock);
    for (auto& client : clients)
        client->DoneAfterBytes(doneAfterBytes);
    // The process's client TLS context (certificates loaded, tens of
    // milliseconds) is built now, not by the first connection of the batch.
    if (!SharedClientTlsContext())
        return 1;
    std::string command;
    if (!WriteLine(control, "ready\n") || !ReadLine(control, command) || command != "go")
        return 1;
    CEventWait events;
    clock.restart();
    // Connected so far: all at once, or one more whenever the last is done.
    size_t connected = 0;
    auto connectNext = [&] {
        while (connected < clients.size() && (!trickle || connected == 0 || clients[connected - 1]->Done()))
            clients[connected++]->Connect(port);
    };
    auto allDone = [&] {
        return connected == clients.size() &&
               std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->Done(); });
    };
    connectNext();
    while (!allDone() && clock.elapsed() < PHASE_LIMIT_MS) {
        events.Pump();
        connectNext();
    }
    const int64_t doneNanoseconds = MonotonicNanoseconds();
    const bool succeeded =
        std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->Succeeded(); });
    if (!WriteLine(control, std::string("done ") + (succeeded ? "1 " : "0 ") + std::to_string(doneNanoseconds) + "\n"))
        return 1;
    bool leave = false;
    QSocketNotifier notifier(control, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { leave = true; });
    while (!leave)
        events.Pump();
    clients.clear();
    return 0;
}

// The client workers of one batch of newcomers, as the main process sees them.
class CClientWorkers {
public:
    CClientWorkers() = default;
    CClientWorkers(const CClientWorkers&) = delete;
    CClientWorkers& operator=(const CClientWorkers&) = delete;
    ~CClientWorkers() { Leave(); }

    // Starts up to workers processes sharing count newcomers (accounts from
    // firstIndex) and waits until each has made its clients; false when one
    // did not start or did not get ready. trickle: one worker, which
    // connects its newcomers one at a time.
    bool Start(const std::string& self, uint16_t port, int count, int workers, bool handshakeOnly, bool accounts,
               int firstIndex, CEventWait& events, bool trickle, uint32_t doneAfterBytes = 0)
    {
        workers = trickle ? 1 : std::clamp(workers, 1, std::max(1, count));
        for (int i = 0, next = firstIndex; i < workers; ++i) {
            const int share = count / workers + (i < count % workers ? 1 : 0);
            auto worker = std::make_unique<Worker>();
            worker->pid = Spawn({self, "--client-worker", std::to_string(port), std::to_string(share),
                                 std::to_string(next), handshakeOnly ? "1" : "0", accounts ? "1" : "0",
                                 std::to_string(doneAfterBytes), trickle ? "1" : "0"},
                                worker->control);
            next += share;
            if (!worker->pid)
                return false;
            Worker* watched = worker.get();
            worker->notifier = std::make_unique<QSocketNotifier>(worker->control, QSocketNotifier::Read);
            QObject::connect(worker->notifier.get(), &QSocketNotifier::activated, [this, watched] { Read(*watched); });
            m_Workers.push_back(std::move(worker));
        }
        const int64_t limit = MonotonicNanoseconds() + 60 * int64_t(1000000000);
        auto allReady = [&] {
            return std::all_of(m_Workers.begin(), m_Workers.end(), [](const auto& worker) { return worker->ready; });
        };
        auto anyGone = [&] {
            return std::any_of(m_Workers.begin(), m_Workers.end(), [](const auto& worker) { return worker->reported; });
        };
        while (!allReady() && !anyGone() && MonotonicNanoseconds() < limit)
            events.Pump();
        return allReady() && !anyGone();
    }

    // Tells every worker to connect its newcomers; the monotonic time it did.
    int64_t Go()
    {
        const int64_t start = MonotonicNanoseconds();
        for (auto& worker : m_Workers)
            if (!WriteLine(worker->control, "go\n"))
                Gone(*worker);
        return start;
    }

    // Whether every worker has reported (or is gone).
    bool Reported() const
    {
        return std::all_of(m_Workers.begin(), m_Workers.end(), [](const auto& worker) { return worker->reported; });
    }
    bool Succeeded() const
    {
        return !m_Workers.empty() &&
               std::all_of(m_Workers.begin(), m_Workers.end(), [](const auto& worker) { return worker->succeeded; });
    }
    int64_t LastDoneNanoseconds() const
    {
        int64_t last = 0;
        for (const auto& worker : m_Workers)
            last = std::max(last, worker->doneNanoseconds);
        return last;
    }
    // CPU seconds the workers have run so far.
    double WorkerCpuSeconds() const
    {
        double seconds = 0;
        for (const auto& worker : m_Workers)
            seconds += CpuSeconds(worker->pid);
        return seconds;
    }

    // Closes every worker's socket, so that its newcomers leave, and waits
    // for it to end (ending it after ten seconds).
    void Leave()
    {
        for (auto& worker : m_Workers) {
            worker->notifier.reset();
            close(worker->control);
        }
        for (auto& worker : m_Workers) {
            int i = 0;
            for (; i < 10000 && waitpid(worker->pid, nullptr, WNOHANG) == 0; ++i)
                Sleep(1);
            if (i == 10000) {
                kill(worker->pid, SIGKILL);
                waitpid(worker->pid, nullptr, 0);
            }
        }
        m_Workers.clear();
    }

private:
    struct Worker {
        pid_t pid = 0;
        int control = -1;
        std::string input;
        bool ready = false;
        bool reported = false;
        bool succeeded = false;
        int64_t doneNanoseconds = 0;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    // Starts arguments[0] with one end of a socket pair as its standard
    // input; the process id (0 when it did not start) and the other end.
    static pid_t Spawn(const std::vector<std::string>& arguments, int& control)
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return 0;
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pair[1], 0);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pair[1]);
        if (pid < 0) {
            close(pair[0]);
            return 0;
        }
        control = pair[0];
        return pid;
    }

    void Read(Worker& worker)
    {
        char buffer[256];
        ssize_t result = recv(worker.control, buffer, sizeof buffer, MSG_DONTWAIT);
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (result <= 0) {
            Gone(worker);
            return;
        }
        worker.input.append(buffer, static_cast<size_t>(result));
        for (size_t end; (end = worker.input.find('\n')) != std::string::npos;) {
            const std::string line = worker.input.substr(0, end);
            worker.input.erase(0, end + 1);
            if (line == "ready") {
                worker.ready = true;
            } else if (line.rfind("done ", 0) == 0 && line.size() > 7) {
                worker.reported = true;
                worker.succeeded = line[5] == '1';
                worker.doneNanoseconds = std::atoll(line.c_str() + 7);
            }
        }
    }

    // A worker that closed its socket or could not be told: it counts as
    // reported and failed.
    static void Gone(Worker& worker)
    {
        if (worker.notifier)
            worker.notifier->setEnabled(false);
        worker.reported = true;
        worker.succeeded = worker.succeeded && worker.doneNanoseconds > 0;
    }

    std::vector<std::unique_ptr<Worker>> m_Workers;
};

// Starts workers' newcomers and pumps until every worker has reported and
// until() holds; the wall seconds from the start until the last newcomer
// was done, or -1 on a failure. clientCpu: the CPU seconds this process and
// the workers ran meanwhile.
template <typename Until>
double RunNewcomers(CClientWorkers& workers, CEventWait& events, Until until, double& clientCpu)
{
    const double cpuBefore = OwnCpuSeconds() + workers.WorkerCpuSeconds();
    const int64_t start = workers.Go();
    const int64_t limit = start + PHASE_LIMIT_MS * 1000000;
    while (!workers.Reported() && MonotonicNanoseconds() < limit)
        events.Pump();
    while (!until() && MonotonicNanoseconds() < limit)
        events.Pump();
    clientCpu = OwnCpuSeconds() + workers.WorkerCpuSeconds() - cpuBefore;
    if (!workers.Succeeded() || !until())
        return -1;
    return static_cast<double>(workers.LastDoneNanoseconds() - start) / 1e9;
}

BenchSettings ParseArguments(int argc, char** argv)
{
    BenchSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--trickle") {
            --i;  // a flag without a value
            continue;
        }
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
        else if (name == "--client-workers")
            settings.clientWorkers = std::max(1, number);
        else if (name == "--server")
            settings.serverBinary = value;
    }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--trickle")
            settings.trickle = true;
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--bare-tls-server")
        return RunBareTlsServer(argv[2], argv[3], argv[4]);
    if (argc == 9 && std::string(argv[1]) == "--client-worker")
        return RunClientWorker(argv);
    if (argc == 8 && std::string(argv[1]) == "--bare-model-server")
        return RunBareModelServer(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::strtoull(argv[6], nullptr, 10),
                                  std::strtoull(argv[7], nullptr, 10));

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
    // The online clients, the newcomers of every repetition and the probe.
    const int accountsNeeded = settings.online + settings.newcomers * settings.repetitions + 1;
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
         "--max-unlogged-per-address", "100000", "--max-guests-per-address", "100000", "--max-hash-jobs", "100000",
         "--max-hash-jobs-per-address", "100000", "--login-timeout", "3600", "--idle-timeout", "3600"},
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

    // The idle clients, and the memory they cost each server, read once
    // both are idle: the news of the last arrivals flushed (at most
    // NEWS_DELAY_CEILING_MS), and two seconds more for what the flush set
    // going and for the server to give the burst's memory back.
    // Also read 200 ms after the batch, as earlier runs did: the burst's
    // news and records may still be on their way then.
    constexpr int BATCH_END_MS = 200;
    const int idleAfterMs = static_cast<int>(NEWS_DELAY_CEILING_MS) + 2000;
    const long bareBefore = ResidentKib(bare);
    Clients bareOnline = MakeClients(settings.online, true, false, 0, clock);
    failures += RunBatch(bareOnline, static_cast<uint16_t>(barePort), clock, [] { return true; }) < 0;
    Settle(BATCH_END_MS);
    const long bareAtEnd = ResidentKib(bare);
    Settle(idleAfterMs - BATCH_END_MS);
    const long bareAfter = ResidentKib(bare);

    const long serverBefore = ResidentKib(server);
    Clients serverOnline = MakeClients(settings.online, false, settings.accounts, 0, clock);
    failures += RunBatch(serverOnline, static_cast<uint16_t>(serverPort), clock, [] { return true; }) < 0;
    Settle(BATCH_END_MS);
    const long serverAtEnd = ResidentKib(server);
    Settle(idleAfterMs - BATCH_END_MS);
    const long serverAfter = ResidentKib(server);
    for (auto& client : serverOnline)
        client->CountArrivals();

    // One probe login: the bytes its newcomer receives, and the bytes of news
    // of it each online client receives.
    const auto onlineBytes = [](const Clients& clients) {
        uint64_t bytes = 0;
        for (const auto& client : clients)
            bytes += client->BytesReceived();
        return bytes;
    };
    size_t newcomerBytes = 0, newsBytes = 0;
    {
        Clients probe = MakeClients(1, false, settings.accounts, accountsNeeded - 1, clock);
        const uint64_t before = onlineBytes(serverOnline);
        const int64_t arrivalsExpected = g_ArrivalsSeen + settings.online;
        failures += RunBatch(probe, static_cast<uint16_t>(serverPort), clock,
                             [&] { return g_ArrivalsSeen >= arrivalsExpected; }) < 0;
        Settle(500);
        newcomerBytes = probe.front()->BytesReceived();
        newsBytes = settings.online ? static_cast<size_t>((onlineBytes(serverOnline) - before) / settings.online) : 0;
        probe.clear();
        Settle(300);
    }
    unsigned modelPort = 0;
    pid_t model = StartProcess({self, "--bare-model-server", files.certFile, files.keyFile, data + "/model-ports",
                                std::to_string(settings.online), std::to_string(newcomerBytes),
                                std::to_string(newsBytes)},
                               data + "/model-ports", modelPort);
    Clients modelOnline = MakeClients(settings.online, true, false, 0, clock);
    if (!model || RunBatch(modelOnline, static_cast<uint16_t>(modelPort), clock, [] { return true; }) < 0) {
        std::fprintf(stderr, "the bare model did not start\n");
        ++failures;
    }
    Settle(200);

    std::printf("online=%d newcomers=%d repetitions=%d mode=%s client-workers=%d%s\n", settings.online,
                settings.newcomers, settings.repetitions, settings.accounts ? "account" : "guest",
                settings.trickle ? 1 : std::min(settings.clientWorkers, settings.newcomers),
                settings.trickle ? " trickle (one login at a time)" : "");
    std::printf("a login's bytes: %zu to the newcomer, %zu of news to each online session\n", newcomerBytes,
                newsBytes);
    std::printf("%-4s %12s %12s %12s %14s %14s %14s %10s %10s %10s %12s\n", "rep", "handshakes/s", "model/s",
                "logins/s", "cpu/handshake", "cpu/model", "cpu/login", "rate", "cpu", "vs model", "client cpu");
    std::vector<double> rateRatios, cpuRatios, modelRatios, handshakeCpus, modelCpus, loginCpus;
    int nextAccount = settings.online;
    CEventWait events;
    for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
        // The same number of workers, started the same way, for both sides.
        CClientWorkers handshakes;
        bool started = handshakes.Start(self, static_cast<uint16_t>(barePort), settings.newcomers,
                                        settings.clientWorkers, true, false, 0, events, settings.trickle);
        double bareCpu = CpuSeconds(bare);
        double handshakeClientCpu = 0;
        double bareSeconds = started ? RunNewcomers(handshakes, events, [] { return true; }, handshakeClientCpu) : -1;
        bareCpu = CpuSeconds(bare) - bareCpu;
        handshakes.Leave();

        CClientWorkers modelLogins;
        started = modelLogins.Start(self, static_cast<uint16_t>(modelPort), settings.newcomers,
                                    settings.clientWorkers, true, false, 0, events, settings.trickle,
                                    static_cast<uint32_t>(newcomerBytes));
        const uint64_t newsExpected =
            onlineBytes(modelOnline) + uint64_t(settings.online) * settings.newcomers * newsBytes;
        double modelCpu = CpuSeconds(model);
        double modelClientCpu = 0;
        double modelSeconds =
            started ? RunNewcomers(modelLogins, events, [&] { return onlineBytes(modelOnline) >= newsExpected; },
                                   modelClientCpu)
                    : -1;
        modelCpu = CpuSeconds(model) - modelCpu;
        modelLogins.Leave();

        CClientWorkers logins;
        started = logins.Start(self, static_cast<uint16_t>(serverPort), settings.newcomers, settings.clientWorkers,
                               false, settings.accounts, nextAccount, events, settings.trickle);
        nextAccount += settings.newcomers;
        const int64_t arrivalsExpected = g_ArrivalsSeen + int64_t(settings.online) * settings.newcomers;
        double serverCpu = CpuSeconds(server);
        double loginClientCpu = 0;
        double loginSeconds =
            started ? RunNewcomers(logins, events, [&] { return g_ArrivalsSeen >= arrivalsExpected; }, loginClientCpu) : -1;
        serverCpu = CpuSeconds(server) - serverCpu;
        logins.Leave();  // they leave; the departures settle before the next repetition
        Settle(300);

        if (bareSeconds <= 0 || loginSeconds <= 0 || modelSeconds <= 0) {
            std::printf("%-4d failed\n", repetition);
            ++failures;
            continue;
        }
        const double handshakeRate = settings.newcomers / bareSeconds;
        const double loginRate = settings.newcomers / loginSeconds;
        const double cpuPerHandshake = bareCpu * 1000.0 / settings.newcomers;
        const double cpuPerLogin = serverCpu * 1000.0 / settings.newcomers;
        const double cpuPerModelLogin = modelCpu * 1000.0 / settings.newcomers;
        rateRatios.push_back(loginRate / handshakeRate);
        if (cpuPerHandshake > 0)
            cpuRatios.push_back(cpuPerLogin / cpuPerHandshake);
        if (cpuPerModelLogin > 0)
            modelRatios.push_back(cpuPerLogin / cpuPerModelLogin);
        handshakeCpus.push_back(cpuPerHandshake);
        modelCpus.push_back(cpuPerModelLogin);
        loginCpus.push_back(cpuPerLogin);
        std::printf("%-4d %12.1f %12.1f %12.1f %11.3f ms %11.3f ms %11.3f ms %9.2fx %9.2fx %9.2fx %10.3f s\n",
                    repetition, handshakeRate, settings.newcomers / modelSeconds, loginRate, cpuPerHandshake, cpuPerModelLogin, cpuPerLogin,
                    loginRate / handshakeRate, cpuPerHandshake > 0 ? cpuPerLogin / cpuPerHandshake : 0.0,
                    cpuPerModelLogin > 0 ? cpuPerLogin / cpuPerModelLogin : 0.0, loginClientCpu);
    }

    const auto perConnection = [&](long after, long before) {
        return settings.online ? static_cast<double>(after - before) / settings.online : 0.0;
    };
    const double bareMemory = perConnection(bareAfter, bareBefore);
    const double serverMemory = perConnection(serverAfter, serverBefore);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("\nmemory per connection %d ms after the batch: bare TLS %.1f KiB, server session %.1f KiB\n",
                BATCH_END_MS, perConnection(bareAtEnd, bareBefore), perConnection(serverAtEnd, serverBefore));
    std::printf("idle memory per connection: bare TLS %.1f KiB, server session %.1f KiB\n", bareMemory, serverMemory);
    std::printf("median ratios (load average %.2f %.2f %.2f)\n", load[0], load[1], load[2]);
    std::printf("  server CPU per login vs bare model %6.2fx  (goal <= 1.1; medians %.3f ms vs %.3f ms)\n",
                Median(modelRatios), Median(loginCpus), Median(modelCpus));
    if (settings.trickle)
        std::printf("  server CPU per login, one at a time %.3f ms  (goal <= 10 ms at 5000 online)\n",
                    Median(loginCpus));
    std::printf("  logins/s vs bare handshakes/s      %6.2fx  (old goal >= 0.8)\n", Median(rateRatios));
    std::printf("  server CPU per login vs handshake  %6.2fx  (old goal <= 1.5; medians %.3f ms vs %.3f ms)\n",
                Median(cpuRatios), Median(loginCpus), Median(handshakeCpus));
    std::printf("  idle memory per session vs bare    %6.2fx  (goal <= 1.3)\n",
                bareMemory > 0 ? serverMemory / bareMemory : 0.0);

    bareOnline.clear();
    serverOnline.clear();
    modelOnline.clear();
    Stop(bare);
    Stop(server);
    Stop(model);
    std::filesystem::remove_all(data);
    return failures == 0 ? 0 : 1;
}
