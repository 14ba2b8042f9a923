// Real users on a distant line while a flood of new connections from fresh
// loopback addresses comes to a tessoran-server process, one flood a run:
//   logins    F connections at once, each a login at a new name from a
//             fresh address, made again as soon as it is answered or
//             closed, and N newcomers, each a TLS connection from a fresh
//             address held half a second, then another;
//   pictures  R fresh addresses a second, each connecting and asking for
//             one captcha picture, the connection then held open (at most
//             H held: beyond, the oldest is closed; H 0: held until the
//             server closes it);
//   connects  R fresh addresses a second, each only connecting (no TLS),
//             held as the pictures' are.
// After the flood has run W seconds, U users come one every 0.5 s, each
// from an address of its own through a relay that holds every byte D ms
// each way (a round trip of 2D): a captcha picture on a connection of its
// own, read as a user reads it, then the registration on another (with a
// security answer: two hashes), given the registration program's 25 s and
// timed from its request to its answer (a misread picture, told 13, is
// followed by another picture and another try, at most three in all); a login of an existing account
// from a known place; and an update check (the setup's information). Each
// is counted as done, dropped (the connection closed before its answer) or
// unanswered. The server's resident set at its highest is printed too.
// Usage: arrival_flood_bench [--server PATH] [--delay-ms D] [--users U]
//        [--warmup W] [--flood F] [--newcomers N] [--rate R] [--held H]
//        [--iterations N] [--log FILE] logins|pictures|connects
// Pin the run with taskset.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "captcha_reader.h"
#include "delay_relay.h"
#include "qnp/messages_files.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server/captcha.h"
#include "server/captcha_image.h"
#include "server/login_gate.h"
#include "server/password_hash.h"
#include "server/registration.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    std::string flood;
    int delayMs = 25;
    int users = 6;
    int warmupSeconds = 10;
    int floodConnections = 250;
    int newcomers = 8;
    double rate = 20;
    size_t held = 250;
    uint32_t iterations = DEFAULT_HASH_ITERATIONS;
    std::string log = "/dev/null";  // where the server's output goes
};

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What became of one user's request.
enum class Outcome { Done, Refused, Dropped, Unanswered, NotTried };

const char* Name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::Refused: return "refused";
    case Outcome::Dropped: return "dropped";
    case Outcome::Unanswered: return "unanswered";
    default: return "not tried";
    }
}

// Waits for a package of id on peer for up to waitMs; Dropped when the
// connection closed first.
Outcome Await(CRawPeer& peer, uint16_t id, qnp::IProtocol& message, int waitMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < end) {
        if (peer.PollPackage(id, message, 50))
            return Outcome::Done;
        if (!peer.IsOpen())
            return peer.PollPackage(id, message) ? Outcome::Done : Outcome::Dropped;
    }
    return Outcome::Unanswered;
}

struct UserResult {
    Outcome picture = Outcome::Unanswered;
    Outcome registration = Outcome::NotTried;  // without a picture
    double registrationSeconds = 0;
    int registrationResult = -1;
    Outcome login = Outcome::Unanswered;
    double loginSeconds = 0;
    Outcome updateCheck = Outcome::Unanswered;
};

// One user through its relays: picture, registration, login, update check.
UserResult RunUser(uint16_t lobbyPort, uint16_t updatePort, int index, const Settings& settings)
{
    const std::string from = LoopbackAddress(200, index);
    CDelayRelay lobby(lobbyPort, from, settings.delayMs);
    CDelayRelay update(updatePort, from, settings.delayMs);
    UserResult result;
    constexpr int WAIT_MS = 25000;

    // A user who misread the picture asks for another and tries again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        qnp::CRespGVC picture;
        {
            CRawPeer peer(lobby.Port());
            qnp::CReqGVC request;
            request.kind = 4;
            result.picture = peer.StartTls() && peer.SendPackage(request)
                                 ? Await(peer, qnp::PID_RESP_GVC, picture, WAIT_MS)
                                 : Outcome::Dropped;
            if (result.picture == Outcome::Done && picture.length == 0)
                result.picture = Outcome::Refused;
        }
        if (result.picture != Outcome::Done)
            break;
        const std::vector<uint8_t> png(picture.picture.begin(), picture.picture.begin() + picture.length);
        qnp::CReqRegister request;
        request.userName = "user" + std::to_string(index);
        request.password = "Secret99";
        request.email = "player@example.cn";
        request.question = "城市";
        request.answer = "北京";
        request.realName = "王小明";
        request.idCard = "11010119900101123X";
        request.phone = "1380000" + std::to_string(1000 + index);
        char machine[33];
        std::snprintf(machine, sizeof machine, "%032x", 0xbe00 + index);
        request.machineId = machine;
        request.captchaId = picture.captchaId;
        request.captchaText = ReadCaptcha(png);
        CRawPeer peer(lobby.Port());
        const Clock::time_point start = Clock::now();
        qnp::CRespRegister reply;
        result.registration = peer.StartTls() && peer.SendPackage(request)
                                  ? Await(peer, qnp::PID_RESPREGISTER, reply, WAIT_MS)
                                  : Outcome::Dropped;
        result.registrationSeconds = SecondsSince(start);
        result.registrationResult = result.registration == Outcome::Done ? reply.result : -1;
        if (result.registration == Outcome::Done && reply.result != REGISTER_OK)
            result.registration = Outcome::Refused;
        if (result.registrationResult != REGISTER_BAD_CAPTCHA)
            break;
    }
    {
        CRawPeer peer(lobby.Port());
        const Clock::time_point start = Clock::now();
        qnp::CRespLobbyLogin reply;
        const std::string name = "player" + std::to_string(index);
        result.login = SendAccountLogin(peer, name, "pw", name + "-machine")
                           ? Await(peer, qnp::PID_RESPLOBBYLOGIN, reply, WAIT_MS)
                           : Outcome::Dropped;
        result.loginSeconds = SecondsSince(start);
        if (result.login == Outcome::Done && reply.result != LOGIN_OK)
            result.login = Outcome::Refused;
    }
    {
        CRawPeer peer(update.Port());
        qnp::CReqFileInfo request;
        request.requestId = 1;
        request.path = "_SETUP_SINGLE_KAVREL";
        qnp::CRespFileInfo reply;
        result.updateCheck = peer.StartTls() && peer.SendPackage(request)
                                 ? Await(peer, qnp::PID_RESPFILEINFO, reply, WAIT_MS)
                                 : Outcome::Dropped;
    }
    return result;
}

// Connections held open, oldest first, at most a bound (0: none but by age).
class CHeldPeers {
public:
    explicit CHeldPeers(size_t most) : m_Most(most) {}
    void Add(std::unique_ptr<CRawPeer> peer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Peers.push_back({Clock::now(), std::move(peer)});
        // Past the login time-out the server has closed them anyway.
        while ((m_Most > 0 && m_Peers.size() > m_Most) ||
               (!m_Peers.empty() && SecondsSince(m_Peers.front().since) > 35))
            m_Peers.pop_front();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Peers.clear();
    }

private:
    struct Held {
        Clock::time_point since;
        std::unique_ptr<CRawPeer> peer;
    };
    const size_t m_Most;
    std::mutex m_Mutex;
    std::deque<Held> m_Peers;
};

class CFlood {
public:
    CFlood(uint16_t port, const Settings& settings) : m_Port(port), m_Settings(settings), m_Held(settings.held) {}
    ~CFlood() { Stop(); }

    void Start()
    {
        m_Start = Clock::now();
        if (m_Settings.flood == "logins") {
            for (int t = 0; t < m_Settings.floodConnections; ++t)
                m_Threads.emplace_back([this] { LogInAtNewNames(); });
            for (int t = 0; t < m_Settings.newcomers; ++t)
                m_Threads.emplace_back([this] { Newcomers(); });
        } else {
            // Enough threads that the rate holds while handshakes wait.
            for (int t = 0; t < 32; ++t)
                m_Threads.emplace_back([this] { Paced(); });
        }
    }
    void Stop()
    {
        m_Stop = true;
        for (std::thread& thread : m_Threads)
            thread.join();
        m_Threads.clear();
        m_Held.Clear();
    }
    void Print() const
    {
        const double seconds = SecondsSince(m_Start);
        std::printf("flood: %d connections in %.1f s (%.1f a second), %d answered, %d closed or failed before\n",
                    m_Made.load(), seconds, m_Made / seconds, m_Answered.load(), m_Failed.load());
    }

private:
    void LogInAtNewNames()
    {
        while (!m_Stop) {
            const int n = m_Next++;
            CRawPeer peer(m_Port, LoopbackAddress(10, n));
            ++m_Made;
            const std::string name = "flood" + std::to_string(n % 100000);
            qnp::CRespLobbyLogin reply;
            if (SendAccountLogin(peer, name, "wrong-password", "") &&
                Await(peer, qnp::PID_RESPLOBBYLOGIN, reply, 60000) == Outcome::Done)
                ++m_Answered;
            else
                ++m_Failed;
        }
    }
    void Newcomers()
    {
        while (!m_Stop) {
            CRawPeer peer(m_Port, LoopbackAddress(100, m_NextNewcomer++));
            ++m_Made;
            if (!peer.StartTls())
                ++m_Failed;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    void Paced()
    {
        while (!m_Stop) {
            const int n = m_Next++;
            const Clock::time_point due =
                m_Start + std::chrono::microseconds(static_cast<int64_t>(n * 1e6 / m_Settings.rate));
            while (!m_Stop && Clock::now() < due)
                std::this_thread::sleep_for(
                    std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50)));
            if (m_Stop)
                return;
            auto peer = std::make_unique<CRawPeer>(m_Port, LoopbackAddress(10, n));
            ++m_Made;
            if (m_Settings.flood == "pictures") {
                qnp::CReqGVC request;
                request.kind = 4;
                qnp::CRespGVC picture;
                if (peer->StartTls() && peer->SendPackage(request) &&
                    Await(*peer, qnp::PID_RESP_GVC, picture, 5000) == Outcome::Done)
                    ++m_Answered;
                else
                    ++m_Failed;
            }
            m_Held.Add(std::move(peer));
        }
    }

    const uint16_t m_Port;
    const Settings& m_Settings;
    CHeldPeers m_Held;
    Clock::time_point m_Start;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Next{0}, m_NextNewcomer{0}, m_Made{0}, m_Answered{0}, m_Failed{0};
    std::vector<std::thread> m_Threads;
};

// How many of n drawn pictures the reader reads right.
int ReaderCheck(int n)
{
    int right = 0;
    for (int i = 0; i < n; ++i) {
        const std::string answer = NewCaptchaAnswer();
        right += ReadCaptcha(DrawCaptcha(answer, static_cast<uint32_t>(i) * 2654435761u)) == answer ? 1 : 0;
    }
    return right;
}

void PrintUsers(const std::vector<UserResult>& results)
{
    auto count = [&](auto field, Outcome outcome) {
        return std::count_if(results.begin(), results.end(), [&](const UserResult& r) { return r.*field == outcome; });
    };
    std::vector<double> registrations, logins;
    for (const UserResult& r : results) {
        if (r.registration == Outcome::Done)
            registrations.push_back(r.registrationSeconds);
        if (r.login == Outcome::Done)
            logins.push_back(r.loginSeconds);
    }
    std::sort(registrations.begin(), registrations.end());
    std::sort(logins.begin(), logins.end());
    for (const auto& [what, field] : {std::pair{"pictures", &UserResult::picture},
                                      std::pair{"registrations", &UserResult::registration},
                                      std::pair{"logins", &UserResult::login},
                                      std::pair{"update checks", &UserResult::updateCheck}}) {
        std::printf("%s:", what);
        for (Outcome outcome :
             {Outcome::Done, Outcome::Refused, Outcome::Dropped, Outcome::Unanswered, Outcome::NotTried})
            std::printf(" %s %ld", Name(outcome), static_cast<long>(count(field, outcome)));
        std::printf("\n");
    }
    if (!registrations.empty())
        std::printf("registration times: %.2f - %.2f s (median %.2f)\n", registrations.front(), registrations.back(),
                    registrations[registrations.size() / 2]);
    if (!logins.empty())
        std::printf("login times: %.2f - %.2f s (median %.2f)\n", logins.front(), logins.back(),
                    logins[logins.size() / 2]);
    for (size_t i = 0; i < results.size(); ++i)
        if (results[i].registration == Outcome::Refused)
            std::printf("user %zu's registration answered %d\n", i, results[i].registrationResult);
}

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (name == "--server")
            settings.serverBinary = value();
        else if (name == "--delay-ms")
            settings.delayMs = std::atoi(value().c_str());
        else if (name == "--users")
            settings.users = std::atoi(value().c_str());
        else if (name == "--warmup")
            settings.warmupSeconds = std::atoi(value().c_str());
        else if (name == "--flood")
            settings.floodConnections = std::atoi(value().c_str());
        else if (name == "--newcomers")
            settings.newcomers = std::atoi(value().c_str());
        else if (name == "--rate")
            settings.rate = std::atof(value().c_str());
        else if (name == "--held")
            settings.held = static_cast<size_t>(std::atol(value().c_str()));
        else if (name == "--iterations")
            settings.iterations = static_cast<uint32_t>(std::atol(value().c_str()));
        else if (name == "--log")
            settings.log = value();
        else
            settings.flood = name;
    }
    return settings.flood == "logins" || settings.flood == "pictures" || settings.flood == "connects";
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: arrival_flood_bench [--server PATH] [--delay-ms D] [--users U] [--warmup W] "
                             "[--flood F] [--newcomers N] [--rate R] [--held H] [--iterations N] [--log FILE] "
                             "logins|pictures|connects\n");
        return 2;
    }
    RaiseDescriptorLimit();
    // A write to a connection the server closed fails instead of ending the run.
    signal(SIGPIPE, SIG_IGN);
    std::printf("the captcha reader reads %d of 1000 drawn pictures right\n", ReaderCheck(1000));
    std::fflush(stdout);
    std::vector<std::pair<std::string, std::string>> accounts;
    for (int p = 0; p < settings.users; ++p)
        accounts.emplace_back("player" + std::to_string(p), "pw");
    const std::string data = DataFolderWithAccounts("arrival-flood-bench", accounts, settings.iterations);
    if (data.empty())
        return 1;
    unsigned lobbyPort = 0;
    const pid_t server = StartProcess(
        {settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
         "--ports-file", data + "/ports", "--crypt-change", "off", "--hash-iterations",
         std::to_string(settings.iterations)},
        data + "/ports", lobbyPort, settings.log);
    if (!server) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    unsigned updatePort = 0;
    {
        FILE* ports = std::fopen((data + "/ports").c_str(), "r");
        unsigned lobby = 0;
        if (!ports || std::fscanf(ports, "%u %u", &lobby, &updatePort) != 2)
            return 1;
        std::fclose(ports);
    }
    // Each user logs in once alone, so its place is known to its account.
    for (int u = 0; u < settings.users; ++u) {
        CRawPeer peer(static_cast<uint16_t>(lobbyPort), LoopbackAddress(200, u));
        const std::string name = "player" + std::to_string(u);
        LogInAccount(peer, name, "pw", name + "-machine");
    }
    const long restKib = ResidentKib(server);

    CFlood flood(static_cast<uint16_t>(lobbyPort), settings);
    flood.Start();
    std::this_thread::sleep_for(std::chrono::seconds(settings.warmupSeconds));
    std::vector<UserResult> results(static_cast<size_t>(settings.users));
    std::vector<std::thread> users;
    for (int u = 0; u < settings.users; ++u) {
        users.emplace_back([&, u] {
            results[static_cast<size_t>(u)] =
                RunUser(static_cast<uint16_t>(lobbyPort), static_cast<uint16_t>(updatePort), u, settings);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (std::thread& user : users)
        user.join();
    flood.Print();
    flood.Stop();
    PrintUsers(results);
    std::printf("server resident set: %ld KiB at rest, %ld KiB at its highest\n", restKib, PeakResidentKib(server));
    Stop(server);
    std::filesystem::remove_all(data);
    return 0;
}
