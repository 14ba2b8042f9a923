#pragma once
// The server's settings and its command line.
//
//   tessoran-server [settings]                run the server
//   tessoran-server [settings] COMMAND ...    one administration command
//
// Settings (where a bound is per address, an IPv6 peer counts by its /64
// and an IPv4 one by its address: socket_addresses.h):
//   --address ADDR          listening address (default 127.0.0.1); 0.0.0.0 or ::
//                           listens on every address of the machine
//   --port N                lobby port: registration and logins (default 3300,
//                           the built-in area list's lobby server; 0 = any free port)
//   --game-port N           game port: the same service for the game
//                           connection (default 6310, the built-in area's port;
//                           0 = any free port)
//   --update-port N         update port (default 3100; 0 = any free port)
//   --data DIR              data folder: accounts, CA and certificates
//                           (default $XDG_DATA_HOME/quenlo/server)
//   --update-folder DIR     where the login page (loginstart.html) is served
//                           from (default the program folder); a gameareas.json
//                           there is not served
//   --game-areas FILE       the game-area list served as "_JSON_GAME_AREA"
//                           (default: a list naming the address and the ports
//                           this server listens on, or the address a client
//                           reached it on when that is every address,
//                           game_area_list.h)
//   --pages-folder DIR      pages the game connection asks for as "html/<name>"
//                           (default server-pages beside the program)
//   --setup FILE            the signed client setup served as
//                           "_SETUP_SINGLE_KAVREL"; its signed version is the
//                           version word of the file information (default: none)
//   --push-setup            push the setup (108/109) after a login to a client
//                           whose version is below the setup's, instead of
//                           announcing it on the update connection
//   --save-replies json|binary      answer the saved-game requests with
//                           "savelist"/"saverecord" or with 14021/14022 (default json)
//   --min-version A.B.C.D   lowest client version accepted (default 0.0.0.0)
//   --crypt-change on|off   answer the version request with the crypt change,
//                           which switches the CRC on (default on)
//   --crypt-exchange V      run the crypt-version exchange with version V
//                           after the TLS handshake (default: not run); the
//                           clients' cipher is version 1, any other V makes
//                           them close the connection
//   --hash-iterations N     PBKDF2 iterations for new passwords (default 600000)
//   --hash-threads N        threads for password hashes (default 2)
//   --max-hash-jobs N       password checks of addresses or machines with recent
//                           failures waiting or running at once; a login beyond
//                           is refused as too many attempts (default 32)
//   --max-hash-jobs-per-address N   checks of one address waiting or running at
//                           once, apart from logins to accounts it logged in to
//                           before (default 4)
//   --max-sessions N        logged-in players and seats kept for dropped players
//                           (--seat-hold) before logins are refused as busy, but
//                           for an account online, whose login replaces its
//                           session, or with its seat kept (default 5000)
//   --account-share P       percent of --max-sessions kept for accounts: guests
//                           beyond the rest are refused as busy (default 20)
//   --max-guests-per-address N      logged-in guests from one address; a guest
//                           login beyond is refused as busy (default 64)
//   --max-login-failures N  failed logins of one account from one address before
//                           it is refused from there for a while (default 5)
//   --maintenance           refuse every login: the server is being updated
//   --speed-test N          run N speed-test bursts after each login (default 0)
//   --idle-timeout S        close a logged-in session silent for S seconds (default 120)
//   --login-timeout S       close a session not logged in S seconds after it
//                           was accepted (default 30)
//   --max-unlogged-sessions N       sessions not logged in at once; beyond it a
//                           newcomer takes the place of the oldest of the address
//                           holding the most, if it holds more (default 256)
//   --max-unlogged-per-address N    the same for one address (default 32)
//   --ports-file FILE       write "lobby-port update-port game-port" to FILE once listening
//   --login-notice TEXT     show every player TEXT (UTF-8, at most 750 bytes) in a
//                           box after the login (default: none)
//   --fly-message TEXT      answer the client's "loginflymsg" with TEXT (UTF-8, at
//                           most 45000 bytes) as a scrolling system message (default: none)
//   --rooms N               rooms of tables (default 1)
//   --tables N              tables per room (default 20)
//   --turn-time-first S     turn limit of a hand's first play (default 60)
//   --turn-time S           turn limit of every other play (default 30)
//   --turn-timeouts N       time-outs in a row after which the short limit applies (default 3)
//   --turn-time-short S     that short limit (default 6)
//   --energy-max-level N    "energy2jf_max_dw" told to the clients (default 10)
//   --computer-delay T      tenths of a second between a computer seat's moves (default 10)
//   --computer-deal-delay T tenths of a second more before its first move of a hand (default 30)
//   --table-tick MS         how often the tables' engines are driven (default 100)
//   --deal-seed N           for tests: repeatable deals from this seed (default:
//                           each deal drawn from the system's cryptographic source)
//   --seat-hold S           seconds a seated person who dropped out of a running
//                           hand, a single game or the time between hands
//                           keeps its seat, and its place among the
//                           --max-sessions, for a new login (default 120)
//   --game-settings FILE    the energy market, placement match, today's tasks and
//                           match list (game_settings.h; default
//                           server-settings/gamesettings.json beside the program)
//   --usage-report          ask every player for the usage report ("analyzeset")
//                           after the login and after each hand (usage_reports.h)
//
// Commands:
//   --add-account NAME [PASSWORD]   (without PASSWORD: the first line of standard input)
//   --set-password NAME [PASSWORD]
//   --set-account NAME KEY VALUE    KEY: disabled, locked, machine, underwrite,
//                                   right, adminright, viplevel, orgid, bhid, sex, clothid, isp
//   --ban address|machine VALUE, --unban address|machine VALUE
//                                   an address in any form bans that one; a
//                                   prefix ("192.0.2.0/24", "2001:db8:1::/48",
//                                   IPv4 /8 to /32, IPv6 /16 to /128) every
//                                   address in it; a VALUE that names neither
//                                   is refused with the reason (address_ban.h)
//   --write-ca FILE                 write the CA certificate clients trust
//   --make-update-key               make the update signing key (update-key.pem,
//                                   mode 0600, in the data folder) unless it
//                                   exists; print the public key in base64
//   --sign-setup IN OUT A.B.C.D     sign the program IN as version A.B.C.D into OUT
//   --print-ca                      print it

#include <cstdint>
#include <string>
#include <vector>

#include "server/deal_source.h"
#include "server/lua_sandbox.h"
#include "server/news_journal.h"
#include "server/password_hash.h"
#include "server/registration.h"

struct CServerOptions {
    std::string address = "127.0.0.1";
    uint16_t lobbyPort = 3300;
    uint16_t updatePort = 3100;
    uint16_t gamePort = 6310;
    std::string dataFolder;
    std::string updateFolder;
    std::string gameAreasFile;  // empty: the list names this server
    std::string pagesFolder;
    std::string setupFile;  // empty: no setup is served
    bool pushSetup = false;
    bool binarySaveReplies = false;
    uint32_t minVersion = 0;
    bool cryptChange = true;
    int cryptExchange = -1;  // -1: not run
    uint32_t hashIterations = DEFAULT_HASH_ITERATIONS;
    int hashThreads = 2;
    size_t maxHashJobs = 32;
    size_t maxHashJobsPerAddress = 4;
    size_t maxSessions = 5000;
    // Guests cannot fill the server: accountSharePercent of maxSessions is
    // kept for accounts (guests may hold GuestPlaces in all), and an address
    // holds at most maxGuestsPerAddress guests (enough for a household or a
    // hall behind one address, not for a flood from a few).
    int accountSharePercent = 20;
    size_t maxGuestsPerAddress = 64;
    int maxLoginFailures = 5;
    int64_t loginFailureWindowMs = 15 * 60 * 1000;
    // Guesses at one account from origins that never logged in to it, from
    // all addresses together, before each further one waits its turn
    // (login_gate.h); not on the command line, so that tests may change them.
    int accountFreeGuesses = 5;
    int64_t accountFirstWaitMs = 1000;
    int64_t accountLongestWaitMs = 60 * 1000;
    bool maintenance = false;
    int speedTestBursts = 0;
    int speedTestFrames = 8;
    uint16_t speedTestPayload = 4096;
    int64_t idleTimeoutMs = 120 * 1000;
    // News of other players (chat to everyone included) a lobby session may
    // leave unread before it is shown the whole lobby again instead
    // (news_journal.h); not on the command line, so that tests may set it low.
    size_t unreadNewsLimit = NEWS_UNREAD_LIMIT;
    int64_t loginTimeoutMs = 30 * 1000;
    // Sessions not logged in (unlogged_sessions.h): in all (one costs some
    // tens of KiB, most of it its TLS state; the header gives the figures),
    // and per address.
    size_t maxUnloggedSessions = 4096;
    size_t maxUnloggedPerAddress = 32;
    // A session not logged in is in its first round trips this long after
    // it was accepted, and ranks above those past them when one must give
    // way to a newcomer (server.cpp, EvictionRank); not on the command line,
    // so that tests may change it.
    int64_t firstRoundTripsMs = 5000;
    // How long an update session stays open after its setup answer left
    // (its socket took it) before the server closes it (the client normally
    // closes it first).
    int64_t updateLingerMs = 3000;
    std::string portsFile;
    // Lobby life (popup_desk.h, fly_message.h): empty for none.
    std::string loginNotice;
    std::string flyMessage;
    // Tables (table_hall.h). The turn limits are told to the clients in
    // whole seconds; the server times them in milliseconds, so tests may
    // shorten them below a second.
    int rooms = 1;
    int tablesPerRoom = 20;
    int64_t turnTimeFirstMs = 60 * 1000;
    int64_t turnTimeMs = 30 * 1000;
    int turnTimeoutsBeforeShort = 3;
    int64_t turnTimeShortMs = 6 * 1000;
    int energyMaxLevel = 10;
    int computerMoveDelayTenths = 10;
    int computerDealDelayTenths = 30;
    int64_t tableTickMs = 100;
    uint64_t dealSeed = 0;  // 0: each deal drawn
    // Where drawn deals take their bytes (empty: SystemRandomBytes); not on
    // the command line, so that tests may see what the deals were drawn from.
    RandomBytes dealRandomBytes;
    int64_t seatHoldMs = 120 * 1000;
    // Standing, props and tasks (game_settings.h).
    std::string gameSettingsFile;
    bool usageReport = false;
    // Administrators' scripts (lua_sandbox.h); not on the command line, so
    // that tests may change them.
    LuaLimits scriptLimits;
    // Registration's bounds (registration.h); not on the command line, so
    // that tests may make them small.
    RegistrationLimits registrationLimits;
};

// The longest texts the login notice and the fly message may have (their
// fields' limits on the wire).
constexpr size_t MAX_LOGIN_NOTICE_BYTES = 750;
constexpr size_t MAX_FLY_MESSAGE_BYTES = 45000;

struct CommandLine {
    CServerOptions options;
    std::string command;  // empty: run the server
    std::vector<std::string> arguments;
    std::string error;    // not empty: the command line is wrong
    bool help = false;
};

// How many logged-in guests options allow in all.
size_t GuestPlaces(const CServerOptions& options);

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// "A.B.C.D" (1 to 4 parts, each 0..255) as major << 24 | minor << 16 | release << 8 | build.
bool ParseVersionText(const std::string& text, uint32_t& version);
// The default data folder: $XDG_DATA_HOME/quenlo/server.
std::string DefaultDataFolder();
extern const char* const USAGE_TEXT;
