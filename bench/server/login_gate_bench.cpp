// The login gate of a tessoran-server process under attack, one scenario a
// run, each printing its figures:
//   shared  the owner logs in from an address with its machine id, someone
//           at the same address makes the failures that refuse the account
//           from there with other machine ids; the owner's result from there
//           with its machine right after, and a minute later;
//   copied  the owner logs in with its machine id, then guessers with a copy
//           of that id from ever new addresses for a minute: how many
//           guesses reach the password check, and how many are told to wait;
//   flood   other players log in one at a time from places they used before
//           (and newcomers from new ones), first alone, then while one
//           account logs in with its right password and its machine from
//           ever new addresses: the median time of their logins.
// Usage: login_gate_bench [--server PATH] [--threads N] [--seconds S]
//        [--hash-threads N] [--iterations N] shared|copied|flood
// The server runs with its default password hashing unless told otherwise;
// pin the run with taskset.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server/login_gate.h"
#include "server/password_hash.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    std::string scenario;
    int threads = 16;
    int seconds = 60;
    int hashThreads = 2;
    uint32_t iterations = DEFAULT_HASH_ITERATIONS;
};

// One login over a new connection; result 0xFF when no reply came.
qnp::CRespLobbyLogin LogIn(uint16_t port, const std::string& from, const std::string& account,
                           const std::string& password, const std::string& machineId)
{
    CRawPeer peer(port, from);
    qnp::CRespLobbyLogin reply;
    if (!SendAccountLogin(peer, account, password, machineId) || !peer.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply))
        reply.result = 0xFF;
    return reply;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* Describe(const qnp::CRespLobbyLogin& reply)
{
    if (reply.result == LOGIN_TEXT)
        return reply.text == LOGIN_TEXT_BAD_CREDENTIALS ? "1 (wrong password)" : "1 (wait)";
    static std::string text;
    text = std::to_string(reply.result);
    return text.c_str();
}

void RunShared(uint16_t port)
{
    const std::string shared = "127.0.0.3";
    std::printf("owner's first login: %s\n", Describe(LogIn(port, shared, "owner", "right", "owner-machine")));
    for (int i = 0; i < 5; ++i)
        LogIn(port, shared, "owner", "wrong", "guesser-" + std::to_string(i));
    std::printf("another machine at the address: %s\n",
                Describe(LogIn(port, shared, "owner", "right", "another-machine")));
    std::printf("owner at once: %s\n", Describe(LogIn(port, shared, "owner", "right", "owner-machine")));
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::printf("owner a minute later: %s\n", Describe(LogIn(port, shared, "owner", "right", "owner-machine")));
}

void RunCopied(uint16_t port, const Settings& settings)
{
    std::printf("owner's first login: %s\n",
                Describe(LogIn(port, "127.0.0.3", "owner", "right", "owner-machine")));
    std::atomic<int> next{0}, checked{0}, waiting{0}, refused{0}, other{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> guessers;
    for (int t = 0; t < settings.threads; ++t)
        guessers.emplace_back([&] {
            while (SecondsSince(start) < settings.seconds) {
                const int n = next++;
                const qnp::CRespLobbyLogin reply =
                    LogIn(port, LoopbackAddress(10, n), "owner", "guess" + std::to_string(n), "owner-machine");
                if (reply.result == LOGIN_TEXT)
                    ++(reply.text == LOGIN_TEXT_BAD_CREDENTIALS ? checked : waiting);
                else
                    ++(reply.result == LOGIN_TOO_MANY_ATTEMPTS ? refused : other);
            }
        });
    for (std::thread& guesser : guessers)
        guesser.join();
    std::printf("guesses in %.1f s: %d, reached the check %d, told to wait %d, refused (9) %d, other %d\n",
                SecondsSince(start), next.load(), checked.load(), waiting.load(), refused.load(), other.load());
}

// The players' logins one at a time, each from the place it used before
// (the newcomers from ever new ones); their times in seconds.
void TimeLogins(uint16_t port, int players, int rounds, int& newcomer, std::vector<double>& known,
                std::vector<double>& newcomers)
{
    for (int round = 0; round < rounds; ++round) {
        for (int p = 0; p < players; ++p) {
            const std::string name = "player" + std::to_string(p);
            Clock::time_point start = Clock::now();
            if (LogIn(port, LoopbackAddress(2, p), name, "pw", name + "-machine").result == LOGIN_OK)
                known.push_back(SecondsSince(start));
            const std::string fresh = "newcomer" + std::to_string(newcomer++);
            start = Clock::now();
            if (LogIn(port, LoopbackAddress(3, newcomer), fresh, "pw", fresh + "-machine").result == LOGIN_OK)
                newcomers.push_back(SecondsSince(start));
        }
    }
}

void RunFlood(uint16_t port, const Settings& settings)
{
    const int players = 4;
    for (int p = 0; p < players; ++p) {
        const std::string name = "player" + std::to_string(p);
        LogIn(port, LoopbackAddress(2, p), name, "pw", name + "-machine");
    }
    LogIn(port, "127.0.0.3", "owner", "right", "owner-machine");
    int newcomer = 0;
    std::vector<double> known, newcomers;
    TimeLogins(port, players, 3, newcomer, known, newcomers);
    std::printf("alone: known logins median %.3f s (%zu), newcomers %.3f s (%zu)\n", Median(known), known.size(),
                Median(newcomers), newcomers.size());

    std::atomic<bool> stop{false};
    std::atomic<int> next{0}, admitted{0}, turnedAway{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> flood;
    for (int t = 0; t < settings.threads; ++t)
        flood.emplace_back([&] {
            while (!stop) {
                const int n = next++;
                const qnp::CRespLobbyLogin reply =
                    LogIn(port, LoopbackAddress(10, n), "owner", "right", "owner-machine");
                ++(reply.result == LOGIN_OK ? admitted : turnedAway);
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    known.clear();
    newcomers.clear();
    TimeLogins(port, players, 3, newcomer, known, newcomers);
    stop = true;
    for (std::thread& thread : flood)
        thread.join();
    const double minutes = SecondsSince(start) / 60;
    std::printf("flood: known logins median %.3f s (%zu), newcomers %.3f s (%zu); "
                "the account's logins let in %.0f a minute, turned away %.0f a minute\n",
                Median(known), known.size(), Median(newcomers), newcomers.size(), admitted / minutes,
                turnedAway / minutes);
}

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (name == "--server")
            settings.serverBinary = value();
        else if (name == "--threads")
            settings.threads = std::atoi(value().c_str());
        else if (name == "--seconds")
            settings.seconds = std::atoi(value().c_str());
        else if (name == "--hash-threads")
            settings.hashThreads = std::atoi(value().c_str());
        else if (name == "--iterations")
            settings.iterations = static_cast<uint32_t>(std::atol(value().c_str()));
        else
            settings.scenario = name;
    }
    return settings.scenario == "shared" || settings.scenario == "copied" || settings.scenario == "flood";
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: login_gate_bench [--server PATH] [--threads N] [--seconds S] "
                             "[--hash-threads N] [--iterations N] shared|copied|flood\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> accounts{{"owner", "right"}};
    for (int p = 0; p < 4; ++p)
        accounts.emplace_back("player" + std::to_string(p), "pw");
    for (int n = 0; n < 30; ++n)
        accounts.emplace_back("newcomer" + std::to_string(n), "pw");
    const std::string data = DataFolderWithAccounts("login-gate-bench", accounts, settings.iterations);
    if (data.empty())
        return 1;
    unsigned port = 0;
    const pid_t server = StartProcess(
        {settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
         "--ports-file", data + "/ports", "--crypt-change", "off", "--hash-threads",
         std::to_string(settings.hashThreads), "--hash-iterations", std::to_string(settings.iterations)},
        data + "/ports", port);
    if (!server) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    if (settings.scenario == "shared")
        RunShared(static_cast<uint16_t>(port));
    else if (settings.scenario == "copied")
        RunCopied(static_cast<uint16_t>(port), settings);
    else
        RunFlood(static_cast<uint16_t>(port), settings);
    Stop(server);
    std::filesystem::remove_all(data);
    return 0;
}
