// An update download on a slow link against a tessoran-server process at its
// default deadlines (login time-out 30 s): one peer of the update port asks
// for the signed setup (--setup-bytes, default 3,000,000 bytes of random
// bytes, so its LZ4 block is no smaller) and reads it at a steady rate
// (--rate, default 50 KB/s; raw_peer.h's ReadAtRate), and another asks for
// it and reads nothing (it receives into 4 KiB). Printed: how much the
// reader had and when, whether it came whole or the server closed it
// first; when the server closed the one that never reads (it sends a
// keep-alive every second, which a closed connection answers with a reset
// that the next send reports, so the time is late by up to two seconds).
// Each peer gives up after --limit seconds (default 240).
//
// Usage: slow_download_bench [--server PATH] [--rate BYTES_PER_S] [--setup-bytes N] [--limit S]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/setup_signature.h"
#include "raw_peer.h"
#include "server_process.h"
#include "util/files.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const SETUP_NAME = "_SETUP_SINGLE_KAVREL";

struct Settings {
    std::string serverBinary = TESSORAN_BIN_DIR "/tessoran-server";
    double rate = 50000;
    size_t setupBytes = 3000000;
    int limitSeconds = 240;
};

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A program of random bytes signed by the server's commands into a setup of
// size bytes at data/setup.bin.
bool SignSetup(const Settings& settings, const std::string& data)
{
    std::string program(settings.setupBytes - qnp::SETUP_TRAILER_SIZE, '\0');
    std::mt19937 random(11);
    for (char& byte : program)
        byte = static_cast<char>(random());
    const std::string server = settings.serverBinary + " --data " + data;
    return WriteFileReplacing(data + "/program.bin", program) &&
           std::system((server + " --make-update-key >/dev/null").c_str()) == 0 &&
           std::system((server + " --sign-setup " + data + "/program.bin " + data + "/setup.bin 9.0.0.1").c_str()) == 0;
}

bool AskForTheSetup(CRawPeer& peer)
{
    qnp::CReqFileData request;
    request.requestId = 1;
    request.path = SETUP_NAME;
    return peer.Connected() && peer.StartTls() && peer.SendPackage(request);
}

bool SendKeepAlive(CRawPeer& peer)
{
    qnp::CCheckAct keepAlive;
    keepAlive.tick = 1;
    return peer.SendPackage(keepAlive);
}

// The reader: reads at settings.rate until the last chunk, the server's
// close or the limit.
void ReadSlowly(uint16_t port, const Settings& settings)
{
    CRawPeer peer(port);
    const Clock::time_point start = Clock::now();
    if (!AskForTheSetup(peer)) {
        std::printf("reader: could not ask for the setup\n");
        return;
    }
    FileProgress setup;
    ReadAtRate(
        peer, settings.rate, [&](uint16_t id, qnp::bistream& body) { setup.Take(1, id, body); },
        [&] { return setup.Ended(); }, settings.limitSeconds * 1000);
    std::printf("reader at %.0f B/s: %s after %.1f s, %zu of %u bytes\n", settings.rate,
                setup.Whole() ? "whole" : (setup.Ended() ? "ended short" : "closed or gave up"), SecondsSince(start),
                setup.received, static_cast<unsigned>(setup.storedSize));
}

// The peer that never reads: the time until the server closed it.
void NeverRead(uint16_t port, const Settings& settings)
{
    CRawPeer peer(port, "127.0.0.1", CRawPeer::Receive::Small);
    const Clock::time_point start = Clock::now();
    if (!AskForTheSetup(peer)) {
        std::printf("non-reader: could not ask for the setup\n");
        return;
    }
    while (SecondsSince(start) < settings.limitSeconds) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!SendKeepAlive(peer)) {
            std::printf("non-reader: closed by the server within %.1f s\n", SecondsSince(start));
            return;
        }
    }
    std::printf("non-reader: still open after %d s\n", settings.limitSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--server")
            settings.serverBinary = argv[i + 1];
        else if (name == "--rate")
            settings.rate = std::atof(argv[i + 1]);
        else if (name == "--setup-bytes")
            settings.setupBytes = static_cast<size_t>(std::atol(argv[i + 1]));
        else if (name == "--limit")
            settings.limitSeconds = std::atoi(argv[i + 1]);
    }
    if (settings.rate <= 0 || settings.setupBytes <= qnp::SETUP_TRAILER_SIZE || settings.limitSeconds <= 0) {
        std::fprintf(stderr, "usage: slow_download_bench [--server PATH] [--rate BYTES_PER_S] [--setup-bytes N] "
                             "[--limit S]\n");
        return 2;
    }
    const std::string data = TempFolder("slow-download-bench");
    if (!SignSetup(settings, data)) {
        std::fprintf(stderr, "the signed setup could not be made in %s\n", data.c_str());
        return 1;
    }
    unsigned lobbyPort = 0;
    const pid_t server = StartProcess({settings.serverBinary, "--data", data, "--port", "0", "--update-port", "0",
                                       "--game-port", "0", "--ports-file", data + "/ports", "--crypt-change", "off",
                                       "--setup", data + "/setup.bin"},
                                      data + "/ports", lobbyPort);
    unsigned updatePort = 0;
    std::ifstream(data + "/ports") >> lobbyPort >> updatePort;
    if (server == 0 || updatePort == 0) {
        std::fprintf(stderr, "the server did not start\n");
        Stop(server);
        return 1;
    }
    std::thread reader([&] { ReadSlowly(static_cast<uint16_t>(updatePort), settings); });
    std::thread nonReader([&] { NeverRead(static_cast<uint16_t>(updatePort), settings); });
    reader.join();
    nonReader.join();
    Stop(server);
    std::filesystem::remove_all(data);
    return 0;
}
