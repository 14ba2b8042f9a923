// A host on IPv6 holds a whole /64 and may connect from a fresh address of
// it each time: the server on :: counts such peers as one origin. The
// peers' addresses come from a /64 of this test's own, routed to lo as
// local (as root), from which the raw peers bind; where that route cannot
// be added the tests are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "captcha_fetch.h"
#include "raw_peer.h"
#include "server/admin_commands.h"
#include "server/login_gate.h"
#include "server/server_options.h"
#include "server_fixture.h"
#include "util/format.h"

namespace {

// Runs ip with arguments (no shell); its exit status, -1 when it could not
// be run.
int RunIp(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words{"ip"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Whether a socket bound to source (not an interface's address) reaches
// a listener on [::1].
bool ReachesLoopback(const std::string& source)
{
    int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    const bool listening = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                           listen(listener, 1) == 0 &&
                           getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    const bool reached = listening && CRawPeer(ntohs(address.sin6_port), source).Connected();
    if (listener >= 0)
        close(listener);
    return reached;
}

// A /64 of this process's own (so test programs run side by side do not
// share one), routed to lo as local while it lives: its addresses reach
// the server on [::1]. A route already there is used and left in place.
class CLocalSlash64 {
public:
    CLocalSlash64()
    {
        const unsigned pid = static_cast<unsigned>(getpid());
        m_Prefix = FormatString("fd7e:57:%x:%x:", pid >> 16, pid & 0xFFFF);
        if (geteuid() != 0) {
            m_Reason = "adding a local route to lo needs root";
            return;
        }
        const int added = RunIp({"-6", "route", "add", "local", Route(), "dev", "lo", "table", "local"});
        if (added < 0) {
            m_Reason = "no ip command to add a local route to lo";
            return;
        }
        m_Added = added == 0;
        if (!ReachesLoopback(Address(1)))
            m_Reason = "no IPv6 on lo, or the local route " + Route() + " could not be added";
    }
    ~CLocalSlash64()
    {
        if (m_Added)
            RunIp({"-6", "route", "del", "local", Route(), "dev", "lo", "table", "local"});
    }
    CLocalSlash64(const CLocalSlash64&) = delete;
    CLocalSlash64& operator=(const CLocalSlash64&) = delete;

    // Empty when the /64 is usable, else why not.
    const std::string& Unusable() const { return m_Reason; }
    std::string Route() const { return m_Prefix + ":/64"; }
    // Its address number host (from 1).
    std::string Address(unsigned host) const { return m_Prefix + FormatString(":%x", host); }
    // The /48 it lies in.
    std::string Slash48() const { return m_Prefix.substr(0, m_Prefix.rfind(':', m_Prefix.size() - 2) + 1) + ":/48"; }

private:
    std::string m_Prefix;  // the first four groups and a colon
    std::string m_Reason;
    bool m_Added = false;
};

// A server on :: whose raw peers frame without CRC.
CServerOptions EveryAddressOptions()
{
    CServerOptions options = TestServerOptions();
    options.address = "::";
    options.cryptChange = false;
    return options;
}

// Runs the administration command "--ban address value" (or "--unban") on
// the test servers' data folder, as an administrator does while a server
// runs; its exit code.
int BanCommand(const std::string& command, const std::string& value)
{
    std::ostringstream output, errors;
    std::istringstream input;
    const CommandLine line = ParseCommandLine({"--data", TestDataFolder(), command, "address", value});
    return RunAdminCommand(line, input, output, errors);
}

class Ipv6Origin : public testing::Test {
protected:
    void SetUp() override
    {
        if (!m_Net.Unusable().empty())
            GTEST_SKIP() << m_Net.Unusable();
    }

    CLocalSlash64 m_Net;
};

}  // namespace

TEST_F(Ipv6Origin, SixtyFiveGuestsFromAddressesOfOneSlash64Get64In)
{
    CServerOptions options = EveryAddressOptions();
    options.maxGuestsPerAddress = 64;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    std::vector<std::unique_ptr<CRawPeer>> guests;
    std::vector<int> results;
    for (unsigned host = 1; host <= 65; ++host) {
        guests.push_back(std::make_unique<CRawPeer>(server.LobbyPort(), m_Net.Address(host)));
        results.push_back(LogInGuest(*guests.back()));
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), LOGIN_OK), 64) << "guests let in from the /64";
    EXPECT_EQ(results.back(), static_cast<int>(LOGIN_BUSY)) << "the 65th, beyond the /64's bound";
    // The bound was the origin's: a guest from elsewhere still gets in.
    CRawPeer elsewhere(server.LobbyPort(), "127.0.0.1");
    EXPECT_EQ(LogInGuest(elsewhere), static_cast<int>(LOGIN_OK));
}

TEST_F(Ipv6Origin, ConnectionsNotLoggedInFromAddressesOfOneSlash64KeepToTheBoundOfOneAddress)
{
    CServerOptions options = EveryAddressOptions();
    options.maxUnloggedPerAddress = 2;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    // Connections are accepted in order: the third from the /64 is refused.
    CRawPeer first(server.LobbyPort(), m_Net.Address(1)), second(server.LobbyPort(), m_Net.Address(2)),
        third(server.LobbyPort(), m_Net.Address(3));
    ASSERT_TRUE(first.Connected() && second.Connected() && third.Connected());
    EXPECT_TRUE(third.WaitForClose()) << "a third from the /64";
    CRawPeer elsewhere(server.LobbyPort(), "127.0.0.1");
    EXPECT_EQ(LogInGuest(elsewhere), static_cast<int>(LOGIN_OK)) << "a connection from another origin";
}

TEST_F(Ipv6Origin, LoginsCountTheAddressesOfOneSlash64AsOneOrigin)
{
    AddTestAccount("v6-guessed", "right");
    AddTestAccount("v6-owner", "right");
    CServerOptions options = EveryAddressOptions();
    // A guess beyond the free ones waits longer than any test runs.
    options.accountFirstWaitMs = options.accountLongestWaitMs = 60 * 60 * 1000;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());
    auto attempt = [&](const std::string& from, const char* account, const char* password) {
        CRawPeer peer(server.LobbyPort(), from);
        return LogInAccount(peer, account, password);
    };
    const int ok = LOGIN_OK, refused = LOGIN_TEXT, tooMany = LOGIN_TOO_MANY_ATTEMPTS;

    // Wrong passwords from a fresh address each count as the /64's.
    ASSERT_EQ(attempt("127.0.0.3", "v6-guessed", "right"), ok) << "the owner's place, known from then on";
    for (int host = 1; host <= options.maxLoginFailures; ++host)
        EXPECT_EQ(attempt(m_Net.Address(host), "v6-guessed", "wrong"), refused) << host;
    EXPECT_EQ(attempt(m_Net.Address(100), "v6-guessed", "right"), tooMany) << "another address of the guessing /64";
    EXPECT_EQ(attempt("127.0.0.3", "v6-guessed", "right"), ok) << "the owner from its own place";

    // An account knows the /64 it logged in from, whichever address of it
    // comes next: that login does not wait with the guesses.
    ASSERT_EQ(attempt(m_Net.Address(200), "v6-owner", "right"), ok);
    for (int i = 0; i < options.accountFreeGuesses; ++i)
        EXPECT_EQ(attempt("127.0.0.2", "v6-owner", "wrong"), refused) << i;
    EXPECT_EQ(attempt(m_Net.Address(201), "v6-owner", "right"), ok) << "a fresh address of the known /64";
}

TEST_F(Ipv6Origin, PicturesAskedFromManyAddressesOfOneSlash64ShareOneBucket)
{
    CServerOptions options = EveryAddressOptions();
    // No refill while the test asks, however slowly it runs; and the
    // connections, closed one after another, are not held to the bound of
    // sessions not logged in before the server has seen them close.
    options.registrationLimits.pictureRefillMs = 60 * 60 * 1000;
    options.maxUnloggedPerAddress = 1000;
    const size_t bucket = options.registrationLimits.picturesAtOnce;
    CRunningServer server(options);
    ASSERT_TRUE(server.Started());

    std::vector<bool> drawn;
    for (unsigned host = 1; host <= bucket + 5; ++host)
        drawn.push_back(FetchCaptcha(server, m_Net.Address(host)).id != 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), true), bucket) << "pictures drawn for the /64";
    EXPECT_EQ(std::count(drawn.begin(), drawn.begin() + bucket, true), bucket) << "the first ones asked for";
    EXPECT_NE(FetchCaptcha(server, "127.0.0.1").id, 0u) << "another origin has a bucket of its own";
}

TEST_F(Ipv6Origin, ABanOfASlash48GivenWhileTheServerRunsRefusesTheLoginsFromItsAddresses)
{
    CRunningServer server(EveryAddressOptions());
    ASSERT_TRUE(server.Started());
    const auto logIn = [&](const std::string& from) {
        CRawPeer peer(server.LobbyPort(), from);
        return LogInGuest(peer);
    };
    const int ok = LOGIN_OK, banned = LOGIN_ADDRESS_BANNED;
    ASSERT_EQ(logIn(m_Net.Address(7)), ok) << "before the ban";

    // In upper case, a form the log never writes.
    std::string typed = m_Net.Slash48();
    std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return std::toupper(c); });
    ASSERT_EQ(BanCommand("--ban", typed), 0) << typed;
    const int again = logIn(m_Net.Address(7)), another = logIn(m_Net.Address(8)), elsewhere = logIn("127.0.0.1");
    // Lifted before the checks: the data folder serves the tests after.
    EXPECT_EQ(BanCommand("--unban", m_Net.Slash48()), 0);
    EXPECT_EQ(again, banned) << typed;
    EXPECT_EQ(another, banned) << typed;
    EXPECT_EQ(elsewhere, ok);
    EXPECT_EQ(logIn(m_Net.Address(7)), ok) << "after the ban is lifted";
}
