/*
 * Turns the server's command line into a CServerOptions plus at most one command. ParseCommandLine
 * walks the arguments in order: --help stops at once, a command name takes every remaining
 * argument and ends the walk, three flags take no value, and every other setting takes the next
 * argument, parsed with range checks. The first bad or unknown setting returns with error set.
 * After a successful walk, folders left empty are filled from the app-data and module folders.
 * ParseVersionText and GuestPlaces serve as helpers on their own too.
 */
#include "server/server_options.h"

#include <charconv>
#include <map>

#include "util/files.h"
#include "util/paths.h"

// The settings and argument counts listed here must stay in step with ParseCommandLine and
// Commands(), which are what enforce them.
const char* const USAGE_TEXT =
    "usage: tessoran-server [settings] [command]\n"
    "settings: --address ADDR --port N --game-port N --update-port N --data DIR --update-folder DIR\n"
    "          --game-areas FILE --pages-folder DIR --setup FILE --push-setup --save-replies json|binary\n"
    "          --min-version A.B.C.D --crypt-change on|off --crypt-exchange V\n"
    "          --hash-iterations N --hash-threads N --max-hash-jobs N --max-hash-jobs-per-address N\n"
    "          --max-sessions N --account-share P --max-guests-per-address N\n"
    "          --max-login-failures N --maintenance --speed-test N\n"
    "          --idle-timeout S --login-timeout S --max-unlogged-sessions N --max-unlogged-per-address N\n"
    "          --ports-file FILE --rooms N --tables N --turn-time-first S --turn-time S\n"
    "          --turn-timeouts N --turn-time-short S --energy-max-level N --computer-delay T\n"
    "          --computer-deal-delay T --table-tick MS --deal-seed N --seat-hold S\n"
    "          --login-notice TEXT --fly-message TEXT --game-settings FILE --usage-report\n"
    "commands: --add-account NAME [PASSWORD] | --set-password NAME [PASSWORD]\n"
    "          --set-account NAME KEY VALUE | --ban KIND VALUE | --unban KIND VALUE\n"
    "          --write-ca FILE | --print-ca\n"
    "          --make-update-key | --sign-setup IN OUT A.B.C.D\n"
    "          (without PASSWORD the password is read from the first line of standard input)\n"
    "The game-area list served to clients is the file of --game-areas, or else one naming this\n"
    "server's ports and --address (with 0.0.0.0 or :: the address each client reached it on);\n"
    "a gameareas.json in the update folder is not served.\n";

namespace {

template <typename Number>
bool ParseNumber(const std::string& text, Number& out, Number min, Number max)
{
    // Parsing goes through long long, so every range used here fits (the widest is the deal
    // seed's, up to the largest long long); from_chars takes no leading spaces or plus sign, and
    // the ptr check rejects trailing text, so "12x" fails, and "-1" fails the range check where
    // min is 0.
    long long value = 0;
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || value < static_cast<long long>(min) ||
        value > static_cast<long long>(max))
        return false;
    // The cast cannot narrow, since value already lies between min and max.
    out = static_cast<Number>(value);
    return true;
}

// Commands and how many arguments each takes at least and at most.
const std::map<std::string, std::pair<size_t, size_t>>& Commands()
{
    // Built once on first use; each pair is the least and most argument count, so --add-account
    // takes NAME with or without PASSWORD.
    static const std::map<std::string, std::pair<size_t, size_t>> commands = {
        {"--add-account", {1, 2}}, {"--set-password", {1, 2}}, {"--set-account", {3, 3}},
        {"--ban", {2, 2}},         {"--unban", {2, 2}},        {"--write-ca", {1, 1}},
        {"--print-ca", {0, 0}},    {"--make-update-key", {0, 0}}, {"--sign-setup", {3, 3}},
    };
    return commands;
}

}  // namespace

bool ParseVersionText(const std::string& text, uint32_t& version)
{
    uint32_t parts[4] = {};
    size_t count = 0, start = 0;
    while (count < 4) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An empty part, as in "1..2" or a trailing dot, fails here.
        if (!ParseNumber<uint32_t>(part, parts[count++], 0, 255))
            return false;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
        // A dot after the fourth part means a fifth one, so "1.2.3.4.5" is rejected.
        if (count == 4)
            return false;
    }
    version = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    return true;
}

size_t GuestPlaces(const CServerOptions& options)
{
    // Guests get what the account share leaves, and the share rounds down: with 15 sessions and 50
    // percent, accounts get 7 and guests 8.
    return options.maxSessions - options.maxSessions * static_cast<size_t>(options.accountSharePercent) / 100;
}

std::string DefaultDataFolder()
{
    return NativePath(GetAppDataFolder()) + "server";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    CServerOptions& options = line.options;
    // fail returns a copy of line with error set; the options parsed so far stay in it.
    auto fail = [&](const std::string& why) {
        line.error = why;
        return line;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // value moves i onto the argument it takes, so the loop's ++i then lands on the next
        // setting.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        std::string text;
        // --help returns before the folder defaults are filled in.
        if (name == "--help" || name == "-h") {
            line.help = true;
            return line;
        }
        if (Commands().count(name)) {
            auto [least, most] = Commands().at(name);
            line.command = name;
            // Everything after the command belongs to it, even text that looks like a setting, so
            // settings must come before the command.
            line.arguments.assign(arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            if (line.arguments.size() < least || line.arguments.size() > most)
                return fail(name + ": wrong number of arguments");
            // break rather than return, so the folder defaults below still apply when a command is
            // given.
            break;
        }
        if (name == "--maintenance") {
            options.maintenance = true;
            continue;
        }
        if (name == "--push-setup") {
            options.pushSetup = true;
            continue;
        }
        if (name == "--usage-report") {
            options.usageReport = true;
            continue;
        }
        // Each name not caught as a flag above takes a value first, so an unknown name at the end
        // of the line is reported as missing a value rather than as unknown.
        if (!value(text))
            return fail(name + ": a value is missing");
        bool ok = true;
        if (name == "--address")
            options.address = text;
        else if (name == "--port")
            ok = ParseNumber<uint16_t>(text, options.lobbyPort, 0, 65535);
        else if (name == "--game-port")
            ok = ParseNumber<uint16_t>(text, options.gamePort, 0, 65535);
        else if (name == "--update-port")
            ok = ParseNumber<uint16_t>(text, options.updatePort, 0, 65535);
        else if (name == "--data")
            options.dataFolder = text;
        else if (name == "--update-folder")
            options.updateFolder = text;
        else if (name == "--game-areas")
            options.gameAreasFile = text;
        else if (name == "--pages-folder")
            options.pagesFolder = text;
        else if (name == "--setup")
            options.setupFile = text;
        else if (name == "--save-replies") {
            // A bad value still writes the option, but ok turns false and the parse fails below.
            ok = text == "json" || text == "binary";
            options.binarySaveReplies = text == "binary";
        }
        else if (name == "--min-version")
            ok = ParseVersionText(text, options.minVersion);
        else if (name == "--crypt-change") {
            ok = text == "on" || text == "off";
            options.cryptChange = text == "on";
        }
        else if (name == "--crypt-exchange")
            ok = ParseNumber<int>(text, options.cryptExchange, 0, 65535);
        else if (name == "--hash-iterations")
            ok = ParseNumber<uint32_t>(text, options.hashIterations, 1, 100000000);
        else if (name == "--hash-threads")
            ok = ParseNumber<int>(text, options.hashThreads, 1, 64);
        else if (name == "--max-hash-jobs")
            ok = ParseNumber<size_t>(text, options.maxHashJobs, 1, 1000000);
        else if (name == "--max-hash-jobs-per-address")
            ok = ParseNumber<size_t>(text, options.maxHashJobsPerAddress, 1, 1000000);
        else if (name == "--max-unlogged-sessions")
            ok = ParseNumber<size_t>(text, options.maxUnloggedSessions, 1, 1000000);
        else if (name == "--max-unlogged-per-address")
            ok = ParseNumber<size_t>(text, options.maxUnloggedPerAddress, 1, 1000000);
        else if (name == "--max-sessions")
            ok = ParseNumber<size_t>(text, options.maxSessions, 0, 1000000);
        else if (name == "--account-share")
            ok = ParseNumber<int>(text, options.accountSharePercent, 0, 100);
        else if (name == "--max-guests-per-address")
            ok = ParseNumber<size_t>(text, options.maxGuestsPerAddress, 0, 1000000);
        else if (name == "--max-login-failures")
            ok = ParseNumber<int>(text, options.maxLoginFailures, 1, 1000000);
        else if (name == "--speed-test")
            ok = ParseNumber<int>(text, options.speedTestBursts, 0, 1000);
        else if (name == "--idle-timeout" || name == "--login-timeout") {
            int64_t seconds = 0;
            // Seconds on the line, milliseconds in the options: 30 becomes 30000.
            ok = ParseNumber<int64_t>(text, seconds, 1, 86400);
            (name == "--idle-timeout" ? options.idleTimeoutMs : options.loginTimeoutMs) = seconds * 1000;
        } else if (name == "--turn-time-first" || name == "--turn-time" || name == "--turn-time-short") {
            int64_t seconds = 0;
            ok = ParseNumber<int64_t>(text, seconds, 1, 3600);
            (name == "--turn-time-first" ? options.turnTimeFirstMs
             : name == "--turn-time"     ? options.turnTimeMs
                                         : options.turnTimeShortMs) = seconds * 1000;
        } else if (name == "--rooms")
            ok = ParseNumber<int>(text, options.rooms, 1, 100);
        else if (name == "--tables")
            ok = ParseNumber<int>(text, options.tablesPerRoom, 1, 1000);
        else if (name == "--turn-timeouts")
            ok = ParseNumber<int>(text, options.turnTimeoutsBeforeShort, 1, 100);
        else if (name == "--energy-max-level")
            ok = ParseNumber<int>(text, options.energyMaxLevel, 0, 255);
        else if (name == "--computer-delay")
            ok = ParseNumber<int>(text, options.computerMoveDelayTenths, 0, 600);
        else if (name == "--computer-deal-delay")
            ok = ParseNumber<int>(text, options.computerDealDelayTenths, 0, 600);
        else if (name == "--table-tick")
            ok = ParseNumber<int64_t>(text, options.tableTickMs, 1, 1000);
        else if (name == "--seat-hold") {
            int64_t seconds = 0;
            // Unlike the other timeouts, the seat hold may be 0 seconds.
            ok = ParseNumber<int64_t>(text, seconds, 0, 86400);
            options.seatHoldMs = seconds * 1000;
        } else if (name == "--deal-seed")
            ok = ParseNumber<uint64_t>(text, options.dealSeed, 1, 0x7FFFFFFFFFFFFFFFull);
        else if (name == "--ports-file")
            options.portsFile = text;
        else if (name == "--game-settings")
            options.gameSettingsFile = text;
        else if (name == "--login-notice") {
            // The limit counts bytes of the argument text, not characters.
            ok = !text.empty() && text.size() <= MAX_LOGIN_NOTICE_BYTES;
            options.loginNotice = text;
        } else if (name == "--fly-message") {
            ok = !text.empty() && text.size() <= MAX_FLY_MESSAGE_BYTES;
            options.flyMessage = text;
        }
        else
            return fail("unknown setting " + name);
        if (!ok)
            return fail(name + ": bad value " + text);
    }
    // Defaults fill only folders still empty after the walk, so a folder given on the line is
    // kept.
    if (options.dataFolder.empty())
        options.dataFolder = DefaultDataFolder();
    if (options.updateFolder.empty())
        options.updateFolder = NativePath(GetModuleFolder());
    if (options.pagesFolder.empty())
        options.pagesFolder = NativePath(GetModuleFolder()) + "server-pages";
    if (options.gameSettingsFile.empty())
        options.gameSettingsFile = NativePath(GetModuleFolder()) + "server-settings/gamesettings.json";
    return line;
}
