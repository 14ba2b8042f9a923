// tessoran-server: the stand-in game, lobby and update server. Without a
// command it serves until SIGINT or SIGTERM; with one it runs that
// administration command and ends (server_options.h lists both).
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "server/admin_commands.h"
#include "server/heap_trim.h"
#include "server/server.h"
#include "server/server_options.h"

int main(int argc, char** argv)
{
    CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
        std::cout << USAGE_TEXT;
        return 0;
    }
    if (!line.error.empty()) {
        std::cerr << "tessoran-server: " << line.error << "\n" << USAGE_TEXT;
        return 2;
    }
    if (!line.command.empty())
        return RunAdminCommand(line, std::cin, std::cout, std::cerr);

    // Writes to a client that has gone are errors, not signals.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    KeepFreedMemoryUntilTrim();
    CServer server(line.options);
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "tessoran-server: " << error << "\n";
        return 1;
    }
    std::thread waiter([&] {
        int signalNumber = 0;
        sigwait(&stopSignals, &signalNumber);
        server.Stop();
    });
    server.Run();
    if (waiter.joinable()) {
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    return 0;
}
