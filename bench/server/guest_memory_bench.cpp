// The memory a logged-in guest costs a tessoran-server process at its cap of
// sessions. The server starts with --max-sessions C (default 5000) and
// --account-share 0, so guests may take every place; its resident set is
// read, then N guests (default C) log in over raw TLS peers from loopback
// addresses, P from each (the default bound per address, 64). Each reads
// only up to its login reply, as a flood's guests do (with --drain, every
// guest then reads all that was sent to it, as a real client does). The
// guests come one after another, or with --burst T from T threads at once,
// so that the server takes them as fast as it can and every arrival's news
// reaches guests that read none of it; with --small-receive each guest
// receives into 4 KiB, as a client that means to read nothing sets its
// socket, so that the kernel takes little of what the server sends it.
// Once the last guest is in and S
// seconds more (default 5) have passed, the resident set is read again: the
// growth per guest is printed, and the highest resident set (VmHWM) the
// server reached, per guest.
//
// With --large-package, every guest then sends one package just under the
// frame limit (LARGE_PACKAGE_LEN bytes: a file data request whose path
// fills it, refused at once for its length) and waits for its answer; each
// thread sends its guests' packages first and then reads the answers, so
// that the server holds many at once. S seconds after the last answer the
// resident set is read again: what the guests hold more once their
// packages were answered.
//
// With --churn S, once that is read, two readers log in from addresses of
// their own and read all they are sent, and for S seconds guests come and
// go one at a time from another address, while the guests before stay and
// read nothing; the kernel's share is read every second. At the end each
// reader asks the quit question and reads up to its answer: its list must
// hold every guest that stayed and the readers, each once, or the run
// fails (a lost or broken package shows there too).
//
// Beside the server's own memory, the kernel's share of the guests'
// connections is read at the same times (kernel_share.h).
//
// Usage: guest_memory_bench [--server PATH] [--max-sessions C] [--guests N]
//        [--per-address P] [--burst T] [--settle S] [--drain] [--small-receive] [--large-package] [--churn S]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_share.h"
#include "overlong_messages.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server_process.h"
#include "told_list.h"

namespace {

constexpr size_t LARGE_PACKAGE_LEN = 61400;
constexpr uint32_t LARGE_REQUEST_ID = 61;

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    int maxSessions = 5000;
    int guests = 0;  // 0: maxSessions
    int perAddress = 64;
    int threads = 1;
    int settleSeconds = 5;
    bool drain = false;
    bool smallReceive = false;
    bool largePackage = false;
    int churnSeconds = 0;
};

// The n-th address, 127.1.x.y.
std::string Address(int n)
{
    ++n;
    return "127.1." + std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
}

bool Parse(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--drain") {
            settings.drain = true;
            continue;
        }
        if (name == "--small-receive") {
            settings.smallReceive = true;
            continue;
        }
        if (name == "--large-package") {
            settings.largePackage = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (name == "--server")
            settings.serverBinary = value;
        else if (name == "--max-sessions")
            settings.maxSessions = std::atoi(value.c_str());
        else if (name == "--guests")
            settings.guests = std::atoi(value.c_str());
        else if (name == "--per-address")
            settings.perAddress = std::atoi(value.c_str());
        else if (name == "--burst")
            settings.threads = std::atoi(value.c_str());
        else if (name == "--settle")
            settings.settleSeconds = std::atoi(value.c_str());
        else if (name == "--churn")
            settings.churnSeconds = std::atoi(value.c_str());
        else
            return false;
    }
    if (settings.guests == 0)
        settings.guests = settings.maxSessions;
    return settings.maxSessions > 0 && settings.guests > 0 && settings.perAddress > 0 && settings.threads > 0;
}

using Peers = std::vector<std::vector<std::unique_ptr<CRawPeer>>>;

// A file data request of LARGE_PACKAGE_LEN bytes framed, its path filling it.
COverlongFileRequest<qnp::CReqFileData> LargeRequest()
{
    COverlongFileRequest<qnp::CReqFileData> request;
    request.requestId = LARGE_REQUEST_ID;
    request.path.assign(1000, 'p');
    std::vector<uint8_t> package;
    EncodePackage(package, request, FrameSettings{});
    request.path.assign(LARGE_PACKAGE_LEN - (package.size() - request.path.size()), 'p');
    return request;
}

// Every thread's guests send the large request, then read its answer; the
// number of guests answered.
int SendLargePackages(Peers& peers)
{
    const COverlongFileRequest<qnp::CReqFileData> request = LargeRequest();
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (auto& own : peers) {
        threads.emplace_back([&] {
            for (auto& peer : own)
                peer->SendPackage(request);
            for (auto& peer : own) {
                qnp::CRespFileData answer;
                if (peer->WaitForPackage(qnp::PID_RESPFILEDATA, answer) && answer.requestId == LARGE_REQUEST_ID)
                    ++answered;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return answered;
}

// The --churn scenario: while the guests in stay (their user ids), guests
// come and go for seconds and two readers read everything. Prints what the
// kernel held at its most; false when a reader's list is not the lobby's.
bool Churn(unsigned port, std::vector<uint32_t> staying, int seconds)
{
    const uint16_t lobbyPort = static_cast<uint16_t>(port);
    ToldList lists[2];
    std::unique_ptr<CRawPeer> readers[2];
    for (int r = 0; r < 2; ++r) {
        readers[r] = std::make_unique<CRawPeer>(lobbyPort, "127.3.0." + std::to_string(r + 1));
        staying.push_back(LogInGuestAs(*readers[r], lists[r].Handler()));
        if (staying.back() == 0) {
            std::fprintf(stderr, "a reader could not log in\n");
            return false;
        }
    }
    auto readAll = [&] {
        for (int r = 0; r < 2; ++r)
            readers[r]->ReadPackages(1 << 20, lists[r].Handler());
    };
    KernelShare most = ReadKernelShare(port);
    int guests = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto nextReading = start + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        {
            CRawPeer guest(lobbyPort, "127.3.1.1");
            refused += LogInGuestAs(guest) == 0;
            ++guests;
        }
        readAll();
        if (std::chrono::steady_clock::now() >= nextReading) {
            nextReading += std::chrono::seconds(1);
            KeepMost(most, ReadKernelShare(port));
        }
    }
    std::printf("churn: %d guests came and went in %d s (%d refused)\n", guests, seconds, refused);
    PrintKernelShare("at its most during the churn", most, static_cast<int>(staying.size()) - 2);
    std::sort(staying.begin(), staying.end());
    bool right = true;
    for (int r = 0; r < 2; ++r) {
        const bool answered = AskAndReadTheAnswer(*readers[r], lists[r].Handler());
        const bool whole = answered && lists[r].Sorted() == staying;
        std::printf("reader %d: %s (%zu listed of %zu, told %d arrivals and %d departures)\n", r + 1,
                    whole ? "its list is the lobby's" : "ITS LIST IS NOT THE LOBBY'S", lists[r].order.size(),
                    staying.size(), lists[r].arrivals, lists[r].departures);
        right = right && whole;
    }
    return right && refused == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: guest_memory_bench [--server PATH] [--max-sessions C] [--guests N] "
                             "[--per-address P] [--burst T] [--settle S] [--drain] [--small-receive] [--large-package] "
                             "[--churn S]\n");
        return 2;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::string data = TempFolder("guest-memory-bench");
    unsigned port = 0;
    const pid_t server = StartProcess(
        {settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
         "--ports-file", data + "/ports", "--crypt-change", "off", "--max-sessions",
         std::to_string(settings.maxSessions), "--account-share", "0", "--max-guests-per-address",
         std::to_string(settings.perAddress), "--idle-timeout", "3600"},
        data + "/ports", port);
    if (server == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = ResidentKib(server);
    const KernelShare kernelBefore = ReadKernelShare(port);

    // Thread t logs in the guests t, t + T, t + 2T, ...; each keeps its peers.
    Peers peers(static_cast<size_t>(settings.threads));
    std::atomic<int> failed{0};
    std::vector<uint32_t> uids;
    std::mutex uidsLock;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < settings.threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < settings.guests; i += settings.threads) {
                auto& own = peers[static_cast<size_t>(t)];
                own.push_back(std::make_unique<CRawPeer>(
                    static_cast<uint16_t>(port), Address(i / settings.perAddress),
                    settings.smallReceive ? CRawPeer::Receive::Small : CRawPeer::Receive::Usual));
                const uint32_t uid = LogInGuestAs(*own.back());
                if (uid == 0)
                    ++failed;
                const std::lock_guard<std::mutex> lock(uidsLock);
                uids.push_back(uid);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double loginSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long atLastLogin = ResidentKib(server);
    const KernelShare kernelAtLastLogin = ReadKernelShare(port);
    const auto settleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(settings.settleSeconds);
    qnp::CRespLobbyLogin none;
    do {
        // Reads what has come; no package has this id.
        for (auto& own : peers)
            for (auto& peer : own)
                if (settings.drain)
                    peer->PollPackage(0xFFFF, none, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < settleEnd);
    const long after = ResidentKib(server);
    const long peak = PeakResidentKib(server);
    const KernelShare kernelAfter = ReadKernelShare(port);

    const int in = settings.guests - failed;
    std::printf("guests logged in: %d of %d from %d addresses in %.1f s, %s, at --max-sessions %d (%s)\n", in,
                settings.guests, (settings.guests + settings.perAddress - 1) / settings.perAddress, loginSeconds,
                settings.threads > 1 ? ("from " + std::to_string(settings.threads) + " threads at once").c_str()
                                     : "one after another",
                settings.maxSessions, settings.drain ? "each reads all it is sent" : "each reads only its login reply");
    std::printf("server resident set: %.1f MiB before, %.1f MiB at the last login, %.1f MiB %d s later, "
                "%.1f MiB at its highest\n",
                before / 1024.0, atLastLogin / 1024.0, after / 1024.0, settings.settleSeconds, peak / 1024.0);
    if (in > 0)
        std::printf("per logged-in guest: %.1f KiB (%.1f KiB at the last login, %.1f KiB at the highest)\n",
                    static_cast<double>(after - before) / in, static_cast<double>(atLastLogin - before) / in,
                    static_cast<double>(peak - before) / in);
    std::printf("machine's TCP memory before the guests: %zu pages (tcp_mem: pressure below %zu, from %zu, drops "
                "from %zu)\n",
                kernelBefore.machine.pages, kernelBefore.machine.lowMark, kernelBefore.machine.pressureMark,
                kernelBefore.machine.highMark);
    PrintKernelShare("at the last login", kernelAtLastLogin, in);
    PrintKernelShare((std::to_string(settings.settleSeconds) + " s later").c_str(), kernelAfter, in);
    if (settings.churnSeconds > 0 && !Churn(port, uids, settings.churnSeconds))
        ++failed;
    if (settings.largePackage) {
        std::vector<uint8_t> package;
        EncodePackage(package, LargeRequest(), FrameSettings{});
        const auto sent = std::chrono::steady_clock::now();
        const int answered = SendLargePackages(peers);
        const double answerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        std::this_thread::sleep_for(std::chrono::seconds(settings.settleSeconds));
        const long afterLarge = ResidentKib(server);
        std::printf("packages of %zu bytes answered: %d of %d in %.1f s; server resident set %d s later: %.1f MiB, "
                    "%.1f MiB at its highest\n",
                    package.size(), answered, in, answerSeconds, settings.settleSeconds, afterLarge / 1024.0,
                    PeakResidentKib(server) / 1024.0);
        if (answered > 0)
            std::printf("held more per answered guest: %.1f KiB\n", static_cast<double>(afterLarge - after) / answered);
        if (answered != in)
            failed += in - answered;
    }
    peers.clear();
    Stop(server);
    std::filesystem::remove_all(data);
    return failed == 0 ? 0 : 1;
}
