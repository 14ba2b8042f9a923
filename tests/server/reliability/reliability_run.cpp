// The reliability run: four scripted people play seeded hands at one table
// of a tessoran-server process with short turn limits, and are dropped at
// random (the socket closed, or the connection reset as when the program is
// killed) and log in again into their kept seats. Per hand, what each
// person saw (the snapshot's history after a new login, then the relayed
// plays) is compared with the hand the server stored. Part way through the
// server itself is killed with SIGKILL in the middle of a hand and started
// again on the same data: every hand whose result a person received must be
// stored, and every stored hand must be whole.
//
//   reliability_run [--hands N] [--kill-after K] [--drop-every P] [--seed S] [--server PATH]
//
// N hands in all (default 1000); the server is killed once K hands are done
// (default N / 2); on average one drop every P plays (default 120). Prints
// the figures; exits 0 when nothing was lost, duplicated or reordered and
// the stored hands check out (the run's folder is then removed; otherwise it
// is kept, with the server's log). RELIABILITY_DEBUG=1 prints every hand a
// person saw otherwise than it was stored.

#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/win32.h"
#include "run_client.h"
#include "server/account_store.h"
#include "server/certificate_authority.h"
#include "server/saved_game_store.h"
#include "server/table_messages.h"
#include "util/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SEATS = 4;
constexpr int64_t STALL_LIMIT_MS = 60000;  // no hand finished for this long: the run fails
constexpr int64_t MAX_REJOIN_PAUSE_MS = 300;
const char* const PASSWORD = "reliable-pw";

struct RunSettings {
    int hands = 1000;
    int killAfter = -1;
    int dropEvery = 120;
    uint32_t seed = 20261213;
    std::string serverBinary = std::string(TESSORAN_BIN_DIR) + "/tessoran-server";
};

int64_t NowMs()
{
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool ParseSettings(int argc, char** argv, RunSettings& settings)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--hands")
            settings.hands = std::max(1, std::atoi(value.c_str()));
        else if (name == "--kill-after")
            settings.killAfter = std::atoi(value.c_str());
        else if (name == "--drop-every")
            settings.dropEvery = std::max(1, std::atoi(value.c_str()));
        else if (name == "--seed")
            settings.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (name == "--server")
            settings.serverBinary = value;
        else
            return false;
    }
    if (argc % 2 == 0)
        return false;
    if (settings.killAfter < 0)
        settings.killAfter = settings.hands / 2;
    return true;
}

// Runs the server program with arguments; waits for it when wait is set.
pid_t RunServer(const std::string& binary, const std::vector<std::string>& arguments, const std::string& logFile,
                bool wait)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (wait && pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? pid : -1;
    }
    return pid;
}

// The lobby port the server wrote (its first port; the game service listens there too), 0 while none.
uint16_t ReadLobbyPort(const std::string& portsFile)
{
    std::ifstream ports(portsFile);
    unsigned lobby = 0, update = 0, game = 0;
    ports >> lobby >> update >> game;
    return static_cast<uint16_t>(lobby);
}

struct Figures {
    int handsCompared = 0;         // (person, hand) pairs with the result seen
    int partialCompared = 0;       // (person, hand) pairs cut by a drop, compared as a prefix
    int lost = 0;
    int duplicated = 0;
    int reordered = 0;
    int prefixMismatches = 0;
    int resultsWithoutStoredHand = 0;
    int storedHands = 0;
    int brokenStoredHands = 0;
    int standingMismatches = 0;
};

using Key = std::pair<uint32_t, std::vector<uint8_t>>;  // uid, its dealt cards sorted

std::string Text(const PlayList& plays)
{
    std::string text;
    for (const auto& [seat, cards] : plays) {
        text += std::to_string(seat) + ":";
        for (uint8_t card : cards)
            text += std::to_string(card) + ",";
        text += " ";
    }
    return text;
}

void Compare(const PlayList& seen, const PlayList& stored, Figures& figures)
{
    if (seen == stored)
        return;
    if (getenv("RELIABILITY_DEBUG"))
        std::fprintf(stderr, "seen   %s\nstored %s\n\n", Text(seen).c_str(), Text(stored).c_str());
    std::map<std::pair<int, std::vector<uint8_t>>, int> count;
    for (const auto& play : stored)
        ++count[play];
    for (const auto& play : seen)
        --count[play];
    int lost = 0, duplicated = 0;
    for (const auto& [play, left] : count) {
        lost += std::max(left, 0);
        duplicated += std::max(-left, 0);
    }
    figures.lost += lost;
    figures.duplicated += duplicated;
    if (lost == 0 && duplicated == 0)
        ++figures.reordered;
}

// The plays of a record's bytes (seat << 6 | card, a pass its seat bits
// alone) as the people saw them: a new play at each change of seat and
// after each pass (a seat may pass and then lead when the trick comes back
// to its side).
PlayList RecordPlays(const std::vector<uint8_t>& record)
{
    PlayList plays;
    for (size_t i = SAVED_RECORD_FIXED_SIZE; i < record.size(); ++i) {
        const int seat = record[i] >> 6;
        const uint8_t card = record[i] & 0x3F;
        if (plays.empty() || plays.back().first != seat || card == 0 || plays.back().second.empty())
            plays.push_back({seat, {}});
        if (card != 0)
            plays.back().second.push_back(card);
    }
    return plays;
}

// A stored hand is whole when its record reads back, every seat played only
// cards it was dealt, and one side has played out all of its cards.
bool WholeHand(const SavedGame& game)
{
    const std::vector<SavedGamePlay> plays = ReadSavedGamePlays(game.record);
    if (plays.empty())
        return false;
    std::array<std::vector<uint8_t>, SEATS> left;
    for (size_t i = 0; i < game.hand.deal.cards.size(); ++i)
        left[i % SEATS].push_back(game.hand.deal.cards[i]);
    for (const SavedGamePlay& play : plays) {
        if (play.seat >= SEATS)
            return false;
        for (uint8_t card : play.cards) {
            auto held = std::find(left[play.seat].begin(), left[play.seat].end(), card);
            if (held == left[play.seat].end())
                return false;
            left[play.seat].erase(held);
        }
    }
    return (left[0].empty() && left[2].empty()) || (left[1].empty() && left[3].empty());
}

}  // namespace

int main(int argc, char** argv)
{
    RunSettings settings;
    if (!ParseSettings(argc, argv, settings)) {
        std::fprintf(stderr, "usage: reliability_run [--hands N] [--kill-after K] [--drop-every P] [--seed S] "
                             "[--server PATH]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessoran-reliability-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    QCoreApplication application(argc, argv);
    const std::string data = folder + "/data";
    const std::string portsFile = folder + "/ports";
    const std::string logFile = folder + "/server.log";
    std::filesystem::create_directories(data);
    ServerCertificateFiles files;
    std::string error;
    if (!EnsureServerCertificates(data, "127.0.0.1", files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    WriteSetting("TlsCaFile", files.caFile);

    const std::vector<std::string> common = {"--data", data, "--hash-iterations", "1000"};
    for (int seat = 0; seat < SEATS; ++seat) {
        std::vector<std::string> add = common;
        add.insert(add.end(), {"--add-account", "reliable" + std::to_string(seat), PASSWORD});
        if (RunServer(settings.serverBinary, add, logFile, true) < 0) {
            std::fprintf(stderr, "cannot add the accounts (see %s)\n", logFile.c_str());
            return 1;
        }
    }
    std::vector<std::string> serve = common;
    serve.insert(serve.end(), {"--port", "0", "--game-port", "0", "--update-port", "0", "--ports-file", portsFile,
                               "--rooms", "1", "--tables", "1", "--turn-time-first", "1", "--turn-time", "1",
                               "--turn-time-short", "1", "--computer-delay", "0", "--computer-deal-delay", "0",
                               "--table-tick", "5", "--seat-hold", "30", "--idle-timeout", "60"});
    // The deals follow the seed and the hand's number at its table, which
    // starts again at 0 with the process: each start has its own seed, so
    // that a hand is known by its deal.
    uint32_t starts = 0;
    const auto startServer = [&]() -> pid_t {
        std::filesystem::remove(portsFile);
        std::vector<std::string> arguments = serve;
        const uint64_t seed = settings.seed + (static_cast<uint64_t>(++starts) << 32);
        arguments.insert(arguments.end(), {"--deal-seed", std::to_string(seed)});
        const pid_t pid = RunServer(settings.serverBinary, arguments, logFile, false);
        for (int i = 0; i < 2000 && ReadLobbyPort(portsFile) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ReadLobbyPort(portsFile) == 0 ? -1 : pid;
    };
    pid_t server = startServer();
    if (server < 0) {
        std::fprintf(stderr, "the server did not start (see %s)\n", logFile.c_str());
        return 1;
    }
    uint16_t port = ReadLobbyPort(portsFile);

    std::vector<std::unique_ptr<CRunClient>> clients;
    for (int seat = 0; seat < SEATS; ++seat)
        clients.push_back(std::make_unique<CRunClient>(seat, "reliable" + std::to_string(seat), PASSWORD));

    std::mt19937 random(settings.seed);
    int handsDone = 0;  // the most results any one person saw
    int drops = 0, closes = 0, kills = 0;
    bool serverKilled = false;
    int killAtPlay = -1;
    int64_t lastProgressMs = NowMs();
    size_t lastFinished = 0;
    const Clock::time_point began = Clock::now();
    size_t playsSeen = 0;
    bool stalled = false;

    while (handsDone < settings.hands) {
        ProcessMessages();
        const int64_t now = NowMs();
        const bool allSeated =
            std::all_of(clients.begin(), clients.end(), [](const auto& client) { return client->Seated(); });
        for (auto& client : clients)
            client->Step(now, port, allSeated);

        // Hands finished: the result reached someone.
        for (const auto& client : clients)
            handsDone = std::max(handsDone, client->Results());
        size_t plays = 0;
        for (const auto& client : clients)
            plays = std::max(plays, client->PlaysThisHand());
        if (static_cast<size_t>(handsDone) != lastFinished) {
            lastFinished = static_cast<size_t>(handsDone);
            lastProgressMs = now;
        } else if (now - lastProgressMs > STALL_LIMIT_MS) {
            std::fprintf(stderr, "no hand finished for %lld s; stopping\n",
                         static_cast<long long>(STALL_LIMIT_MS / 1000));
            stalled = true;
            break;
        }

        // The server's own death, once, in the middle of a hand.
        if (!serverKilled && handsDone >= settings.killAfter) {
            if (killAtPlay < 0)
                killAtPlay = 5 + static_cast<int>(random() % 60);
            if (static_cast<int>(plays) >= killAtPlay) {
                kill(server, SIGKILL);
                waitpid(server, nullptr, 0);
                serverKilled = true;
                server = startServer();
                if (server < 0) {
                    std::fprintf(stderr, "the server did not start again (see %s)\n", logFile.c_str());
                    return 1;
                }
                port = ReadLobbyPort(portsFile);
            }
        }

        // People dropped at random, as the plays go by.
        if (plays > playsSeen) {
            for (size_t i = playsSeen; i < plays; ++i) {
                if (random() % static_cast<unsigned>(settings.dropEvery) != 0)
                    continue;
                CRunClient& victim = *clients[random() % SEATS];
                if (!victim.Online())
                    continue;
                const bool killed = random() % 2 == 0;
                victim.Drop(killed ? CRunClient::DropKind::Kill : CRunClient::DropKind::CloseSocket, now,
                            static_cast<int64_t>(random() % MAX_REJOIN_PAUSE_MS));
                ++drops;
                (killed ? kills : closes) += 1;
            }
        }
        playsSeen = plays;
        usleep(200);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    // The last results are written before they are sent; a clean stop closes the store.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    // What the server stored.
    CSavedGameStore store;
    if (!store.Open(data + "/accounts.sqlite", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Figures figures;
    std::map<Key, PlayList> storedByKey;
    std::map<uint32_t, int> storedPerUid;
    for (uint32_t saveId = 1, missing = 0; missing < 50; ++saveId) {
        std::optional<SavedGame> game = store.Find(saveId);
        if (!game) {
            ++missing;
            continue;
        }
        missing = 0;
        ++figures.storedHands;
        if (!WholeHand(*game)) {
            ++figures.brokenStoredHands;
            continue;
        }
        const PlayList plays = RecordPlays(game->record);
        for (int seat = 0; seat < SEATS; ++seat) {
            std::vector<uint8_t> dealt;
            for (size_t i = static_cast<size_t>(seat); i < game->hand.deal.cards.size(); i += SEATS)
                dealt.push_back(game->hand.deal.cards[i]);
            std::sort(dealt.begin(), dealt.end());
            const uint32_t uid = game->hand.uids[static_cast<size_t>(seat)];
            storedByKey[{uid, dealt}] = plays;
            ++storedPerUid[uid];
        }
    }

    // Each person's view of each hand against the stored hand.
    int logins = 0, rejoins = 0, snapshots = 0, stray = 0, refusedLogins = 0;
    for (const auto& client : clients) {
        logins += client->m_Logins;
        rejoins += client->m_Rejoins;
        snapshots += client->m_Snapshots;
        stray += client->m_StrayPlays + client->m_ResultsWithoutHand;
        refusedLogins += client->m_LoginRefusals;
        for (const HandLog& log : client->Logs()) {
            auto stored = storedByKey.find({client->Uid(), log.dealt});
            if (log.result) {
                if (stored == storedByKey.end()) {
                    ++figures.resultsWithoutStoredHand;
                    continue;
                }
                ++figures.handsCompared;
                Compare(log.plays, stored->second, figures);
            } else if (stored != storedByKey.end()) {
                // Cut by a drop: what it saw must begin the stored hand.
                ++figures.partialCompared;
                const PlayList& all = stored->second;
                if (log.plays.size() > all.size() || !std::equal(log.plays.begin(), log.plays.end(), all.begin()))
                    ++figures.prefixMismatches;
            }
        }
    }
    // Each account's game counts against the hands stored with it.
    CAccountStore accounts;
    if (accounts.Open(data + "/accounts.sqlite", error)) {
        for (const auto& client : clients) {
            const CGameDataItems items = CGameDataItems::FromText(accounts.GameDataText(client->Uid()));
            if (items.Get("wi") + items.Get("lo") + items.Get("dr") != storedPerUid[client->Uid()])
                ++figures.standingMismatches;
        }
    }
    clients.clear();

    std::printf("reliability run: %d hands in %.1f s (server killed and restarted once: %s)\n", handsDone, seconds,
                serverKilled ? "yes" : "no");
    std::printf("  drops: %d (%d sockets closed, %d connections reset); logins %d, of them into a running hand %d, "
                "snapshots %d; refused logins %d\n",
                drops, closes, kills, logins, rejoins, snapshots, refusedLogins);
    std::printf("  stored hands: %d, not whole: %d; accounts whose game counts differ from their stored hands: %d\n",
                figures.storedHands, figures.brokenStoredHands, figures.standingMismatches);
    std::printf("  per person and hand: %d compared whole, %d cut by a drop compared as a prefix\n",
                figures.handsCompared, figures.partialCompared);
    std::printf("  plays lost %d, duplicated %d, hands reordered %d, prefixes differing %d, results without a stored "
                "hand %d, plays or results outside a known hand %d\n",
                figures.lost, figures.duplicated, figures.reordered, figures.prefixMismatches,
                figures.resultsWithoutStoredHand, stray);
    std::printf("  data: %s\n", folder.c_str());
    const bool clean = !stalled && serverKilled == (settings.killAfter < settings.hands) && figures.lost == 0 &&
                       figures.duplicated == 0 && figures.reordered == 0 && figures.prefixMismatches == 0 &&
                       figures.resultsWithoutStoredHand == 0 && figures.brokenStoredHands == 0 &&
                       figures.standingMismatches == 0 && figures.handsCompared > 0 && stray == 0;
    if (clean)
        std::filesystem::remove_all(folder);
    return clean ? 0 : 1;
}
