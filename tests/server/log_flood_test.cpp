// The server's log against its peers, over loopback: a flood of file
// requests, file reports or registrations from one connection that never
// logs in writes its first line and, at the latest when the server stops,
// one count, while another account logs in; and a line feed in a path or an
// account name writes no line of its own, in any line that names it; and
// when a flood from more origins than the summary holds runs, a login let
// in, a password changed, an account registered and an administrator's
// command are still written, while a guest's login is only counted.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captcha_fetch.h"
#include "lobby_test_client.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "qnp/messages_files.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
#include "raw_peer.h"
#include "server/account_store.h"
#include "server/log_summary.h"
#include "server/login_gate.h"
#include "server/password_change.h"
#include "server/registration.h"
#include "server_fixture.h"

namespace {

// The raw peers frame without CRC.
CServerOptions PlainOptions()
{
    CServerOptions options = TestServerOptions();
    options.cryptChange = false;
    return options;
}

// The lines the log holds once run is done with the server and it has stopped.
std::vector<std::string> LogOfServer(const std::function<void(CRunningServer&)>& run)
{
    testing::internal::CaptureStdout();
    {
        CRunningServer server(PlainOptions());
        if (server.Started())
            run(server);
    }
    std::istringstream text(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

int CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The lines the summary counted and did not write, from origin.
int CountedFrom(const std::vector<std::string>& lines, const std::string& origin)
{
    const std::regex summary("^@[A-Z]+: ([0-9]+) more .* from " + std::regex_replace(origin, std::regex("\\."), "\\.") +
                             " in [0-9]+ s$");
    int counted = 0;
    std::smatch match;
    for (const std::string& line : lines)
        if (std::regex_match(line, match, summary))
            counted += std::stoi(match[1]);
    return counted;
}

// Once the server answers a question asked after them, it has taken every
// package the peer sent before.
bool AllTaken(CRawPeer& peer)
{
    qnp::CProtocolJSON question;
    question.subId = 0;
    question.text = "{\"proto\":\"req_quit\",\"uid\":0}\n";
    qnp::CProtocolJSON answer;
    return peer.SendPackage(question) && peer.WaitForPackage(qnp::PID_PROTOCOL_JSON, answer);
}

// Makes a stored account an administrator: right bit 0 and adminright's top byte 255.
bool MakeAdministrator(const std::string& account)
{
    CAccountStore store;
    std::string error;
    return store.Open(TestDataFolder() + "/accounts.sqlite", error) &&
           store.SetAccountValue(account, "right", "1") == AccountChange::Done &&
           store.SetAccountValue(account, "adminright", "4278190080") == AccountChange::Done;
}

// Waits (with the hang guard) until the process's summary holds more runs
// than its bound, so that lines of new kinds and origins share one run.
bool SummaryIsFull()
{
    const size_t bound = LogSummaryLimits{}.maxRuns;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CRawPeer::HANG_GUARD_MS);
    while (ServerLogSummary().OpenRuns() <= bound) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(ServerLog, AFloodFromOneConnectionWritesItsFirstLinesAndCountsWhileAnotherAccountLogsIn)
{
    constexpr int FLOOD = 200;
    struct Case {
        const char* name;
        const char* from;
        std::function<bool(CRawPeer&, int)> send;
        // What each of the flood's lines holds, and how many kinds they are of.
        std::string mark;
        int kinds;
    };
    const Case cases[] = {
        {"file data requests", "127.0.0.21",
         [](CRawPeer& peer, int i) {
             qnp::CReqFileData request;
             request.requestId = static_cast<uint32_t>(i);
             request.path = "flood/page" + std::to_string(i) + ".html";
             return peer.SendPackage(request);
         },
         "refused to 127.0.0.21", 1},
        {"file reports", "127.0.0.22",
         [](CRawPeer& peer, int i) {
             qnp::CReportFileData report;
             report.requestId = static_cast<uint32_t>(i);
             return peer.SendPackage(report);
         },
         "127.0.0.22 reports file", 1},
        // Refused for the missing captcha, then for their number.
        {"registrations", "127.0.0.23",
         [](CRawPeer& peer, int i) {
             qnp::CReqRegister request;
             request.userName = "flood" + std::to_string(i);
             request.password = "Secret99";
             request.machineId = "0123456789abcdef0123456789abcdef";
             return peer.SendPackage(request);
         },
         "registration of", 2},
    };
    int logins = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string account = "flood-watcher-" + std::to_string(++logins);
        ASSERT_NE(AddTestAccount(account, "pw"), 0u);
        uint32_t uid = 0;
        bool taken = false;
        const std::vector<std::string> lines = LogOfServer([&](CRunningServer& server) {
            CRawPeer peer(server.LobbyPort(), row.from);
            ASSERT_TRUE(peer.StartTls());
            for (int i = 0; i < FLOOD; ++i) {
                ASSERT_TRUE(row.send(peer, i)) << i;
                // Another account logs in while the flood runs.
                if (i == FLOOD / 2) {
                    CLobbyTestClient other;
                    uid = other.LogInAs(server.LobbyPort(), account);
                }
            }
            taken = AllTaken(peer);
        });
        ASSERT_TRUE(taken);
        EXPECT_NE(uid, 0u) << "the other account's login";
        EXPECT_EQ(CountContaining(lines, "\"" + account + "\" logged in from 127.0.0.1"), 1);
        const int written = CountContaining(lines, row.mark);
        EXPECT_GE(written, 1) << "the flood's first line";
        EXPECT_LE(written, row.kinds) << "the flood's lines";
        EXPECT_EQ(written + CountedFrom(lines, row.from), FLOOD) << "each line written or counted, the stop included";
    }
}

TEST(ServerLog, ALineFeedInAPathOrAnAccountNameWritesNoLineOfItsOwn)
{
    const std::string forgery = "\n@CRIT: FORGED admin password changed from 10.9.9.9";
    // A stored name holds no control byte, but may hold a line separator.
    const std::string account = "forger\xe2\x80\xa8@CRIT: FORGED";
    ASSERT_NE(AddTestAccount(account, "pw"), 0u);
    ASSERT_NE(AddTestAccount("forgery-watcher", "pw"), 0u);
    const std::string longPath = "pages/" + std::string(240, 'a');
    bool taken = false;
    int passwordChange = -1;
    uint32_t watcher = 0;
    const std::vector<std::string> lines = LogOfServer([&](CRunningServer& server) {
        CRawPeer peer(server.LobbyPort(), "127.0.0.31");
        ASSERT_TRUE(peer.StartTls());
        qnp::CReqFileData request;
        request.path = "path" + forgery;
        ASSERT_TRUE(peer.SendPackage(request));
        // From another address: a second refusal from the first is only counted.
        CRawPeer second(server.LobbyPort(), "127.0.0.32");
        request.path = longPath;
        ASSERT_TRUE(second.StartTls() && second.SendPackage(request) && AllTaken(second));
        qnp::CReqRegister registration;
        registration.userName = "name" + forgery;
        registration.password = "Secret99";
        ASSERT_TRUE(peer.SendPackage(registration));
        taken = AllTaken(peer);

        // The account logs in and asks for a password change.
        CLobbyTestClient forger;
        ASSERT_NE(forger.LogInAs(server.LobbyPort(), account), 0u);
        CLobbyTestClient other;
        watcher = other.LogInAs(server.LobbyPort(), "forgery-watcher");
        qnp::CReqChangePwd change;
        change.oldPassword = "not the password";
        change.newPassword = "NewSecret99";
        qnp::CRespChangePwd reply;
        if (forger.m_Socket.SendProtocol(change) && forger.WaitForPackage(qnp::PID_RESPCHANGEPWD) &&
            forger.ReadPackage(qnp::PID_RESPCHANGEPWD, reply))
            passwordChange = reply.result;
    });
    ASSERT_TRUE(taken);
    EXPECT_NE(watcher, 0u) << "another player's login meanwhile";
    EXPECT_EQ(passwordChange, CHANGE_PASSWORD_WRONG_OLD);

    int forged = 0;
    for (const std::string& line : lines)
        forged += line.rfind("@CRIT: FORGED", 0) == 0 ? 1 : 0;
    EXPECT_EQ(forged, 0) << "lines of the peers' own";
    const std::string escaped = "\\n@CRIT: FORGED admin password changed from 10.9.9.9";
    EXPECT_EQ(CountContaining(lines, "file \"path" + escaped + "\" refused to 127.0.0.31"), 1);
    EXPECT_EQ(CountContaining(lines, "registration of \"name" + escaped + "\" from 127.0.0.31"), 1);
    EXPECT_EQ(CountContaining(lines, "\"forger\\u2028@CRIT: FORGED\" logged in from 127.0.0.1"), 1);
    EXPECT_EQ(CountContaining(lines, "password change of \"forger\\u2028@CRIT: FORGED\" from 127.0.0.1"), 1);
    // The long path is cut to a bound, and the cut is marked.
    EXPECT_EQ(CountContaining(lines, "file \"" + longPath.substr(0, LOG_TEXT_LIMIT) + "\\...\" refused"), 1);
}

TEST(ServerLog, AFloodFromMoreOriginsThanTheSummaryHoldsHidesNoLoginOrAccountChangeButStillCountsAGuest)
{
    const std::string account = "many-origins-admin";
    ASSERT_NE(AddTestAccount(account, "pw"), 0u);
    ASSERT_TRUE(MakeAdministrator(account));
    const std::string registered = "万源注册者";
    int login = -1, passwordChange = -1, registration = -1;
    uint32_t guest = 0;
    const std::vector<std::string> lines = LogOfServer([&](CRunningServer& server) {
        // Each origin connects and leaves without a handshake: one line each.
        const size_t origins = LogSummaryLimits{}.maxRuns + 64;
        for (size_t i = 0; i < origins; ++i) {
            CRawPeer peer(server.LobbyPort(),
                          "127.20." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
            ASSERT_TRUE(peer.Connected()) << i;
        }
        ASSERT_TRUE(SummaryIsFull());

        // From addresses of their own: a guest, and an administrator who
        // gives a command and changes its password.
        CRawPeer guestPeer(server.LobbyPort(), "127.21.0.1");
        guest = LogInGuestAs(guestPeer);
        CRawPeer admin(server.LobbyPort(), "127.21.0.2");
        login = LogInAccount(admin, account, "pw");
        qnp::CChatMsg command;
        command.scope = 3;
        command.text = "/status";
        qnp::CReqChangePwd change;
        change.oldPassword = "pw";
        change.newPassword = "NewSecret99";
        qnp::CRespChangePwd changed;
        // Packages are taken in order: once the change is answered, the command was run.
        if (admin.SendPackage(command) && admin.SendPackage(change) &&
            admin.WaitForPackage(qnp::PID_RESPCHANGEPWD, changed))
            passwordChange = changed.result;

        registration = Register(server, RegistrationRequest(registered, "13912345678", FetchCaptcha(server))).result;
    });
    EXPECT_NE(guest, 0u);
    EXPECT_EQ(login, 0);
    EXPECT_EQ(passwordChange, CHANGE_PASSWORD_OK);
    EXPECT_EQ(registration, REGISTER_OK);
    EXPECT_EQ(CountContaining(lines, "\"" + account + "\" logged in from 127.21.0.2"), 1);
    EXPECT_EQ(CountContaining(lines, ": \"/status\""), 1) << "the administrator's command";
    EXPECT_EQ(CountContaining(lines, "password change of \"" + account + "\" from 127.21.0.2: 0"), 1);
    EXPECT_EQ(CountContaining(lines, "account \"" + registered + "\" registered from 127.0.0.1"), 1);
    // A guest's login needs no password: it keeps to the summary's bound.
    EXPECT_EQ(CountContaining(lines, "logged in from 127.21.0.1"), 0);
    EXPECT_GE(CountContaining(lines, "more lines of other kinds or origins"), 1);
}
