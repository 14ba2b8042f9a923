// The program's administration commands, run as a separate process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

// What the program writes to its error output for arguments.
std::string ServerErrors(const std::string& arguments, const std::string& folder)
{
    const std::string errorFile = folder + "/errors.txt";
    const std::string command =
        std::string(TESSORAN_BIN_DIR) + "/tessoran-server " + arguments + " >/dev/null 2>" + errorFile;
    std::system(command.c_str());
    std::ifstream file(errorFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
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
