// Readers of several speeds beside the lobby's traffic on tessoran-server:
// whether the server closes any of them, and what each was told. Each case
// starts a server of its own (--server PATH for another build) with logins
// allowed to be opened ahead by the thousand (--max-unlogged-sessions and
// --max-unlogged-per-address raised, as an operator with a large player
// base sets them) and --max-sessions 10000, --account-share 0:
//
//   chat:  six chatters (guests) each send their allowance at once, 10 lobby
//          lines of 45,000 bytes (the message's limit), twice 11 s apart,
//          reading what they are sent between their sends; readers that
//          read without pause into 4 KiB, at 250 KB/s (a 2 Mbit/s line) and
//          at 50 KB/s (400 kbit/s) with the usual receive buffer.
//   view:  2,000 guests online that read nothing (a lobby view of about
//          290 KB); readers log in (at 150 KB/s into 4 KiB and with the
//          usual buffer, and at 50 KB/s), and a second later 2,400 guests
//          whose logins were opened ahead send them at once; each reader
//          asks the quit question every second.
//   flush: 500 guests that never read (each flush of news costs more, so
//          news waits longer); eight readers that read without pause and
//          ask the quit question every 20 ms; then two waves of 2,400
//          guests whose logins were opened ahead, 3 s apart.
//
// At a case's end every reader and chatter asks the quit question and reads
// at full speed up to its answer (a closed one has none): a line per peer,
// open or closed, the lobby lines it was told and the lines it was told it
// missed.
//
// Usage: lobby_traffic_bench [--server PATH] [chat|view|flush]...  (all three by default)
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "raw_peer.h"
#include "server/lobby_chat.h"
#include "server_process.h"
#include "told_list.h"

namespace {

using Clock = std::chrono::steady_clock;

// The n-th address of a block, 127.b.x.y, for at most 64 guests each.
std::string Address(int block, int n)
{
    ++n;
    return "127." + std::to_string(block) + "." + std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
}

// A peer that reads at its own pace, counting what it is told.
struct Reader {
    std::string name;
    std::unique_ptr<CRawPeer> peer;
    size_t bytesPerSecond = 0;  // 0: without pause
    int64_t askEveryMs = 0;     // 0: asks nothing until the end
    uint32_t uid = 0;
    int lines = 0;              // lobby lines
    int missed = 0;             // lines it was told it missed
    int asked = 0;
    int answers = 0;
    uint64_t bytes = 0;
    bool closed = false;
    ToldList list;
    Clock::time_point lastAsked;
    double budget = 0;

    void Take(uint16_t id, qnp::bistream& body)
    {
        if (id == qnp::PID_CHATMSG) {
            auto line = std::make_unique<qnp::CChatMsg>();
            line->read(body);
            if (line->channel == 0 && line->scope == CHAT_SCOPE_LOBBY) {
                ++lines;
            } else if (line->channel == CHAT_CHANNEL_NOTICE) {
                // "... 错过了大厅里的 N 条消息": the number is the text's only one.
                const size_t digit = line->text.find_first_of("0123456789");
                if (digit != std::string::npos)
                    missed += std::atoi(line->text.c_str() + digit);
            }
        } else if (id == qnp::PID_PROTOCOL_JSON) {
            qnp::CProtocolJSON json;
            json.read(body);
            answers += json.text.find("\"resp_quit\"") != std::string::npos;
        } else {
            list.Apply(id, body);
        }
    }
    PackageHandler Handler()
    {
        return [this](uint16_t id, qnp::bistream& body) { Take(id, body); };
    }
    bool Ask()
    {
        qnp::CProtocolJSON ask;
        ask.text = "{\"proto\":\"req_quit\",\"uid\":0}\n";
        lastAsked = Clock::now();
        ++asked;
        return peer->SendPackage(ask);
    }
    // Reads what its pace allows for elapsed seconds, and asks when due.
    void Step(double elapsed)
    {
        if (closed)
            return;
        size_t most = 1 << 20;
        if (bytesPerSecond > 0) {
            budget = std::min(budget + elapsed * static_cast<double>(bytesPerSecond), 64.0 * 1024);
            most = static_cast<size_t>(budget);
        }
        if (most > 0) {
            const size_t read = peer->ReadPackages(most, Handler());
            bytes += read;
            budget -= static_cast<double>(read);
        }
        if (!peer->IsOpen())
            closed = true;
        else if (askEveryMs > 0 && Clock::now() - lastAsked >= std::chrono::milliseconds(askEveryMs))
            closed = !Ask();
    }
    // Asks the quit question and reads at full speed up to its answer; false
    // when the server closed the connection (or no answer came in a minute).
    bool Fence()
    {
        if (closed)
            return false;
        if (!Ask())
            return !(closed = true);
        // The answers to every question asked before come first.
        const auto end = Clock::now() + std::chrono::minutes(1);
        while (answers < asked && Clock::now() < end) {
            bytes += peer->ReadPackages(1 << 20, Handler(), 10);
            if (!peer->IsOpen())
                return !(closed = true);
        }
        return answers >= asked;
    }
};

// Reads for all readers at their pace until done() (checked every 10 ms).
void ReadAlong(std::vector<std::unique_ptr<Reader>>& readers, const std::function<bool()>& done)
{
    auto last = Clock::now();
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        for (auto& reader : readers)
            reader->Step(elapsed);
    }
}

void ReadFor(std::vector<std::unique_ptr<Reader>>& readers, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    ReadAlong(readers, [&] { return Clock::now() >= end; });
}

std::unique_ptr<Reader> MakeReader(uint16_t port, const std::string& name, const std::string& from,
                                   CRawPeer::Receive receive, size_t bytesPerSecond, int64_t askEveryMs)
{
    auto reader = std::make_unique<Reader>();
    reader->name = name;
    reader->peer = std::make_unique<CRawPeer>(port, from, receive);
    reader->bytesPerSecond = bytesPerSecond;
    reader->askEveryMs = askEveryMs;
    reader->uid = LogInGuestAs(*reader->peer, reader->Handler(), 4096);
    reader->lastAsked = Clock::now();
    return reader;
}

// Fences everyone and prints a line each; the number closed.
int Report(std::vector<std::unique_ptr<Reader>>& readers, int lobbyLines)
{
    int closed = 0;
    for (auto& reader : readers) {
        const bool open = reader->uid != 0 && reader->Fence();
        closed += !open;
        std::printf("  %-34s %s, %d lobby lines%s, told it missed %d, lists %zu players, %.1f MB read\n",
                    reader->name.c_str(), open ? "open  " : "CLOSED", reader->lines,
                    lobbyLines > 0 ? (" of " + std::to_string(lobbyLines)).c_str() : "", reader->missed,
                    reader->list.order.size(), static_cast<double>(reader->bytes) / 1e6);
    }
    return closed;
}

constexpr int THREADS = 8;
using Peers = std::vector<std::vector<std::unique_ptr<CRawPeer>>>;

// Opens count connections of guests from THREADS threads at once, block
// picking their addresses (64 guests an address at most); with login, each
// logs in and then reads nothing, else its TLS handshake is done and it
// waits (LogIn).
Peers Open(uint16_t port, int block, int count, bool login, std::atomic<int>& in)
{
    Peers peers(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            auto& own = peers[static_cast<size_t>(t)];
            for (int i = t; i < count; i += THREADS) {
                own.push_back(std::make_unique<CRawPeer>(port, Address(block, i / 60), CRawPeer::Receive::Small));
                if (login)
                    in += LogInGuestAs(*own.back(), {}, 4096) != 0;
                else
                    own.back()->StartTls();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return peers;
}

// Every opened guest sends its version request and login at once (each
// thread its own), then waits for its reply; the number logged in.
int LogIn(Peers& peers)
{
    std::atomic<int> in{0};
    std::vector<std::thread> threads;
    for (auto& own : peers)
        threads.emplace_back([&] {
            qnp::CReqLobbyVersion version;
            version.version = 0x01000001;
            qnp::CReqLobbyLogin login;
            login.kind = 3;
            for (auto& peer : own)
                peer->SendPackage(version) && peer->SendPackage(login);
            for (auto& peer : own) {
                qnp::CRespLobbyLogin reply;
                in += peer->WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply) && reply.result == 0;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return in;
}

// The readers read along while arrive runs on a thread of its own a second
// from now, and for after seconds more; what arrive answers.
int ReadWhileTheyArrive(std::vector<std::unique_ptr<Reader>>& readers, const std::function<int()>& arrive, double after)
{
    std::atomic<int> arrived{-1};
    std::thread arrivals([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        arrived = arrive();
    });
    ReadAlong(readers, [&] { return arrived >= 0; });
    arrivals.join();
    ReadFor(readers, after);
    return arrived;
}

struct Server {
    pid_t pid = 0;
    std::string data;
    uint16_t port = 0;
    explicit Server(const std::string& binary)
    {
        data = TempFolder("lobby-traffic-bench");
        // What is printed so far leaves before the fork: the child would write it again.
        std::fflush(stdout);
        unsigned bound = 0;
        pid = StartProcess({binary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
                            "--ports-file", data + "/ports", "--crypt-change", "off", "--max-sessions", "10000",
                            "--account-share", "0", "--max-unlogged-sessions", "6000", "--max-unlogged-per-address",
                            "6000", "--idle-timeout", "3600"},
                           data + "/ports", bound);
        port = static_cast<uint16_t>(bound);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Server()
    {
        Stop(pid);
        std::filesystem::remove_all(data);
    }
};

int Chat(const std::string& binary)
{
    constexpr int CHATTERS = 6;
    constexpr int ROUNDS = 2;
    Server server(binary);
    if (!server.pid)
        return -1;
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(MakeReader(server.port, "reader, 4 KiB, without pause", "127.0.0.2", CRawPeer::Receive::Small, 0, 0));
    readers.push_back(MakeReader(server.port, "reader, 250 KB/s", "127.0.0.3", CRawPeer::Receive::Usual, 250000, 0));
    readers.push_back(MakeReader(server.port, "reader, 50 KB/s", "127.0.0.4", CRawPeer::Receive::Usual, 50000, 0));
    for (int c = 0; c < CHATTERS; ++c)
        readers.push_back(MakeReader(server.port, "chatter " + std::to_string(c + 1) + ", without pause",
                                     "127.0.0.5", CRawPeer::Receive::Usual, 0, 0));
    qnp::CChatMsg line;
    line.scope = CHAT_SCOPE_LOBBY;
    line.text.assign(qnp::CChatMsg::MAX_TEXT, 'x');
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t c = readers.size() - CHATTERS; c < readers.size(); ++c)
            for (size_t i = 0; i < CHAT_RATE_COUNT && !readers[c]->closed; ++i)
                readers[c]->closed = !readers[c]->peer->SendPackage(line);
        ReadFor(readers, 11.0);
    }
    // The 250 KB/s reader takes about 22 s for the whole 5.4 MB.
    ReadFor(readers, 12.0);
    std::printf("chat: %d chatters x %d rounds x %zu lines of %zu bytes\n", CHATTERS, ROUNDS, CHAT_RATE_COUNT,
                qnp::CChatMsg::MAX_TEXT);
    return Report(readers, CHATTERS * ROUNDS * static_cast<int>(CHAT_RATE_COUNT));
}

int View(const std::string& binary)
{
    Server server(binary);
    if (!server.pid)
        return -1;
    std::atomic<int> online{0};
    const Peers guests = Open(server.port, 1, 2000, true, online);
    Peers wave = Open(server.port, 2, 2400, false, online);
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(MakeReader(server.port, "reader, 150 KB/s, 4 KiB", "127.0.0.2", CRawPeer::Receive::Small, 150000, 1000));
    readers.push_back(MakeReader(server.port, "reader, 150 KB/s", "127.0.0.3", CRawPeer::Receive::Usual, 150000, 1000));
    readers.push_back(MakeReader(server.port, "reader, 150 KB/s, again", "127.0.0.3", CRawPeer::Receive::Usual, 150000, 1000));
    readers.push_back(MakeReader(server.port, "reader, 50 KB/s", "127.0.0.4", CRawPeer::Receive::Usual, 50000, 1000));
    const int arrived = ReadWhileTheyArrive(readers, [&] { return LogIn(wave); }, 10.0);
    std::printf("view: %d guests online that read nothing, readers log in, a second later %d more arrive at once\n",
                online.load(), arrived);
    return Report(readers, 0);
}

int Flush(const std::string& binary)
{
    Server server(binary);
    if (!server.pid)
        return -1;
    std::atomic<int> idle{0};
    const Peers guests = Open(server.port, 1, 500, true, idle);
    std::vector<Peers> waves;
    waves.push_back(Open(server.port, 2, 2400, false, idle));
    waves.push_back(Open(server.port, 3, 2400, false, idle));
    std::vector<std::unique_ptr<Reader>> readers;
    for (int r = 0; r < 8; ++r)
        readers.push_back(MakeReader(server.port, "reader " + std::to_string(r + 1) + ", without pause",
                                     "127.0.0." + std::to_string(r + 2), CRawPeer::Receive::Usual, 0, 20));
    const int arrived = ReadWhileTheyArrive(readers, [&] {
        const int first = LogIn(waves[0]);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return first + LogIn(waves[1]);
    }, 5.0);
    std::printf("flush: %d guests online that read nothing, then two waves of 2,400 at once (%d in)\n",
                idle.load(), arrived);
    return Report(readers, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string binary = TESSORAN_BIN_DIR "/tessoran-server";
    std::vector<std::string> cases;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--server" && i + 1 < argc)
            binary = argv[++i];
        else if (argument == "chat" || argument == "view" || argument == "flush")
            cases.push_back(argument);
        else {
            std::fprintf(stderr, "usage: lobby_traffic_bench [--server PATH] [chat|view|flush]...\n");
            return 2;
        }
    }
    if (cases.empty())
        cases = {"chat", "view", "flush"};
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    int closed = 0;
    for (const std::string& name : cases) {
        const int result = name == "chat" ? Chat(binary) : name == "view" ? View(binary) : Flush(binary);
        if (result < 0) {
            std::fprintf(stderr, "the server did not start\n");
            return 1;
        }
        std::printf("%s: %d closed\n", name.c_str(), result);
        closed += result;
    }
    return closed == 0 ? 0 : 1;
}
