// The log a tessoran-server process writes under a peer's flood, one flood a
// run: C connections from one loopback address that never log in (default
// 1; a connection the server closes is made anew) send, as fast as the
// server takes them, one of
//   file-data      file data requests for pages that are not there,
//   file-reports   reports of files received,
//   registrations  registrations without a captcha,
// for S seconds (default 60), while another account logs in from another
// address once a second. The server's standard output goes to a file: the
// bytes and lines it wrote from the flood's start to its end and up to the
// server's stop (SIGTERM) are printed, with the bytes a minute.
// Usage: log_flood_bench [--server PATH] [--seconds S] [--connections C]
//        file-data|file-reports|registrations
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server/login_gate.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    std::string flood;
    int seconds = 60;
    int connections = 1;
};

const char* const FLOODER = "127.0.0.9";
const char* const PLAYER = "127.0.0.10";

struct LogSize {
    uintmax_t bytes = 0;
    size_t lines = 0;
};

LogSize SizeOf(const std::string& path)
{
    LogSize size;
    std::ifstream log(path, std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        ++size.lines;
        size.bytes += line.size() + 1;
    }
    return size;
}

// One package of the flood, the n-th.
bool SendOne(CRawPeer& peer, const std::string& flood, int n)
{
    if (flood == "file-data") {
        qnp::CReqFileData request;
        request.requestId = static_cast<uint32_t>(n);
        request.path = "html/missing" + std::to_string(n) + ".html";
        return peer.SendPackage(request);
    }
    if (flood == "file-reports") {
        qnp::CReportFileData report;
        report.requestId = static_cast<uint32_t>(n);
        return peer.SendPackage(report);
    }
    qnp::CReqRegister request;
    request.userName = "flood" + std::to_string(n);
    request.password = "Secret99";
    request.machineId = "0123456789abcdef0123456789abcdef";
    return peer.SendPackage(request);
}

// Floods until stop over one connection at a time, made anew when the
// server closes it; reads what comes back now and then, so that the server
// does not close it for its unread answers.
void Flood(uint16_t port, const std::string& flood, const std::atomic<bool>& stop, std::atomic<long>& sent)
{
    qnp::CProtocolJSON none;
    while (!stop) {
        CRawPeer peer(port, FLOODER);
        if (!peer.StartTls())
            continue;
        for (int n = 0; !stop; ++n) {
            if (!SendOne(peer, flood, n))
                break;
            ++sent;
            if (n % 32 == 31)
                peer.PollPackage(0xFFFF, none, 0);  // no package has this id: only reads
        }
    }
}

bool ParseArguments(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (name == "--server")
            settings.serverBinary = value();
        else if (name == "--seconds")
            settings.seconds = std::atoi(value().c_str());
        else if (name == "--connections")
            settings.connections = std::atoi(value().c_str());
        else
            settings.flood = name;
    }
    return settings.seconds > 0 && settings.connections > 0 &&
           (settings.flood == "file-data" || settings.flood == "file-reports" || settings.flood == "registrations");
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: log_flood_bench [--server PATH] [--seconds S] [--connections C] "
                             "file-data|file-reports|registrations\n");
        return 2;
    }
    // A connection the server closed fails its next write; it is made anew.
    signal(SIGPIPE, SIG_IGN);
    const std::string data = DataFolderWithAccounts("log-flood-bench", {{"player", "pw"}}, 1000);
    if (data.empty())
        return 1;
    const std::string logPath = data + "/log";
    unsigned port = 0;
    const pid_t server =
        StartProcess({settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
                      "--ports-file", data + "/ports", "--crypt-change", "off", "--hash-iterations", "1000"},
                     data + "/ports", port, logPath);
    if (!server) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const LogSize before = SizeOf(logPath);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::vector<std::thread> flooders;
    for (int c = 0; c < settings.connections; ++c)
        flooders.emplace_back([&] { Flood(static_cast<uint16_t>(port), settings.flood, stop, sent); });
    int logins = 0, loggedIn = 0;
    const Clock::time_point start = Clock::now();
    for (Clock::time_point next = start; Clock::now() - start < std::chrono::seconds(settings.seconds);
         next += std::chrono::seconds(1)) {
        std::this_thread::sleep_until(next);
        CRawPeer player(static_cast<uint16_t>(port), PLAYER);
        qnp::CRespLobbyLogin reply;
        ++logins;
        if (SendAccountLogin(player, "player", "pw", "player-machine") &&
            player.WaitForPackage(qnp::PID_RESPLOBBYLOGIN, reply) && reply.result == LOGIN_OK)
            ++loggedIn;
    }
    stop = true;
    for (std::thread& flooder : flooders)
        flooder.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const LogSize during = SizeOf(logPath);
    Stop(server);
    const LogSize after = SizeOf(logPath);
    const uintmax_t bytes = after.bytes - before.bytes;
    std::printf("%s flood, %d connection(s) from %s for %.1f s: %ld packages sent; the other account's logins: "
                "%d of %d\n",
                settings.flood.c_str(), settings.connections, FLOODER, seconds, sent.load(), loggedIn, logins);
    std::printf("log: %zu lines, %ju bytes during the flood; %zu lines, %ju bytes with the stop; %.0f bytes a minute\n",
                during.lines - before.lines, during.bytes - before.bytes, after.lines - before.lines, bytes,
                static_cast<double>(bytes) * 60 / seconds);
    std::filesystem::remove_all(data);
    return 0;
}
