// What a login and a ranking list cost tessoran-server at realistic account
// counts, and whether a reader's question is answered while others pipeline
// requests.
//
// For each account count (--accounts, default 1000,10000,100000), a data
// folder is written at once (ranked_accounts.h: 8 game-data items an
// account, most of them ranked) and the server started on it (--crypt-change
// off, --hash-iterations 1000; every other setting the default). Printed:
//
// - start: from the process's start to its listening port (what it does
//   before it takes a player, the ranking's load among it), and its
//   resident set then;
// - login: L account logins one after another (--logins, default 15), each
//   a new connection: TLS, version, login and its reply; median and longest;
// - list: L ranking lists ("_RANKINGLIST_", 100 rows) one after another on
//   one guest's connection, from the request to the last chunk; median and
//   longest;
// - pipelined lists: one guest sends P ranking requests at once (--pipelined,
//   default 200) and reads every answer, while a reader (another guest) asks
//   the quit question again and again, each once the answer to the one
//   before has come: the time to the guest's last answer, the reader's
//   questions answered meanwhile, their median and longest time.
//
// Then, on the smallest count, the mix: G guests (--guests, default 200, 50
// from each of four loopback addresses) each send E requests of one kind
// (--each, default 2000; a user's details, a user's honours, the table list,
// the ranking list: a quarter of the guests each) and never read, while the
// reader asks as above from the first guest's first request until all have
// sent theirs and W seconds more (--mix-seconds, default 10). With
// --mix-of-lists every guest asks for the ranking list, the costliest.
//
// A reader's question without answer within a minute fails the run.
//
// Usage: ranking_bench [--server PATH] [--accounts N,N,..] [--logins L] [--pipelined P]
//        [--guests G] [--each E] [--mix-seconds W] [--no-mix] [--mix-of-lists]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/protocolbase.h"
#include "ranked_accounts.h"
#include "raw_peer.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t ITERATIONS = 1000;

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    std::vector<int> accounts = {1000, 10000, 100000};
    int logins = 15;
    int pipelined = 200;
    int guests = 200;
    int each = 2000;
    int mixSeconds = 10;
    bool mix = true;
    bool mixOfLists = false;  // every guest of the mix asks for the ranking list
};

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Median and longest of times in ms, as "median / longest".
std::string MedianAndLongest(std::vector<double> times)
{
    if (times.empty())
        return "none";
    std::sort(times.begin(), times.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f / %.2f ms", times[times.size() / 2], times.back());
    return text;
}

qnp::CReqFileData RankingRequest(uint32_t requestId)
{
    qnp::CReqFileData request;
    request.requestId = requestId;
    request.path = "_RANKINGLIST_";
    return request;
}

qnp::CProtocolJSON Json(const std::string& text)
{
    qnp::CProtocolJSON json;
    json.text = text + "\n";
    return json;
}

// Waits for the last or abort chunk of requestId (a hang guard of a minute).
bool WaitForFileEnd(CRawPeer& peer, uint32_t requestId)
{
    bool done = false;
    return ReadUntil({{&peer,
                       [&](uint16_t id, qnp::bistream& body) {
                           if (id != qnp::PID_RESPFILEDATA)
                               return;
                           qnp::CRespFileData chunk;
                           chunk.read(body);
                           done = done || (chunk.requestId == requestId && chunk.more != 1);
                       }}},
                     [&] { return done; }) &&
           done;
}

// Asks the quit question again and again on its own thread, each once the
// answer to the one before came, timing each answer.
class CAskingReader {
public:
    bool LogIn(uint16_t port)
    {
        m_Peer = std::make_unique<CRawPeer>(port, "127.5.0.1");
        return LogInGuestAs(*m_Peer) != 0 && AskAndReadTheAnswer(*m_Peer, [](uint16_t, qnp::bistream&) {});
    }
    void Start()
    {
        m_Stop = false;
        m_Times.clear();
        m_Thread = std::thread([this] {
            while (!m_Stop) {
                const Clock::time_point asked = Clock::now();
                if (!AskAndReadTheAnswer(*m_Peer, [](uint16_t, qnp::bistream&) {})) {
                    m_Failed = true;
                    return;
                }
                m_Times.push_back(Ms(Clock::now() - asked));
            }
        });
    }
    // The times of the answers since Start.
    std::vector<double> Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        return m_Times;
    }
    bool Failed() const { return m_Failed; }

private:
    std::unique_ptr<CRawPeer> m_Peer;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    bool m_Failed = false;
    std::vector<double> m_Times;
};

bool MeasureLogins(uint16_t port, const Settings& settings, int accounts)
{
    std::vector<double> times;
    for (int i = 0; i < settings.logins; ++i) {
        const std::string name = "ranked" + std::to_string(1 + (i * 7919) % accounts);
        const Clock::time_point start = Clock::now();
        CRawPeer peer(port, "127.5.0.2");
        if (LogInAccount(peer, name, "pw") != 0) {
            std::printf("  login of %s failed\n", name.c_str());
            return false;
        }
        times.push_back(Ms(Clock::now() - start));
    }
    std::printf("  login: %s\n", MedianAndLongest(times).c_str());
    return true;
}

bool MeasureLists(uint16_t port, const Settings& settings)
{
    CRawPeer peer(port, "127.5.0.3");
    if (LogInGuestAs(peer) == 0)
        return false;
    std::vector<double> times;
    for (int i = 1; i <= settings.logins; ++i) {
        const Clock::time_point start = Clock::now();
        if (!peer.SendPackage(RankingRequest(static_cast<uint32_t>(i))) || !WaitForFileEnd(peer, static_cast<uint32_t>(i)))
            return false;
        times.push_back(Ms(Clock::now() - start));
    }
    std::printf("  list: %s\n", MedianAndLongest(times).c_str());
    return true;
}

bool MeasurePipelinedLists(uint16_t port, const Settings& settings, CAskingReader& reader)
{
    CRawPeer piper(port, "127.5.0.4");
    if (LogInGuestAs(piper) == 0)
        return false;
    reader.Start();
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= settings.pipelined; ++i)
        if (!piper.SendPackage(RankingRequest(static_cast<uint32_t>(i))))
            return false;
    const bool answered = WaitForFileEnd(piper, static_cast<uint32_t>(settings.pipelined));
    const double total = Ms(Clock::now() - start);
    const std::vector<double> times = reader.Stop();
    std::printf("  %d pipelined lists: last answer after %.0f ms; the reader's %zu questions: %s\n",
                settings.pipelined, total, times.size(), MedianAndLongest(times).c_str());
    return answered && !reader.Failed();
}

bool MeasureMix(uint16_t port, const Settings& settings, int accounts, CAskingReader& reader)
{
    // The four kinds, a quarter of the guests each.
    const auto request = [accounts](int kind, int n) -> std::unique_ptr<qnp::IProtocol> {
        const std::string uid = std::to_string(10001 + (n * 7919) % accounts);
        switch (kind) {
        case 0: return std::make_unique<qnp::CProtocolJSON>(Json("{\"proto\":\"req_user_details\",\"destuid\":" + uid + "}"));
        case 1: return std::make_unique<qnp::CProtocolJSON>(Json("{\"proto\":\"reqhonorlist\",\"uid\":" + uid + "}"));
        case 2: return std::make_unique<qnp::CProtocolJSON>(Json("{\"proto\":\"roomopt\",\"opt\":\"open\"}"));
        default: return std::make_unique<qnp::CReqFileData>(RankingRequest(static_cast<uint32_t>(n + 1)));
        }
    };
    std::vector<std::unique_ptr<CRawPeer>> guests;
    for (int g = 0; g < settings.guests; ++g) {
        guests.push_back(std::make_unique<CRawPeer>(port, "127.6.0." + std::to_string(1 + g / 50),
                                                    CRawPeer::Receive::Small));
        if (LogInGuestAs(*guests.back()) == 0) {
            std::printf("  guest %d was refused\n", g);
            return false;
        }
    }
    reader.Start();
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> senders;
    std::atomic<int> failed{0};
    constexpr int SENDERS = 4;
    for (int t = 0; t < SENDERS; ++t)
        senders.emplace_back([&, t] {
            for (int g = t; g < settings.guests; g += SENDERS)
                for (int n = 0; n < settings.each; ++n)
                    if (!guests[g]->SendPackage(*request(settings.mixOfLists ? 3 : g % 4, n))) {
                        ++failed;
                        break;
                    }
        });
    for (std::thread& sender : senders)
        sender.join();
    const double sent = Ms(Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::seconds(settings.mixSeconds));
    const std::vector<double> times = reader.Stop();
    std::printf("  %s of %d guests x %d requests (all sent after %.0f ms, %d sends failed): the reader's %zu "
                "questions: %s\n",
                settings.mixOfLists ? "lists" : "mix", settings.guests, settings.each, sent, failed.load(), times.size(), MedianAndLongest(times).c_str());
    return !reader.Failed();
}

bool RunCount(const Settings& settings, int accounts, bool withMix)
{
    const std::string data = TempFolder("ranking-bench");
    const Clock::time_point writing = Clock::now();
    if (!WriteRankedAccounts(data + "/accounts.sqlite", accounts, "ranked", "pw", ITERATIONS)) {
        std::fprintf(stderr, "cannot write the accounts\n");
        return false;
    }
    std::printf("%d accounts (written in %.0f ms)\n", accounts, Ms(Clock::now() - writing));
    unsigned port = 0;
    const Clock::time_point starting = Clock::now();
    const pid_t server = StartProcess({settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0",
                                       "--game-port", "0", "--ports-file", data + "/ports", "--crypt-change", "off",
                                       "--hash-iterations", std::to_string(ITERATIONS)},
                                      data + "/ports", port);
    if (!server) {
        std::fprintf(stderr, "the server did not start\n");
        return false;
    }
    std::printf("  start: %.0f ms, resident set %ld KiB\n", Ms(Clock::now() - starting), ResidentKib(server));
    const uint16_t lobby = static_cast<uint16_t>(port);
    CAskingReader reader;
    bool ok = reader.LogIn(lobby) && MeasureLogins(lobby, settings, accounts) && MeasureLists(lobby, settings) &&
              MeasurePipelinedLists(lobby, settings, reader);
    if (ok && withMix)
        ok = MeasureMix(lobby, settings, accounts, reader);
    if (!ok)
        std::printf("  failed\n");
    Stop(server);
    std::filesystem::remove_all(data);
    return ok;
}

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (name == "--server") {
            settings.serverBinary = value();
        } else if (name == "--accounts") {
            settings.accounts.clear();
            std::stringstream list(value());
            for (std::string count; std::getline(list, count, ',');)
                settings.accounts.push_back(std::atoi(count.c_str()));
        } else if (name == "--logins") {
            settings.logins = std::atoi(value().c_str());
        } else if (name == "--pipelined") {
            settings.pipelined = std::atoi(value().c_str());
        } else if (name == "--guests") {
            settings.guests = std::atoi(value().c_str());
        } else if (name == "--each") {
            settings.each = std::atoi(value().c_str());
        } else if (name == "--mix-seconds") {
            settings.mixSeconds = std::atoi(value().c_str());
        } else if (name == "--no-mix") {
            settings.mix = false;
        } else if (name == "--mix-of-lists") {
            settings.mixOfLists = true;
        } else {
            return false;
        }
    }
    return !settings.accounts.empty() && settings.logins > 0 && settings.pipelined > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: ranking_bench [--server PATH] [--accounts N,N,..] [--logins L] [--pipelined P] "
                             "[--guests G] [--each E] [--mix-seconds W] [--no-mix] [--mix-of-lists]\n");
        return 2;
    }
    // Lines leave at once: the server's process is forked from this one.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("server: %s\n", settings.serverBinary.c_str());
    bool ok = true;
    for (size_t i = 0; i < settings.accounts.size(); ++i)
        ok = RunCount(settings, settings.accounts[i], settings.mix && i == 0) && ok;
    return ok ? 0 : 1;
}
