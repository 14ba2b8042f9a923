// The command line: settings, commands and what is refused.
#include <gtest/gtest.h>

#include "server/server_options.h"

// Parses every setting together with one trailing command and checks how each is converted.
TEST(ServerOptions, SettingsAndCommandsAreRead)
{
    CommandLine line = ParseCommandLine({"--address", "0.0.0.0", "--port", "0", "--update-port", "5000", "--data",
                                         "/tmp/d", "--min-version", "1.2.3.4", "--crypt-change", "off",
                                         "--crypt-exchange", "1", "--maintenance", "--login-timeout", "5",
                                         "--max-unlogged-sessions", "100", "--max-unlogged-per-address", "10",
                                         "--max-hash-jobs", "20", "--max-hash-jobs-per-address", "3",
                                         "--max-sessions", "50", "--account-share", "30",
                                         "--max-guests-per-address", "7", "--add-account", "ann"});
    ASSERT_TRUE(line.error.empty()) << line.error;
    EXPECT_EQ(line.options.address, "0.0.0.0");
    EXPECT_EQ(line.options.lobbyPort, 0);
    EXPECT_EQ(line.options.updatePort, 5000);
    EXPECT_EQ(line.options.dataFolder, "/tmp/d");
    EXPECT_EQ(line.options.minVersion, 0x01020304u);
    EXPECT_FALSE(line.options.cryptChange);
    EXPECT_EQ(line.options.cryptExchange, 1);
    EXPECT_TRUE(line.options.maintenance);
    // The timeout is given in seconds and kept in milliseconds: 5 becomes 5000.
    EXPECT_EQ(line.options.loginTimeoutMs, 5000);
    EXPECT_EQ(line.options.maxUnloggedSessions, 100u);
    EXPECT_EQ(line.options.maxUnloggedPerAddress, 10u);
    EXPECT_EQ(line.options.maxHashJobs, 20u);
    EXPECT_EQ(line.options.maxHashJobsPerAddress, 3u);
    EXPECT_EQ(line.options.maxGuestsPerAddress, 7u);
    // 30% of 50 places is 15, kept for accounts, which leaves 50 − 15 = 35 for guests.
    EXPECT_EQ(GuestPlaces(line.options), 35u) << "30% of the 50 places kept for accounts";
    EXPECT_EQ(line.command, "--add-account");
    EXPECT_EQ(line.arguments, std::vector<std::string>{"ann"});
    // No --update-folder was given, yet the folder is still filled in.
    EXPECT_FALSE(line.options.updateFolder.empty());
}

// A client without a game-area list reaches a server started without port
// settings: the built-in list names game 6310, lobby 3300 and update 3100.
TEST(ServerOptions, DefaultPortsAreThoseOfTheBuiltInAreaList)
{
    // With no arguments at all, every option keeps its default.
    CommandLine defaults = ParseCommandLine({});
    ASSERT_TRUE(defaults.error.empty()) << defaults.error;
    EXPECT_EQ(defaults.options.gamePort, 6310);
    EXPECT_EQ(defaults.options.lobbyPort, 3300);
    EXPECT_EQ(defaults.options.updatePort, 3100);

    CommandLine given = ParseCommandLine({"--game-port", "0", "--port", "4000"});
    ASSERT_TRUE(given.error.empty()) << given.error;
    EXPECT_EQ(given.options.gamePort, 0);
    EXPECT_EQ(given.options.lobbyPort, 4000);
    // 70000 lies outside the 16-bit port range.
    EXPECT_FALSE(ParseCommandLine({"--game-port", "70000"}).error.empty());
}

TEST(ServerOptions, BadCommandLinesAreRefused)
{
    // Covers an out-of-range value, a missing or non-numeric value, a version with too many parts
    // or a part above 255, a bad switch word, caps of zero or below, a share over 100, an unknown
    // flag, and commands given too few or too many arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "65536"},
        {"--port"},
        {"--port", "12x"},
        {"--min-version", "1.2.3.4.5"},
        {"--min-version", "256"},
        {"--crypt-change", "maybe"},
        {"--max-unlogged-sessions", "0"},
        {"--max-unlogged-per-address", "-1"},
        {"--account-share", "101"},
        {"--max-hash-jobs", "many"},
        {"--max-hash-jobs-per-address", "0"},
        {"--unknown", "1"},
        {"--add-account"},
        {"--set-account", "ann", "locked"},
        {"--print-ca", "extra"},
    };
    for (const auto& arguments : cases)
        EXPECT_FALSE(ParseCommandLine(arguments).error.empty()) << arguments[0];
}

TEST(ServerOptions, VersionTexts)
{
    uint32_t version = 0;
    // A single part fills the top byte and leaves the rest at zero.
    EXPECT_TRUE(ParseVersionText("1", version));
    EXPECT_EQ(version, 0x01000000u);
    EXPECT_TRUE(ParseVersionText("1.0.0.1", version));
    EXPECT_EQ(version, 0x01000001u);
    // An empty part between dots is refused, and so is empty text.
    EXPECT_FALSE(ParseVersionText("1..2", version));
    EXPECT_FALSE(ParseVersionText("", version));
}

TEST(ServerOptions, LoginNoticeAndFlyMessageMustFitTheirMessagesFields)
{
    struct Case {
        const char* name;
        size_t length;
        bool accepted;
    };
    // For each field, exactly the limit is accepted, and one byte more or an empty text is
    // refused.
    const Case cases[] = {
        {"--login-notice", MAX_LOGIN_NOTICE_BYTES, true},
        {"--login-notice", MAX_LOGIN_NOTICE_BYTES + 1, false},
        {"--login-notice", 0, false},
        {"--fly-message", MAX_FLY_MESSAGE_BYTES, true},
        {"--fly-message", MAX_FLY_MESSAGE_BYTES + 1, false},
        {"--fly-message", 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " of " + std::to_string(test.length) + " bytes");
        const std::string text(test.length, 'x');
        CommandLine line = ParseCommandLine({test.name, text});
        EXPECT_EQ(line.error.empty(), test.accepted) << line.error;
        // Accepted text must be stored unchanged in the option that matches its flag.
        if (test.accepted)
            EXPECT_EQ(std::string(test.name) == "--login-notice" ? line.options.loginNotice : line.options.flyMessage,
                      text);
    }
}
