// The program's administration commands, run as a separate process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net_test_support.h"
#include "server/account_store.h"
#include "server/admin_commands.h"

namespace {

// input, when given, is the first line of the program's standard input.
int RunServer(const std::string& arguments, const std::string& input = {})
{
    std::string command = (input.empty() ? "" : "echo " + input + " | ") + std::string(TESSORAN_BIN_DIR) +
                          "/tessoran-server " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct ServerRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// The program run with arguments (a shell's words), what it wrote and its
// exit code; the files it writes to go into folder.
ServerRun RunServerIn(const std::string& arguments, const std::string& folder)
{
    const std::string outputFile = folder + "/output.txt", errorFile = folder + "/errors.txt";
    const std::string command = std::string(TESSORAN_BIN_DIR) + "/tessoran-server " + arguments + " >" +
                                outputFile + " 2>" + errorFile;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(outputFile), FileText(errorFile)};
}

// What the program writes to its error output for arguments.
std::string ServerErrors(const std::string& arguments, const std::string& folder)
{
    return RunServerIn(arguments, folder).errors;
}

}  // namespace

TEST(ServerCommandLine, AddsAccountsFromArgumentOrStandardInputAndWritesTheCa)
{
    std::string data = MakeTempFolder("cli");
    EXPECT_EQ(RunServer("--data " + data + " --hash-iterations 1000 --add-account carol pw-one"), 0);
    EXPECT_EQ(RunServer("--data " + data + " --hash-iterations 1000 --add-account carol pw-two"), 1);
    EXPECT_EQ(RunServer("--data " + data + " --hash-iterations 1000 --add-account dave", "pw-three"), 0);
    // The players' own rule: a password they could not change is refused.
    EXPECT_EQ(RunServer("--data " + data + " --hash-iterations 1000 --add-account erin short"), 1);
    EXPECT_EQ(RunServer("--data " + data + " --hash-iterations 1000 --set-password carol pw1"), 1);
    EXPECT_EQ(RunServer("--data " + data + " --set-account carol colour red"), 1);
    EXPECT_EQ(RunServer("--data " + data + " --bogus"), 2);
    EXPECT_EQ(RunServer("--data " + data + " --write-ca " + data + "/trust.pem"), 0);

    std::ifstream ca(data + "/trust.pem");
    std::stringstream pem;
    pem << ca.rdbuf();
    EXPECT_EQ(pem.str().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);

    CAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(data + "/accounts.sqlite", error));
    std::optional<AccountRecord> carol = store.FindAccount("carol");
    ASSERT_TRUE(carol);
    EXPECT_TRUE(VerifyPassword("pw-one", carol->password));
    std::optional<AccountRecord> dave = store.FindAccount("dave");
    ASSERT_TRUE(dave);
    EXPECT_TRUE(VerifyPassword("pw-three", dave->password));
    EXPECT_FALSE(store.FindAccount("erin"));
}

TEST(ServerCommandLine, ARefusedPasswordNamesTheRuleItBreaks)
{
    // One rule, one text: the account store's refusal reads as the players'
    // rule that the command checks first.
    const std::string data = MakeTempFolder("cli-rule");
    const std::string rule = std::string("tessoran-server: ") + AccountChangeText(AccountChange::BadPassword) + "\n";
    EXPECT_NE(rule.find("6 to 20"), std::string::npos) << rule;
    for (const char* password : {"pw1", "a-password-of-21-char"})
        EXPECT_EQ(ServerErrors("--data " + data + " --hash-iterations 1000 --add-account erin " + password, data),
                  rule)
            << password;
}

// An address ban is told in the one form it is kept in, a lift in another
// form lifts it, and a value that names no address or prefix is refused
// with the reason.
TEST(ServerCommandLine, AnAddressBanTellsWhatItBansOrWhyItBansNothing)
{
    const std::string data = MakeTempFolder("cli-ban");
    struct Case {
        const char* command;
        const char* value;  // between single quotes for the shell
        int status;
        const char* output;  // the whole standard output
        const char* error;   // a part of the error output, empty for none at all
    };
    const std::vector<Case> cases = {
        {"--ban", "2001:0DB8:1:2::7", 0, "banned 2001:db8:1:2::7\n", ""},
        {"--ban", "::ffff:127.0.57.1", 0, "banned 127.0.57.1\n", ""},
        {"--ban", "127.000.057.004", 0, "banned 127.0.57.4\n", ""},
        {"--ban", "2001:DB8:1::/48", 0, "banned 2001:db8:1::/48\n", ""},
        {"--unban", "2001:db8:1:2:0:0:0:7", 0, "lifted the ban of 2001:db8:1:2::7\n", ""},
        {"--unban", "2001:db8:1:2::7", 1, "", "2001:db8:1:2::7 is not banned"},
        {"--ban", "", 1, "", "no address given"},
        {"--ban", " 127.0.57.5", 1, "", "has a blank in it"},
        {"--ban", "127.0.57.5 ", 1, "", "has a blank in it"},
        {"--ban", "a.gateway.example", 1, "", "is no IPv4 or IPv6 address or prefix"},
        {"--ban", "127.0.57.256", 1, "", "is no IPv4 or IPv6 address or prefix"},
        {"--ban", "2001:db8:1:2::1/64", 1, "",
         "has bits set past its /64: give 2001:db8:1:2::/64 for the prefix it lies in, or 2001:db8:1:2::1 for the "
         "one address"},
        {"--ban", "10.0.0.0/4", 1, "", "an IPv4 prefix is /8 to /32"},
        {"--ban", "127.0.57.5/33", 1, "", "an IPv4 prefix is /8 to /32"},
        {"--ban", "2001:db8::/8", 1, "", "an IPv6 prefix is /16 to /128"},
        {"--ban", "::ffff:127.0.0.0/100", 1, "", "mapped into IPv6 takes /104 to /128"},
        {"--ban", "192.0.2.0/", 1, "", "has no prefix length"},
        {"--ban", "192.0.2.0/-8", 1, "", "has no prefix length"},
        {"--unban", "not an address", 1, "", "has a blank in it"},
    };
    for (const Case& c : cases) {
        const ServerRun run =
            RunServerIn("--data " + data + " " + c.command + " address '" + c.value + "'", data);
        const std::string name = std::string(c.command) + " \"" + c.value + "\"";
        EXPECT_EQ(run.status, c.status) << name;
        EXPECT_EQ(run.output, c.output) << name;
        if (*c.error)
            EXPECT_NE(run.errors.find(c.error), std::string::npos) << name << ": " << run.errors;
        else
            EXPECT_EQ(run.errors, "") << name;
    }
    CAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(data + "/accounts.sqlite", error));
    EXPECT_TRUE(store.IsAddressBanned("127.0.57.1"));
    EXPECT_TRUE(store.IsAddressBanned("127.0.57.4"));
    EXPECT_TRUE(store.IsAddressBanned("2001:db8:1:ffff::9"));
    EXPECT_FALSE(store.IsAddressBanned("2001:db8:2::7"));
    EXPECT_FALSE(store.IsAddressBanned("127.0.57.5"));
}
