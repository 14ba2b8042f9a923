// Accounts in SQLite: hashes instead of passwords, the login switches, and
// outside text kept as data; where each account logged in from.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ranked_accounts.h"
#include "server/account_store.h"
#include "server/login_origins.h"

namespace {

class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so it is handed the string's own writable
        // buffer. Each test thus works in a folder that no other test shares.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessoran-accounts-XXXXXX").string();
        m_Folder = mkdtemp(pattern.data());
        std::string error;
        // A fatal failure here makes gtest skip the test body, so no test runs against a store
        // that failed to open. The message carries the store's error text.
        ASSERT_TRUE(m_Store.Open(m_Folder + "/accounts.sqlite", error)) << error;
    }
    // Removes the folder and everything in it, so files left by one test never reach the next.
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // The unique folder made in SetUp; tests build the paths of their database files from it.
    std::string m_Folder;
    CAccountStore m_Store;
};

}  // namespace

// Ids come out one after another from FIRST_ACCOUNT_UID, and a name in a non-Latin script is
// accepted. A taken name is refused, and the password survives only as something VerifyPassword
// can check. The 1000 passed to AddAccount is the iteration count read back from the record.
TEST_F(AccountStoreTest, AccountsGetIdsFrom10001AndOnlyAHashIsStored)
{
    // Both start at 0, so the comparisons below read defined values even if AddAccount did not
    // write them.
    uint32_t first = 0, second = 0;
    ASSERT_EQ(m_Store.AddAccount("alice", "open sesame", 1000, &first), AccountChange::Done);
    ASSERT_EQ(m_Store.AddAccount("张三", "pw", 1000, &second), AccountChange::Done);
    EXPECT_EQ(first, FIRST_ACCOUNT_UID);
    EXPECT_EQ(second, FIRST_ACCOUNT_UID + 1);
    // The fourth argument is left out here, so the id out-parameter is optional. A taken name
    // gives Exists whatever the password.
    EXPECT_EQ(m_Store.AddAccount("alice", "other", 1000), AccountChange::Exists);

    std::optional<AccountRecord> alice = m_Store.FindAccount("alice");
    ASSERT_TRUE(alice);
    EXPECT_TRUE(VerifyPassword("open sesame", alice->password));
    // Differs from the right password only in the case of its last letter, so the check is exact
    // and not case-blind.
    EXPECT_FALSE(VerifyPassword("open sesamE", alice->password));
    EXPECT_EQ(alice->password.iterations, 1000u);

    // Reads the main database file as raw bytes and looks for the password's plain text anywhere
    // in it.
    std::ifstream file(m_Folder + "/accounts.sqlite", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str().find("open sesame"), std::string::npos);
}

// Each row pairs a call's result with the result it must give. The rows are named so that a
// failure says which rule broke.
TEST_F(AccountStoreTest, NamesPasswordsKeysAndValuesAreChecked)
{
    struct Case {
        const char* name;
        AccountChange result;
        AccountChange expected;
    };
    // bob must exist first, so that the SetAccountValue rows reach the key and value checks rather
    // than stopping at NoSuchAccount.
    ASSERT_EQ(m_Store.AddAccount("bob", "pw", 1000), AccountChange::Done);
    // The calls run while the array is built, in the order written, since a braced list evaluates
    // its elements left to right. Each carol add fails, so no later row meets Exists instead. A
    // 61-byte name or password is refused, and a key written as SQL is refused like any unknown
    // key. sex rejects 256 while right takes 4294967295 (all 32 bits set), so each key has its own
    // range.
    const Case cases[] = {
        {"empty name", m_Store.AddAccount("", "pw", 1000), AccountChange::BadName},
        {"61-byte name", m_Store.AddAccount(std::string(61, 'n'), "pw", 1000), AccountChange::BadName},
        {"control character", m_Store.AddAccount("a\nb", "pw", 1000), AccountChange::BadName},
        {"empty password", m_Store.AddAccount("carol", "", 1000), AccountChange::BadPassword},
        {"61-byte password", m_Store.AddAccount("carol", std::string(61, 'p'), 1000), AccountChange::BadPassword},
        {"unknown key", m_Store.SetAccountValue("bob", "uid", "1"), AccountChange::BadKey},
        {"key as SQL", m_Store.SetAccountValue("bob", "locked = 1, name", "x"), AccountChange::BadKey},
        {"value out of range", m_Store.SetAccountValue("bob", "sex", "256"), AccountChange::BadValue},
        {"value not a number", m_Store.SetAccountValue("bob", "locked", "1 OR 1"), AccountChange::BadValue},
        {"no such account", m_Store.SetAccountValue("nobody", "locked", "1"), AccountChange::NoSuchAccount},
        {"right with all bits", m_Store.SetAccountValue("bob", "right", "4294967295"), AccountChange::Done},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.result, row.expected) << row.name;
}

// A name full of quotes and SQL text is stored and read back unchanged, and each switch set by key
// reads back in its own field of the record. The second half shows that bans are kept per kind.
TEST_F(AccountStoreTest, SwitchesRecordFieldsAndBansReadBack)
{
    ASSERT_EQ(m_Store.AddAccount("eve'; DROP TABLE accounts; --", "pw", 1000), AccountChange::Done);
    const std::string eve = "eve'; DROP TABLE accounts; --";
    ASSERT_EQ(m_Store.SetAccountValue(eve, "locked", "1"), AccountChange::Done);
    ASSERT_EQ(m_Store.SetAccountValue(eve, "machine", "abc"), AccountChange::Done);
    // 4278190080 is 0xFF000000, the top eight bits set, which the read-back below compares in hex.
    ASSERT_EQ(m_Store.SetAccountValue(eve, "adminright", "4278190080"), AccountChange::Done);
    ASSERT_EQ(m_Store.SetAccountValue(eve, "underwrite", "签名"), AccountChange::Done);
    std::optional<AccountRecord> account = m_Store.FindAccount(eve);
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->locked);
    EXPECT_FALSE(account->disabled);
    EXPECT_EQ(account->machine, "abc");
    EXPECT_EQ(account->record.adminright, 0xFF000000u);
    EXPECT_EQ(account->record.underwrite, "签名");
    EXPECT_EQ(account->record.username, eve);

    // The same text banned as an address is not banned as a machine: IsBanned matches kind and
    // value together.
    EXPECT_EQ(m_Store.SetBanned(BanKind::Address, "10.0.0.1", true), BanChange::Done);
    EXPECT_TRUE(m_Store.IsBanned(BanKind::Address, "10.0.0.1"));
    EXPECT_FALSE(m_Store.IsBanned(BanKind::Machine, "10.0.0.1"));
    // A lift of an existing ban gives Done; lifting it again would give NotBanned, as later tests
    // use.
    EXPECT_EQ(m_Store.SetBanned(BanKind::Address, "10.0.0.1", false), BanChange::Done);
    EXPECT_FALSE(m_Store.IsBanned(BanKind::Address, "10.0.0.1"));
}

// A plain address bans that one address, and a prefix bans every address whose leading bits match
// it. IsAddressBanned is the check a peer's address goes through, unlike IsBanned's exact match on
// the text.
TEST_F(AccountStoreTest, AnAddressBanBansTheAddressAndABanOfASlash64EveryAddressInIt)
{
    ASSERT_EQ(m_Store.SetBanned(BanKind::Address, "10.0.0.1", true), BanChange::Done);
    ASSERT_EQ(m_Store.SetBanned(BanKind::Address, "2001:db8:1:2::7", true), BanChange::Done);
    ASSERT_EQ(m_Store.SetBanned(BanKind::Address, "2001:db8:9:9::/64", true), BanChange::Done);
    ASSERT_EQ(m_Store.SetBanned(BanKind::Machine, "2001:db8:5:5::/64", true), BanChange::Done);
    // For a /64 only the first four groups count. 2001:db8:9:9 followed by any last four groups is
    // inside, while 2001:db8:9:a differs in the fourth group and is outside.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"10.0.0.1", true},
        {"10.0.0.2", false},
        {"2001:db8:1:2::7", true},
        {"2001:db8:1:2::8", false},  // the /64 of a banned address is not banned
        {"2001:db8:9:9::1", true},
        {"2001:db8:9:9:ffff:ffff:ffff:ffff", true},
        {"2001:db8:9:a::1", false},
        {"2001:db8:5:5::1", false},  // a machine ban is no address ban
    };
    for (const auto& [address, banned] : cases)
        EXPECT_EQ(m_Store.IsAddressBanned(address), banned) << address;
}

// Each form an administrator may type bans the address or prefix it names,
// and a lift in another form of the same lifts it; peers are given as the
// server writes them.
TEST_F(AccountStoreTest, AnAddressBanInAnyFormBansWhatItNamesAndALiftInAnyFormLiftsIt)
{
    // typed is the writing used to ban; liftedBy is another writing of the same address or prefix.
    // banned lists peers that must match, and free lists peers just outside.
    struct Case {
        const char* typed;
        const char* liftedBy;
        std::vector<const char*> banned;
        std::vector<const char*> free;
    };
    const std::vector<Case> cases = {
        {"2001:db8:1:2::7", "2001:DB8:1:2:0:0:0:7", {"2001:db8:1:2::7"}, {"2001:db8:1:2::8", "2001:db8:1:3::7"}},
        {"2001:0db8:0001:0002:0000:0000:0000:0007", "2001:db8:1:2::7/128", {"2001:db8:1:2::7"}, {"2001:db8:1:2::8"}},
        {"2001:DB8:1:2::7", "2001:db8:1:2::7", {"2001:db8:1:2::7"}, {"2001:db8:1:2::8"}},
        {"0:0:0:0:0:0:0:1", "::1", {"::1"}, {"::2"}},
        {"2001:DB8:1:2::/64", "2001:0db8:1:2:0:0:0:0/64", {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff"},
         {"2001:db8:1:3::1", "2001:db8:1:1:ffff:ffff:ffff:ffff"}},
        {"2001:db8:1::/48", "2001:DB8:0001::/048", {"2001:db8:1:2::7", "2001:db8:1:ffff::1"},
         {"2001:db8:2::1", "2001:db8::1"}},
        {"2001:db8:1:2::/63", "2001:db8:1:2:0::/63", {"2001:db8:1:2::1", "2001:db8:1:3::1"},
         {"2001:db8:1:1::1", "2001:db8:1:4::1"}},
        {"2001::/16", "2001:0::/16", {"2001:db8::1", "2001:ffff::1"}, {"2002::1", "2000:ffff::1"}},
        {"::ffff:127.0.57.1", "127.0.57.1", {"127.0.57.1"}, {"127.0.57.2"}},
        // Leading zeros are decimal, never octal: 057 is 57, not 47.
        {"127.000.057.004", "::FFFF:7F00:3904", {"127.0.57.4"}, {"127.0.47.4", "127.0.57.40"}},
        {"::ffff:127.000.058.001", "127.0.58.1/32", {"127.0.58.1"}, {"127.0.58.2"}},
        {"127.0.58.0/24", "::ffff:127.0.58.0/120", {"127.0.58.1", "127.0.58.255"}, {"127.0.59.0", "127.0.57.255"}},
        {"192.0.2.128/25", "192.000.002.128/25", {"192.0.2.128", "192.0.2.255"}, {"192.0.2.127"}},
        {"10.0.0.0/8", "010.0.0.0/08", {"10.0.0.1", "10.255.255.255"}, {"11.0.0.0", "9.255.255.255"}},
    };
    // Each case bans, checks, lifts by the other writing and checks again, so it leaves no bans
    // behind for the next case.
    for (const Case& c : cases) {
        ASSERT_EQ(m_Store.SetBanned(BanKind::Address, c.typed, true), BanChange::Done) << c.typed;
        for (const char* peer : c.banned)
            EXPECT_TRUE(m_Store.IsAddressBanned(peer)) << c.typed << " bans " << peer;
        for (const char* peer : c.free)
            EXPECT_FALSE(m_Store.IsAddressBanned(peer)) << c.typed << " leaves " << peer;
        EXPECT_EQ(m_Store.SetBanned(BanKind::Address, c.liftedBy, false), BanChange::Done) << c.liftedBy;
        for (const char* peer : c.banned)
            EXPECT_FALSE(m_Store.IsAddressBanned(peer)) << c.liftedBy << " lifts the ban of " << peer;
        // NotBanned here proves that the lift in the other writing removed this very ban, and not
        // a second entry made for a different text.
        EXPECT_EQ(m_Store.SetBanned(BanKind::Address, c.typed, false), BanChange::NotBanned) << c.typed;
    }
    // All at once: each peer is found among bans of many lengths.
    for (const Case& c : cases)
        ASSERT_EQ(m_Store.SetBanned(BanKind::Address, c.typed, true), BanChange::Done) << c.typed;
    for (const Case& c : cases)
        for (const char* peer : c.banned)
            EXPECT_TRUE(m_Store.IsAddressBanned(peer)) << peer << " among all bans";
    EXPECT_FALSE(m_Store.IsAddressBanned("2400:db8::1"));
    EXPECT_FALSE(m_Store.IsAddressBanned("127.0.59.1"));
}

// A store keeps its verdicts only while the bans stay as they are: a ban
// given or lifted by another connection (a command while the server runs)
// holds at the store's next check, however many peers it checked before.
TEST_F(AccountStoreTest, ABanGivenOrLiftedElsewhereHoldsAtTheNextCheck)
{
    // A second store on the same file plays the command connection. m_Store sees its writes only
    // through the database.
    CAccountStore command;
    std::string error;
    ASSERT_TRUE(command.Open(m_Folder + "/accounts.sqlite", error)) << error;
    // host is written in decimal but read as the last hex group: host 5000 gives
    // 2001:db8:1:2::5000, which is still inside 2001:db8:1::/48.
    const auto peer = [](unsigned host) { return "2001:db8:1:2::" + std::to_string(host); };
    const unsigned peers = 5000;  // beyond the verdicts a store keeps
    // Fills m_Store with remembered not-banned verdicts for every peer before the ban exists.
    for (unsigned host = 1; host <= peers; ++host)
        ASSERT_FALSE(m_Store.IsAddressBanned(peer(host))) << host;
    ASSERT_EQ(command.SetBanned(BanKind::Address, "2001:db8:1::/48", true), BanChange::Done);
    // Every one of those verdicts must turn to banned, so none may be answered from before the
    // other connection's write.
    for (unsigned host = 1; host <= peers; ++host)
        ASSERT_TRUE(m_Store.IsAddressBanned(peer(host))) << host;
    // Lifted in upper case, a different writing of the same prefix.
    ASSERT_EQ(command.SetBanned(BanKind::Address, "2001:DB8:1::/48", false), BanChange::Done);
    // Every seventh peer is enough to show that the lift reached m_Store too.
    for (unsigned host = 1; host <= peers; host += 7)
        ASSERT_FALSE(m_Store.IsAddressBanned(peer(host))) << host;
}

// A database of an earlier version keeps address bans as they were typed,
// beside the machine bans. Opened now, each that names an address or prefix
// bans it, whatever its writing; one that names nothing is kept as typed and
// matches as before (only that very text), and a lift of that text lifts it.
TEST_F(AccountStoreTest, AddressBansOfAnEarlierVersionBanWhatTheyNameOrStayAsTyped)
{
    // Builds a database in the earlier layout with plain SQLite and no store: one banned table
    // keyed by kind and typed value.
    const std::string path = m_Folder + "/earlier.sqlite";
    sqlite3* earlier = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &earlier), SQLITE_OK);
    const int created = sqlite3_exec(earlier,
                                     "CREATE TABLE banned(kind TEXT NOT NULL, value TEXT NOT NULL, "
                                     "PRIMARY KEY(kind, value));"
                                     "INSERT INTO banned VALUES ('address', '10.0.0.1'), "
                                     "('address', '2001:db8:9:9::/64'), ('address', '2001:DB8:1:2::7'), "
                                     "('address', '::ffff:127.0.57.1'), ('address', '127.000.057.001'), "
                                     "('address', 'a gateway'), ('address', '2001:db8:1:2::1/64'), "
                                     "('machine', '2001:db8:5:5::1')",
                                     nullptr, nullptr, nullptr);
    // Closed before the assertion, so a failed exec does not leave the handle open when ASSERT
    // returns early.
    sqlite3_close(earlier);
    ASSERT_EQ(created, SQLITE_OK);

    // The first opening meets the earlier rows, and the second meets whatever the first left
    // behind. Both must give the same verdicts.
    for (int opening = 1; opening <= 2; ++opening) {
        CAccountStore store;
        std::string error;
        ASSERT_TRUE(store.Open(path, error)) << error;
        const std::vector<std::pair<std::string, bool>> peers = {
            {"10.0.0.1", true},        {"2001:db8:9:9::5", true}, {"2001:db8:1:2::7", true},
            {"127.0.57.1", true},      {"a gateway", true},       {"10.0.0.2", false},
            {"2001:db8:1:2::1", false},  // a /64 typed with bits set past it, kept as typed
            {"2001:db8:5:5::1", false},  // a machine ban is no address ban
        };
        for (const auto& [peer, banned] : peers)
            EXPECT_EQ(store.IsAddressBanned(peer), banned) << peer << " at opening " << opening;
        // Machine bans come through the opening untouched.
        EXPECT_TRUE(store.IsBanned(BanKind::Machine, "2001:db8:5:5::1")) << opening;
    }
    CAccountStore store;
    std::string error;
    ASSERT_TRUE(store.Open(path, error)) << error;
    // Texts kept as typed are lifted by that same text, giving Done.
    EXPECT_EQ(store.SetBanned(BanKind::Address, "a gateway", false), BanChange::Done);
    EXPECT_EQ(store.SetBanned(BanKind::Address, "2001:db8:1:2::1/64", false), BanChange::Done);
    // The two earlier writings of 127.0.57.1 are one ban now.
    EXPECT_EQ(store.SetBanned(BanKind::Address, "127.0.57.1", false), BanChange::Done);
    EXPECT_FALSE(store.IsAddressBanned("127.0.57.1"));
    EXPECT_FALSE(store.IsAddressBanned("a gateway"));
}

// Rank gives a place only to players with games (wi, lo or dr above 0) and a level dw above 0,
// best points jf first. 0 means no place.
TEST_F(AccountStoreTest, GameDataTextAndRankFollowTheStoredItems)
{
    uint32_t low = 0, high = 0, idle = 0, novice = 0;
    m_Store.AddAccount("low", "pw", 1000, &low);
    m_Store.AddAccount("high", "pw", 1000, &high);
    m_Store.AddAccount("idle", "pw", 1000, &idle);
    m_Store.AddAccount("novice", "pw", 1000, &novice);
    m_Store.SetGameData(low, "dw", 1);
    m_Store.SetGameData(low, "jf", 10);
    m_Store.SetGameData(low, "wi", 1);
    m_Store.SetGameData(high, "dw", 2);
    m_Store.SetGameData(high, "jf", -30);
    // The second write replaces the first: the text below shows jf50, not jf20.
    m_Store.SetGameData(high, "jf", 50);
    m_Store.SetGameData(high, "lo", 2);
    m_Store.SetGameData(idle, "dw", 3);
    // The most points, but at level 0.
    m_Store.SetGameData(novice, "jf", 90);
    m_Store.SetGameData(novice, "wi", 4);
    // Every code appears in a fixed order with its value, and codes never written show 0.
    EXPECT_EQ(m_Store.GameDataText(high), "dw2jf50cs0ca0wi0lo2dr0es0ex0en0ot0oc0ac0am0re0rm0jm0");
    EXPECT_EQ(CAccountStore::ZeroGameDataText(), "dw0jf0cs0ca0wi0lo0dr0es0ex0en0ot0oc0ac0am0re0rm0jm0");
    // An id with nothing stored gets the all-zero text, not an empty one.
    EXPECT_EQ(m_Store.GameDataText(4000000000u), CAccountStore::ZeroGameDataText()) << "nothing stored";
    // high (50 points) is above low (10 points). idle has a level but no games, and novice has
    // games but level 0, so neither has a place.
    EXPECT_EQ(m_Store.Rank(high), 1u);
    EXPECT_EQ(m_Store.Rank(low), 2u);
    EXPECT_EQ(m_Store.Rank(idle), 0u) << "no games played: no rank";
    EXPECT_EQ(m_Store.Rank(novice), 0u) << "level 0: no rank";
    // The ranking list has the ranked players in their places, and no one else.
    std::vector<uint32_t> listed;
    // The argument caps the number of rows; only the two ranked players appear, in place order.
    for (const RankingRow& row : m_Store.RankingRows(10))
        listed.push_back(row.uid);
    EXPECT_EQ(listed, (std::vector<uint32_t>{high, low}));
}

TEST_F(AccountStoreTest, LoginOriginsKeepTheMostRecentFewOfEachKindPerAccountAcrossAReopen)
{
    // Times are in seconds, and each login below comes one day after the last.
    const int64_t day = 24 * 60 * 60;
    {
        CLoginOrigins origins;
        std::string error;
        ASSERT_TRUE(origins.Open(m_Folder + "/accounts.sqlite", error)) << error;
        // The home address first, then one more address and machine a day.
        origins.Remember(10001, "10.0.0.1", "home-machine", {}, day);
        for (int i = 2; i <= CLoginOrigins::ORIGINS_KEPT + 1; ++i) {
            const std::string address = "10.0.0." + std::to_string(i);
            const std::string machine = "machine-" + std::to_string(i);
            // The home address is in use again halfway, so it stays among the recent.
            if (i == CLoginOrigins::ORIGINS_KEPT / 2)
                origins.Remember(10001, "10.0.0.1", "", origins.Find(10001, "10.0.0.1", ""), i * day);
            origins.Remember(10001, address, machine, {}, i * day);
        }
        origins.Remember(10001, "10.0.0.99", "", {}, 100 * day);  // no machine id: only the address
    }
    // A new object on the same file: what is found below must come from the database, not from the
    // first object's memory.
    CLoginOrigins reopened;
    std::string error;
    ASSERT_TRUE(reopened.Open(m_Folder + "/accounts.sqlite", error)) << error;
    struct Case {
        const char* address;
        const char* machine;
        bool addressKnown;
        bool machineKnown;
    };
    const Case cases[] = {
        {"10.0.0.1", "home-machine", true, false},  // the machine not used since: pushed out
        {"10.0.0.2", "machine-2", false, true},     // the oldest addresses beyond the few
        {"10.0.0.3", "machine-3", false, true},
        {"10.0.0.9", "machine-9", true, true},
        {"10.0.0.99", "", true, false},
        {"10.0.0.50", "", false, false},
    };
    for (const Case& row : cases) {
        // A nonzero address or machine means known. The next test shows the value is the time it
        // was last seen.
        const CLoginOrigins::Seen seen = reopened.Find(10001, row.address, row.machine);
        EXPECT_EQ(seen.address != 0, row.addressKnown) << row.address;
        EXPECT_EQ(seen.machine != 0, row.machineKnown) << row.machine;
    }
    // Another account with the same address and machine knows neither.
    EXPECT_FALSE(reopened.Find(10002, "10.0.0.9", "machine-9").Known()) << "origins are per account";
}

// Forgetting a machine is per account, and a later login brings it back only from an address the
// account already knows.
TEST_F(AccountStoreTest, AForgottenMachineIsKnownAgainOnlyWithAKnownAddressAcrossAReopen)
{
    const int64_t day = 24 * 60 * 60;
    std::string error;
    {
        CLoginOrigins origins;
        ASSERT_TRUE(origins.Open(m_Folder + "/accounts.sqlite", error)) << error;
        origins.Remember(10001, "10.0.0.1", "home-machine", {}, day);
        origins.Remember(10002, "10.0.0.2", "home-machine", {}, day);
        origins.ForgetMachine(10001, "home-machine");
    }
    CLoginOrigins origins;
    ASSERT_TRUE(origins.Open(m_Folder + "/accounts.sqlite", error)) << error;
    // An unknown address with a forgotten machine: nothing is known, and machineForgotten tells
    // this apart from a machine never seen.
    CLoginOrigins::Seen seen = origins.Find(10001, "10.0.0.9", "home-machine");
    EXPECT_FALSE(seen.Known());
    EXPECT_TRUE(seen.machineForgotten);
    EXPECT_NE(origins.Find(10002, "10.0.0.9", "home-machine").machine, 0) << "the other account still knows it";
    // A login from a new address leaves it forgotten (the address is noted);
    // one from a known address brings it back.
    origins.Remember(10001, "10.0.0.9", "home-machine", seen, 2 * day);
    EXPECT_EQ(origins.Find(10001, "10.0.0.8", "home-machine").machine, 0);
    origins.Remember(10001, "10.0.0.1", "home-machine", origins.Find(10001, "10.0.0.1", "home-machine"), 3 * day);
    seen = origins.Find(10001, "10.0.0.8", "home-machine");
    // 3 * day is the time given to that login: the machine field carries when the machine was last
    // seen.
    EXPECT_EQ(seen.machine, 3 * day);
    EXPECT_FALSE(seen.machineForgotten);
}

namespace {

// The places and the ranking list as a pass over every player's items gives
// them: the ranking's queries of old, run on the database itself.
struct PlainRanking {
    // Places are numbered from 1 in ranking order.
    std::map<uint32_t, uint32_t> places;  // ranked players only
    std::vector<std::string> rows;        // "uid,name,level,points,wins,losses,draws"
};

// Opens its own read-only connection and sums each player's items per code, so the answer depends
// only on what the database holds. A file that cannot be opened gives an empty result.
PlainRanking RecomputeRanking(const std::string& path)
{
    PlainRanking plain;
    sqlite3* db = nullptr;
    // sqlite3_open_v2 may hand back a handle even when it fails, so it is closed before the empty
    // ranking is returned.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return plain;
    }
    // One row per uid, holding the summed level dw, points jf, wins, losses and draws. A code
    // never written sums to 0.
    const char* const sums = R"sql(
SELECT uid,
       SUM(CASE WHEN code = 'dw' THEN value ELSE 0 END) AS dw,
       SUM(CASE WHEN code = 'jf' THEN value ELSE 0 END) AS jf,
       SUM(CASE WHEN code = 'wi' THEN value ELSE 0 END) AS wi,
       SUM(CASE WHEN code = 'lo' THEN value ELSE 0 END) AS lo,
       SUM(CASE WHEN code = 'dr' THEN value ELSE 0 END) AS dr
FROM game_data GROUP BY uid)sql";
    // WHERE is applied before the window function numbers the rows, so unranked players take no
    // place. Ties on jf go to the higher dw, then the lower uid. For example, dee and bob both at
    // 10 points with levels 5 and 2 take places in that order.
    const std::string places = std::string("SELECT uid, ROW_NUMBER() OVER (ORDER BY jf DESC, dw DESC, uid) FROM (") +
                               sums + ") WHERE wi + lo + dr > 0 AND dw > 0";
    // The join drops uids with no account, so such a player has a place but no row. The ORDER BY
    // is the same as for places, so row order follows place order.
    const std::string rows = std::string("SELECT a.uid, a.name, r.dw, r.jf, r.wi, r.lo, r.dr FROM (") + sums +
                             ") r JOIN accounts a ON a.uid = r.uid WHERE r.wi + r.lo + r.dr > 0 AND r.dw > 0 "
                             "ORDER BY r.jf DESC, r.dw DESC, a.uid";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, places.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        plain.places[static_cast<uint32_t>(sqlite3_column_int64(statement, 0))] =
            static_cast<uint32_t>(sqlite3_column_int64(statement, 1));
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, rows.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Builds the row text in the same column order RowText uses, so the two compare as
        // strings.
        std::string row = std::to_string(sqlite3_column_int64(statement, 0)) + "," +
                          reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        for (int column = 2; column < 7; ++column)
            row += "," + std::to_string(sqlite3_column_int64(statement, column));
        plain.rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return plain;
}

// Formats a store's row in RecomputeRanking's order: uid, name, level, points, wins, losses,
// draws.
std::string RowText(const RankingRow& row)
{
    return std::to_string(row.uid) + "," + row.name + "," + std::to_string(row.level) + "," +
           std::to_string(row.points) + "," + std::to_string(row.wins) + "," + std::to_string(row.losses) + "," +
           std::to_string(row.draws);
}

// Every place and the lists of a few lengths of store against the plain pass.
void ExpectPlainRanking(CAccountStore& store, const std::string& path, const std::vector<uint32_t>& uids,
                        const std::string& when)
{
    const PlainRanking plain = RecomputeRanking(path);
    for (uint32_t uid : uids) {
        auto found = plain.places.find(uid);
        // A uid with no place in the pass must get Rank 0.
        EXPECT_EQ(store.Rank(uid), found == plain.places.end() ? 0u : found->second) << when << ": uid " << uid;
    }
    // Limits 1 and 3 cut the list short; 1000 is above any count here, so the whole list is
    // compared.
    for (size_t limit : {size_t{1}, size_t{3}, size_t{1000}}) {
        std::vector<std::string> listed;
        for (const RankingRow& row : store.RankingRows(limit))
            listed.push_back(RowText(row));
        // The expected list is the plain one cut to the limit, or all of it when it is shorter.
        const std::vector<std::string> expected(plain.rows.begin(),
                                                plain.rows.begin() + std::min(limit, plain.rows.size()));
        EXPECT_EQ(listed, expected) << when << ": " << limit << " rows";
    }
}

}  // namespace

// Each step writes some items through m_Store or the other connection. It then checks every known
// uid's place, and the lists, against a fresh pass.
TEST_F(AccountStoreTest, PlacesAndListsStayThoseOfAPassOverEveryPlayerWhateverWritesTheItems)
{
    const std::string path = m_Folder + "/accounts.sqlite";
    // Another connection to the same database writes as the saved games'
    // store and the player values do (a hand's end, a purchase).
    CAccountStore other;
    std::string error;
    ASSERT_TRUE(other.Open(path, error)) << error;
    std::map<std::string, uint32_t> uid;
    for (const char* name : {"ann", "bob", "cy", "dee", "eve"})
        ASSERT_EQ(m_Store.AddAccount(name, "pw", 1000, &uid[name]), AccountChange::Done);
    // 9000 gets an entry in the map only; no account is made for it.
    uid["seat"] = 9000;  // a computer seat: items, no account
    // A question asked before any item exists must give no place.
    ASSERT_EQ(m_Store.Rank(uid["ann"]), 0u) << "asked before anyone played";

    struct Write {
        const char* who;
        const char* code;
        int64_t value;
    };
    struct Step {
        const char* what;
        std::vector<Write> writes;
        bool byOther;       // by the other connection, in one transaction
        const char* joins;  // an account made before the writes
    };
    // After the second step, ann (70 points, with a game) is first. dee, bob and cy tie on 10
    // points, so dee's level 5 puts dee second, then bob before cy by bob's lower uid.
    const Step steps[] = {
        {"items without games", {{"ann", "dw", 3}, {"ann", "jf", 70}, {"bob", "jf", 10}}, false, nullptr},
        {"ties on points go by level, then user id",
         {{"ann", "wi", 1}, {"bob", "dw", 2}, {"bob", "lo", 1}, {"cy", "dw", 2}, {"cy", "jf", 10}, {"cy", "dr", 1},
          {"dee", "dw", 5}, {"dee", "jf", 10}, {"dee", "wi", 2}},
         false, nullptr},
        {"level 0 is not ranked, whatever its points", {{"eve", "jf", 500}, {"eve", "wi", 9}}, false, nullptr},
        {"a hand moves the last to the top and the first down",
         {{"bob", "jf", 90}, {"bob", "wi", 1}, {"ann", "jf", -5}, {"ann", "lo", 1}, {"cy", "dr", 2}, {"dee", "lo", 1}},
         true, nullptr},
        {"a level above 0 ranks a player with games", {{"eve", "dw", 1}}, true, nullptr},
        {"a new account plays its first hand",
         {{"newcomer", "dw", 2}, {"newcomer", "jf", 10}, {"newcomer", "lo", 1}}, true, "newcomer"},
        {"a computer seat has a place and no row", {{"seat", "dw", 4}, {"seat", "jf", 95}, {"seat", "wi", 3}}, false,
         nullptr},
        {"games taken back unrank a player", {{"cy", "dr", 0}}, true, nullptr},
        {"an item the ranking does not use", {{"bob", "en", 40}, {"ann", "cs", 3}}, true, nullptr},
        {"the same value written again", {{"dee", "jf", 10}}, false, nullptr},
    };
    for (const Step& step : steps) {
        if (step.joins)
            ASSERT_EQ(m_Store.AddAccount(step.joins, "pw", 1000, &uid[step.joins]), AccountChange::Done);
        std::vector<CAccountStore::GameDataWrite> writes;
        for (const Write& write : step.writes)
            writes.push_back({uid.at(write.who), write.code, write.value});
        // byOther sends the writes through the other connection, so m_Store must take in another
        // connection's commit.
        ASSERT_TRUE((step.byOther ? other : m_Store).SetGameDataItems(writes)) << step.what;
        // 4000000000 has never been an account or had items, and must get place 0 at every step.
        std::vector<uint32_t> everyone = {4000000000u};  // and one that never was
        for (const auto& [name, id] : uid)
            everyone.push_back(id);
        // m_Store is always the one asked, whichever connection wrote.
        ExpectPlainRanking(m_Store, path, everyone, step.what);
    }
}

TEST_F(AccountStoreTest, PlacesStayThoseOfAPassOverEveryPlayerThroughManyHandsOfManyPlayers)
{
    // Many players on few point values: long runs of ties, and hands that
    // move players far and near, up and down, into the ranking and out.
    const std::string path = m_Folder + "/accounts.sqlite";
    CAccountStore other;
    std::string error;
    ASSERT_TRUE(other.Open(path, error)) << error;
    // With 120 players and four seats a hand, many hands touch players who already have items.
    std::vector<uint32_t> uids(120);
    for (size_t i = 0; i < uids.size(); ++i)
        ASSERT_EQ(m_Store.AddAccount("player" + std::to_string(i), "pw", 1000, &uids[i]), AccountChange::Done);
    // A fixed seed makes every run draw the same hands.
    std::mt19937 random(92);
    for (int hand = 0; hand < 150; ++hand) {
        std::vector<CAccountStore::GameDataWrite> writes;
        for (int seat = 0; seat < 4; ++seat) {
            // A player may be drawn for more than one seat of a hand.
            const uint32_t player = uids[random() % uids.size()];
            // Points run from -20 to 40 in steps of 10, seven values in all, so many players tie.
            // dw from 0 to 2 moves players into and out of the ranking.
            writes.push_back({player, "jf", static_cast<int64_t>(random() % 7) * 10 - 20});
            writes.push_back({player, "dw", static_cast<int64_t>(random() % 3)});
            // The braced list evaluates its elements in order, so the draws happen in the same
            // order with any compiler.
            writes.push_back({player, random() % 2 ? "wi" : "lo", static_cast<int64_t>(random() % 3)});
        }
        // Odd hands are written by the other connection, even ones by m_Store.
        ASSERT_TRUE((hand % 2 ? other : m_Store).SetGameDataItems(writes));
        // Checks after hand 14 and every 15th hand up to 149, ten checks in all.
        if (hand % 15 == 14)
            ExpectPlainRanking(m_Store, path, uids, "after hand " + std::to_string(hand));
    }
}

namespace {

// Counts the reads SQLite makes from its files: the pages that no
// connection's cache held. The default file system, wrapped and made the
// default while this lives (connections opened meanwhile read through it).
class CCountedReads {
public:
    // Copies the default file system's table, renames it, makes each open file hold a CountedFile
    // followed by the default's own file, and registers the copy as the new default.
    CCountedReads()
    {
        s_Base = sqlite3_vfs_find(nullptr);
        m_Vfs = *s_Base;
        m_Vfs.zName = "counted-reads";
        m_Vfs.pNext = nullptr;
        // szOsFile is the number of bytes SQLite allocates per open file. Here that is room for
        // the CountedFile header with the default file system's file right behind it.
        m_Vfs.szOsFile = static_cast<int>(sizeof(CountedFile)) + s_Base->szOsFile;
        m_Vfs.xOpen = Open;
        // The 1 makes it the default, so connections opened without naming a file system read
        // through it.
        sqlite3_vfs_register(&m_Vfs, 1);
    }
    ~CCountedReads()
    {
        // Restores the earlier default before unregistering this one. In the test below, the
        // stores are declared after this object, so they close before it ends.
        sqlite3_vfs_register(s_Base, 1);
        sqlite3_vfs_unregister(&m_Vfs);
    }
    CCountedReads(const CCountedReads&) = delete;
    CCountedReads& operator=(const CCountedReads&) = delete;

    // The reads since the last Take.
    uint64_t Take() { return s_Reads.exchange(0); }

private:
    // SQLite sees only base; real points at the default file system's file in the same allocation.
    struct CountedFile {
        sqlite3_file base;
        sqlite3_file* real;  // s_Base's file, right behind this
    };
    // Works because base is the first member, so the pointer SQLite passes is the start of the
    // CountedFile.
    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CountedFile*>(file)->real; }
    // Opens the real file in the space just behind the header, then points SQLite's calls at the
    // forwarding table.
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* counted = reinterpret_cast<CountedFile*>(file);
        counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
        const int result = s_Base->xOpen(s_Base, name, counted->real, flags, outFlags);
        // SQLite calls xClose whenever pMethods is set, even after a failed open. The table is set
        // only when the default set its own, so a close reaches the real file exactly when it
        // needs one.
        counted->base.pMethods = counted->real->pMethods ? &s_Methods : nullptr;
        return result;
    }

    // Shared by every file this object opens. Because the counter is static too, one object at a
    // time is meant to count.
    static inline sqlite3_vfs* s_Base = nullptr;
    static inline std::atomic<uint64_t> s_Reads{0};
    // A version 3 table: every call is forwarded to the real file, and only xRead also counts.
    static inline const sqlite3_io_methods s_Methods = {
        3,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
            // Each read counts once, whatever its size.
            ++s_Reads;
            return Real(f)->pMethods->xRead(Real(f), out, amount, offset);
        },
        [](sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
            return Real(f)->pMethods->xWrite(Real(f), in, amount, offset);
        },
        [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
        [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
        [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
        [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
        },
        [](sqlite3_file* f, sqlite3_int64 offset, void* page) { return Real(f)->pMethods->xUnfetch(Real(f), offset, page); },
    };
    sqlite3_vfs m_Vfs{};
};

}  // namespace

// After each hand written by another connection, a place costs under a tenth of the reads a full
// pass makes over 2000 ranked players, and still equals the pass's place.
TEST_F(AccountStoreTest, APlaceAfterAHandReadsAFewPagesOfAStoreOfThousandsOfPlayers)
{
    // The writer's commit leaves the reading connection no page of its
    // cache: what a place costs is what it reads.
    const std::string path = m_Folder + "/ranked.sqlite";
    ASSERT_TRUE(WriteRankedAccounts(path, 2000, "ranked", "pw", 1000));
    // Made before either store opens, so both connections read through the counting file system.
    CCountedReads reads;
    CAccountStore store, other;
    std::string error;
    ASSERT_TRUE(store.Open(path, error)) << error;
    ASSERT_TRUE(other.Open(path, error)) << error;
    const uint32_t player = FIRST_ACCOUNT_UID + 1234;
    // The first question's reads are discarded by the Take below and do not count.
    store.Rank(player);
    // What a pass over every player's items reads (a connection of its own).
    reads.Take();
    // The pass opens its own connection, so it reads from the file every page it needs.
    RecomputeRanking(path);
    const uint64_t passRead = reads.Take();
    for (int hand = 0; hand < 3; ++hand) {
        std::vector<CAccountStore::GameDataWrite> writes;
        for (uint32_t seat = 0; seat < 4; ++seat) {
            // Seat s of hand h writes uid player + 100*s + h; for example, hand 1, seat 2 writes
            // player+201. player itself is written only at hand 0, seat 0.
            const uint32_t uid = player + seat * 100 + static_cast<uint32_t>(hand);
            // Points are 3000 plus 10 per hand plus the seat: hand 2, seat 3 writes 3023.
            writes.push_back({uid, "jf", 3000 + hand * 10 + seat});
            writes.push_back({uid, "wi", 50});
        }
        // The store must take in this commit by the other connection before it answers.
        ASSERT_TRUE(other.SetGameDataItems(writes));
        reads.Take();
        const uint32_t place = store.Rank(player);
        const uint64_t placeRead = reads.Take();
        // With a pass of 500 reads, for example, a place may take at most 49.
        EXPECT_LT(placeRead * 10, passRead) << "hand " << hand << ": " << placeRead << " reads for a place, "
                                            << passRead << " for a pass";
        const PlainRanking plain = RecomputeRanking(path);
        // at() requires that the player has a place in the pass.
        EXPECT_EQ(place, plain.places.at(player)) << "hand " << hand;
    }
}
