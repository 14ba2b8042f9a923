// The memory a logged-in guest costs a tessoran-server process at its cap of
// sessions. The server starts with --max-sessions N (default 5000) and
// --account-share 0, so guests may take every place; its resident set is
// read, then N guests log in over raw TLS peers from loopback addresses,
// P from each (the default bound per address, 64), one after another; each
// reads only up to its login reply, as a flood's guests do (with --drain,
// every guest then reads all that was sent to it, as a real client does).
// Once the last guest is in and S seconds more (default 5) have passed,
// the resident set is read again: the growth per guest is printed.
//
// Usage: guest_memory_bench [--server PATH] [--guests N] [--per-address P]
//        [--settle S] [--drain]
#include <sys/resource.h>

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
#include "server_process.h"

namespace {

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    int guests = 5000;
    int perAddress = 64;
    int settleSeconds = 5;
    bool drain = false;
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
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (name == "--server")
            settings.serverBinary = value;
        else if (name == "--guests")
            settings.guests = std::atoi(value.c_str());
        else if (name == "--per-address")
            settings.perAddress = std::atoi(value.c_str());
        else if (name == "--settle")
            settings.settleSeconds = std::atoi(value.c_str());
        else
            return false;
    }
    return settings.guests > 0 && settings.perAddress > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: guest_memory_bench [--server PATH] [--guests N] [--per-address P] [--settle S] "
                             "[--drain]\n");
        return 2;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::string data = TempFolder("guest-memory-bench");
    unsigned port = 0;
    const std::string guests = std::to_string(settings.guests);
    const pid_t server = StartProcess(
        {settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0", "--game-port", "0",
         "--ports-file", data + "/ports", "--crypt-change", "off", "--max-sessions", guests, "--account-share", "0",
         "--max-guests-per-address", std::to_string(settings.perAddress), "--idle-timeout", "3600"},
        data + "/ports", port);
    if (server == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = ResidentKib(server);

    std::vector<std::unique_ptr<CRawPeer>> peers;
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < settings.guests; ++i) {
        peers.push_back(std::make_unique<CRawPeer>(static_cast<uint16_t>(port), Address(i / settings.perAddress)));
        if (LogInGuest(*peers.back()) != 0)
            ++failed;
    }
    const double loginSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long atLastLogin = ResidentKib(server);
    const auto settleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(settings.settleSeconds);
    qnp::CRespLobbyLogin none;
    do {
        // Reads what has come; no package has this id.
        for (auto& peer : peers)
            if (settings.drain)
                peer->PollPackage(0xFFFF, none, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < settleEnd);
    const long after = ResidentKib(server);

    const int in = settings.guests - failed;
    std::printf("guests logged in: %d of %d from %d addresses in %.1f s (%s)\n", in, settings.guests,
                (settings.guests + settings.perAddress - 1) / settings.perAddress, loginSeconds,
                settings.drain ? "each reads all it is sent" : "each reads only its login reply");
    std::printf("server resident set: %.1f MiB before, %.1f MiB at the last login, %.1f MiB %d s later\n",
                before / 1024.0, atLastLogin / 1024.0, after / 1024.0, settings.settleSeconds);
    if (in > 0)
        std::printf("per logged-in guest: %.1f KiB (%.1f KiB at the last login)\n",
                    static_cast<double>(after - before) / in, static_cast<double>(atLastLogin - before) / in);
    peers.clear();
    Stop(server);
    std::filesystem::remove_all(data);
    return failed == 0 ? 0 : 1;
}
