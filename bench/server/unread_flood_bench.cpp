// What connections that ask for files and never read them cost a
// tessoran-server process, its own share and the kernel's, and whether
// players who read keep being answered meanwhile.
//
// The server starts with a pages folder holding rules.html (915 bytes), 100
// ranked accounts (so the ranking list has its 100 rows), and a setup of 6
// MiB, the most it serves (random bytes, so its LZ4 block is no smaller),
// signed with the server's own commands (--make-update-key, --sign-setup) as
// 1.0.0.1 and pushed after the login (--push-setup) to clients below that;
// --max-sessions C (default 5000, or more when the guests need it) and
// --account-share 0, so guests may take every place; every other setting
// is the server's default (idle time-out 120 s, login time-out 30 s, 64
// guests and 32 connections not logged in per address, 256 of those in
// all). Its resident set at rest is read. Two readers log in and, to the
// end of the run, ask the quit question every second and read all they are
// sent (answering_readers.h); the run fails when an answer does not come or
// a reader is closed.
//
// Then the peers that never read come in, together (hostile_peers.h): N
// askers (default 4000), guests asking for rules.html and the ranking list
// in a loop; M setup askers (default 256) on the update port; and K guests
// (default 250) of client version 1.0.0.0, pushed the setup, with a
// keep-alive every 10 s (the askers and readers send 1.0.0.1, raw_peer.h,
// and are not pushed it). They stay S seconds (--hold, default 120), coming
// back whenever the server closes them. Every 10 s the server's resident
// set and its highest (VmHWM), the peers in, and the kernel's share of the
// lobby and update ports' connections (kernel_share.h, read every 2 s for
// its most) are printed. Then every hostile peer closes its connection and
// the same is printed every 10 s for A seconds (--after, default 60). At the
// end: the server's resident set above its size at rest per hostile
// connection, at its highest, at the hold's end and A seconds after, and the
// kernel's share at its most per connection.
//
// The machine is kept safe: the server's resident set is read every quarter
// of a second, and once it passes --cap-mib (default 6144) the server is
// killed; the run says so, with when, and fails.
//
// Usage: unread_flood_bench [--server PATH] [--askers N] [--setup-askers M] [--pushed K]
//        [--hold S] [--after A] [--cap-mib MIB] [--threads T] [--max-sessions C]
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "answering_readers.h"
#include "hostile_peers.h"
#include "kernel_share.h"
#include "qnp/setup_signature.h"
#include "server/account_store.h"
#include "server/update_role.h"
#include "server_process.h"
#include "util/files.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const SETUP_VERSION = "1.0.0.1";
constexpr uint32_t OLDER_VERSION = 0x01000000;
constexpr size_t PAGE_SIZE = 915;
constexpr int RANKED_ACCOUNTS = 100;
constexpr auto REPORT_EVERY = std::chrono::seconds(10);
constexpr auto KERNEL_EVERY = std::chrono::seconds(2);
constexpr auto CAP_EVERY = std::chrono::milliseconds(250);

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    int askers = 4000;
    int setupAskers = 256;
    int pushed = 250;
    int holdSeconds = 120;
    int afterSeconds = 60;
    long capMib = 6144;
    int threads = 4;
    int maxSessions = 0;  // 0: 5000, or every guest with the readers
};

bool Parse(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        const int number = std::atoi(value.c_str());
        if (name == "--server")
            settings.serverBinary = value;
        else if (name == "--askers")
            settings.askers = number;
        else if (name == "--setup-askers")
            settings.setupAskers = number;
        else if (name == "--pushed")
            settings.pushed = number;
        else if (name == "--hold")
            settings.holdSeconds = number;
        else if (name == "--after")
            settings.afterSeconds = number;
        else if (name == "--cap-mib")
            settings.capMib = std::atol(value.c_str());
        else if (name == "--threads")
            settings.threads = number;
        else if (name == "--max-sessions")
            settings.maxSessions = number;
        else
            return false;
    }
    if (settings.maxSessions == 0)
        settings.maxSessions = std::max(5000, settings.askers + settings.pushed + 2);
    return argc % 2 == 1 && settings.askers >= 0 && settings.setupAskers >= 0 && settings.pushed >= 0 &&
           settings.askers + settings.setupAskers + settings.pushed > 0 && settings.holdSeconds > 0 &&
           settings.afterSeconds >= 0 && settings.capMib > 0 && settings.threads > 0;
}

// A page of PAGE_SIZE bytes.
std::string RulesPage()
{
    std::string page = "<html><head><title>Rules</title></head><body><p>";
    const std::string end = "</p></body></html>\n";
    while (page.size() + end.size() < PAGE_SIZE)
        page += "Each player plays in turn; the highest card of the suit led takes the trick. ";
    page.resize(PAGE_SIZE - end.size());
    return page + end;
}

// Ranked accounts in the data folder's accounts database.
bool AddRankedAccounts(const std::string& data)
{
    CAccountStore store;
    std::string error;
    if (!store.Open(data + "/accounts.sqlite", error))
        return false;
    std::vector<CAccountStore::GameDataWrite> writes;
    for (int n = 0; n < RANKED_ACCOUNTS; ++n) {
        uint32_t uid = 0;
        store.AddAccount("ranked" + std::to_string(n), "pw", 1000, &uid);
        writes.push_back({uid, "dw", 1 + n % 10});
        writes.push_back({uid, "jf", 100 + 37 * n});
        writes.push_back({uid, "wi", 10 + n});
        writes.push_back({uid, "lo", 5 + n % 7});
    }
    return store.SetGameDataItems(writes);
}

// A program of random bytes, signed by the server's commands into a setup of
// MAX_SETUP_FILE bytes at setupPath.
bool SignSetup(const std::string& serverBinary, const std::string& data, const std::string& setupPath)
{
    std::string program(MAX_SETUP_FILE - qnp::SETUP_TRAILER_SIZE, '\0');
    std::mt19937 random(7);
    for (char& byte : program)
        byte = static_cast<char>(random());
    const std::string programPath = data + "/program.bin";
    const std::string server = serverBinary + " --data " + data;
    const std::string makeKey = server + " --make-update-key >/dev/null";
    const std::string sign = server + " --sign-setup " + programPath + " " + setupPath + " " + SETUP_VERSION;
    return WriteFileReplacing(programPath, program) && std::system(makeKey.c_str()) == 0 &&
           std::system(sign.c_str()) == 0 && std::filesystem::file_size(setupPath) == MAX_SETUP_FILE;
}

// The server's data folder with the ranked accounts, the update key, the
// signed setup (setup.bin) and the pages folder (pages); empty, with the
// reason printed, when one of them cannot be made.
std::string PrepareData(const std::string& serverBinary)
{
    const std::string data = TempFolder("unread-flood-bench");
    const char* failed = nullptr;
    if (!AddRankedAccounts(data))
        failed = "the ranked accounts";
    else if (!SignSetup(serverBinary, data, data + "/setup.bin"))
        failed = "the signed setup";
    else if (!std::filesystem::create_directory(data + "/pages") ||
             !WriteFileReplacing(data + "/pages/rules.html", RulesPage()))
        failed = "the pages folder";
    if (!failed)
        return data;
    std::fprintf(stderr, "%s could not be made in %s\n", failed, data.c_str());
    std::filesystem::remove_all(data);
    return std::string();
}

double Mib(long kib)
{
    return kib / 1024.0;
}

// Reads the server's resident set every CAP_EVERY, keeping its highest, and
// kills the server once it passes the cap.
class CCapWatch {
public:
    CCapWatch(pid_t server, long capMib) : m_Thread([this, server, capMib] { Run(server, capMib * 1024); }) {}
    ~CCapWatch()
    {
        m_Stop = true;
        m_Thread.join();
    }
    void SetPhase(const char* phase)
    {
        const std::lock_guard<std::mutex> lock(m_PhaseLock);
        m_Phase = phase;
        m_PhaseStart = Clock::now();
    }
    bool Passed() const { return m_Passed; }
    // The highest resident set read, in KiB.
    long HighestKib() const { return m_HighestKib; }

private:
    void Run(pid_t server, long capKib)
    {
        while (!m_Stop) {
            const long resident = ResidentKib(server);
            m_HighestKib = std::max(m_HighestKib.load(), resident);
            if (resident > capKib) {
                kill(server, SIGKILL);
                m_Passed = true;
                const std::lock_guard<std::mutex> lock(m_PhaseLock);
                std::printf("SERVER KILLED: its resident set, %.1f MiB, passed the cap of %.0f MiB %.1f s after %s\n",
                            Mib(resident), Mib(capKib),
                            std::chrono::duration<double>(Clock::now() - m_PhaseStart).count(), m_Phase);
                return;
            }
            std::this_thread::sleep_for(CAP_EVERY);
        }
    }

    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Passed{false};
    std::atomic<long> m_HighestKib{0};
    std::mutex m_PhaseLock;
    const char* m_Phase = "the server started";
    Clock::time_point m_PhaseStart = Clock::now();
    std::thread m_Thread;
};

struct PortShares {
    KernelShare lobby;
    KernelShare update;
};

PortShares ReadPortShares(const HostileTarget& target)
{
    return {ReadKernelShare(target.lobbyPort), ReadKernelShare(target.updatePort)};
}

void PrintPortShares(const char* when, const PortShares& shares, const Settings& settings)
{
    PrintKernelShare((std::string(when) + ", lobby port").c_str(), shares.lobby,
                     settings.askers + settings.pushed + 2, "guest");
    PrintKernelShare((std::string(when) + ", update port").c_str(), shares.update, settings.setupAskers,
                     "setup asker");
}

// What a run watches.
struct Watched {
    pid_t server;
    const HostileTarget& target;
    const CHostileCrowd& crowd;
    const CAnsweringReaders& readers;
    const CCapWatch& cap;
};

// One reading; the readers' longest answer of the questions asked beside the
// hostile peers, or without them.
void PrintReading(const Watched& watched, const char* phase, Clock::duration since, const PortShares& shares,
                  bool beside)
{
    const HostileCounts& counts = watched.crowd.Counts();
    auto kind = [&](const auto& figures, HostileKind which) { return figures[static_cast<size_t>(which)].load(); };
    std::printf("%s %3.0f s: server %.1f MiB (highest %.1f MiB); in: %d askers, %d setup askers, %d pushed (came "
                "back %d, %d, %d; refused %d, %d, %d); server's send queues %.1f + %.1f MiB, receive queues %.1f + "
                "%.1f MiB (lobby + update port, %d + %d connections); machine's TCP memory %zu pages%s; readers' "
                "longest answer %.0f ms, %d failures\n",
                phase, std::chrono::duration<double>(since).count(), Mib(ResidentKib(watched.server)),
                Mib(PeakResidentKib(watched.server)), kind(counts.in, HostileKind::Asker),
                kind(counts.in, HostileKind::SetupAsker), kind(counts.in, HostileKind::Pushed),
                kind(counts.returns, HostileKind::Asker), kind(counts.returns, HostileKind::SetupAsker),
                kind(counts.returns, HostileKind::Pushed), kind(counts.refused, HostileKind::Asker),
                kind(counts.refused, HostileKind::SetupAsker), kind(counts.refused, HostileKind::Pushed),
                shares.lobby.serverQueues / 1048576.0, shares.update.serverQueues / 1048576.0,
                shares.lobby.serverUnread / 1048576.0, shares.update.serverUnread / 1048576.0,
                shares.lobby.connections, shares.update.connections, shares.lobby.machine.pages,
                shares.lobby.machine.pressure ? ", IN MEMORY PRESSURE" : "", watched.readers.LongestMs(beside),
                watched.readers.Failures());
}

// Reads the kernel's share every KERNEL_EVERY, keeping its most, and prints a
// reading every REPORT_EVERY, for seconds or until the cap is passed.
PortShares Watch(const Watched& watched, const char* phase, bool beside, int seconds)
{
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    PortShares most = ReadPortShares(watched.target);
    auto nextReport = start + REPORT_EVERY;
    while (!watched.cap.Passed() && Clock::now() < end) {
        std::this_thread::sleep_until(std::min(end, Clock::now() + KERNEL_EVERY));
        if (watched.cap.Passed())
            break;
        const PortShares now = ReadPortShares(watched.target);
        KeepMost(most.lobby, now.lobby);
        KeepMost(most.update, now.update);
        if (Clock::now() >= nextReport || Clock::now() >= end) {
            nextReport += REPORT_EVERY;
            PrintReading(watched, phase, Clock::now() - start, now, beside);
        }
    }
    return most;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: unread_flood_bench [--server PATH] [--askers N] [--setup-askers M] [--pushed K] "
                             "[--hold S] [--after A] [--cap-mib MIB] [--threads T] [--max-sessions C]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // A send to a connection the server reset fails; it must not end the run.
    signal(SIGPIPE, SIG_IGN);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::string data = PrepareData(settings.serverBinary);
    if (data.empty())
        return 1;
    unsigned lobbyPort = 0;
    const pid_t server = StartProcess(
        {settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
         "--ports-file", data + "/ports", "--crypt-change", "off", "--max-sessions",
         std::to_string(settings.maxSessions), "--account-share", "0", "--pages-folder", data + "/pages", "--setup",
         data + "/setup.bin", "--push-setup"},
        data + "/ports", lobbyPort);
    HostileTarget target;
    std::ifstream(data + "/ports") >> target.lobbyPort >> target.updatePort;
    target.olderVersion = OLDER_VERSION;
    if (server == 0 || target.updatePort == 0) {
        std::fprintf(stderr, "the server did not start\n");
        Stop(server);
        std::filesystem::remove_all(data);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long atRest = ResidentKib(server);
    std::printf("server at rest: %.1f MiB; hostile peers: %d askers, %d setup askers, %d pushed guests; hold %d s, "
                "then %d s; cap %ld MiB\n",
                Mib(atRest), settings.askers, settings.setupAskers, settings.pushed, settings.holdSeconds,
                settings.afterSeconds, settings.capMib);
    const int hostile = settings.askers + settings.setupAskers + settings.pushed;
    CCapWatch cap(server, settings.capMib);
    CAnsweringReaders readers;
    if (!readers.LogIn(target.lobbyPort)) {
        std::fprintf(stderr, "a reader could not log in\n");
        Stop(server);
        std::filesystem::remove_all(data);
        return 1;
    }
    readers.Start();

    CHostileCrowd crowd(target, settings.askers, settings.setupAskers, settings.pushed, settings.threads);
    cap.SetPhase("the hostile peers began to come in");
    readers.SetBeside(true);
    const auto comeIn = Clock::now();
    crowd.ComeIn();
    const Watched watched{server, target, crowd, readers, cap};
    PrintReading(watched, "in", Clock::now() - comeIn, ReadPortShares(target), true);
    cap.SetPhase("the hold began");
    crowd.Start();
    const PortShares most = Watch(watched, "hold", true, settings.holdSeconds);
    const long atHoldEnd = cap.Passed() ? 0 : ResidentKib(server);
    // A peer coming back may be waiting for its login to end.
    crowd.Stop();
    cap.SetPhase("the hostile peers went");
    readers.SetBeside(false);
    crowd.Leave();
    const auto gone = Clock::now();
    if (!cap.Passed() && settings.afterSeconds > 0)
        Watch(watched, "after", false, settings.afterSeconds);
    const long atEnd = cap.Passed() ? 0 : ResidentKib(server);
    // VmHWM may lag a reading of VmRSS a little.
    const long highest = std::max({cap.Passed() ? 0 : PeakResidentKib(server), cap.HighestKib(), atHoldEnd, atEnd});
    const double afterGone = std::chrono::duration<double>(Clock::now() - gone).count();
    const bool readersRight = readers.Stop(!cap.Passed());

    auto perConnection = [&](long kib) { return static_cast<double>(kib - atRest) / hostile; };
    if (cap.Passed()) {
        std::printf("server's resident set: %.1f MiB at rest, %.1f MiB at the highest read before the kill; %.1f KiB "
                    "a hostile connection (%d)\n",
                    Mib(atRest), Mib(highest), perConnection(highest), hostile);
    } else {
        std::printf("server's resident set: %.1f MiB at rest, %.1f MiB at its highest (VmHWM), %.1f MiB at the "
                    "hold's end, %.1f MiB %.0f s after the hostile peers went\n",
                    Mib(atRest), Mib(highest), Mib(atHoldEnd), Mib(atEnd), afterGone);
        std::printf("per hostile connection (%d): %.1f KiB at the highest, %.1f KiB at the hold's end, %.1f KiB %.0f "
                    "s after they went\n",
                    hostile, perConnection(highest), perConnection(atHoldEnd), perConnection(atEnd), afterGone);
    }
    PrintPortShares("at its most during the hold", most, settings);
    std::printf("readers: %d questions, the longest answer to one asked while the hostile peers were there %.0f "
                "ms, else %.0f ms; %d failures\n",
                readers.Asked(), readers.LongestMs(true), readers.LongestMs(false), readers.Failures());
    Stop(server);
    std::filesystem::remove_all(data);
    return !cap.Passed() && readersRight ? 0 : 1;
}
