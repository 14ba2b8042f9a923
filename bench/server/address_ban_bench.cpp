// What a login's address ban check costs the server (CAccountStore::
// IsAddressBanned, a peer that no ban covers: every prefix length in use is
// looked at) with few and with many bans, against the account lookup every
// login makes anyway in the same database (FindAccount), and against the
// shape of the check before (two key lookups).
//
// The bans: "few" and "many" hold the lengths an administrator uses (IPv4
// /32 and /24, IPv6 /128, /64 and /48), one ban of each or 100,000 in all;
// "every length" holds one ban of each length a ban may have (IPv4 /8 to
// /32, IPv6 /16 to /128), the dearest check there is.
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/common/ratio_report.h"
#include "server/account_store.h"
#include "util/format.h"

namespace {

constexpr int MANY_BANS = 100000;

struct BanSet {
    const char* name;
    int bans;              // of the usual lengths, spread evenly
    bool everyLength;      // one ban of each length besides
};

constexpr BanSet BAN_SETS[] = {{"few", 5, false}, {"many", MANY_BANS, false}, {"every length", 5, true}};

// The i-th ban of the usual lengths (none covers the peers below).
std::string UsualBan(int i)
{
    const unsigned a = static_cast<unsigned>(i) / 256 % 256, b = static_cast<unsigned>(i) % 256;
    switch (i % 5) {
    case 0: return FormatString("10.%u.%u.1", a, b);
    case 1: return FormatString("10.%u.%u.0/24", b, a);
    case 2: return FormatString("2001:db8:%x:%x::1", a, b);
    case 3: return FormatString("2001:db8:%x:%x::/64", b, a);
    default: return FormatString("2001:%x:%x::/48", 0xdb9 + a, b);
    }
}

class CBanDatabase {
public:
    explicit CBanDatabase(const BanSet& set)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessoran-ban-bench-XXXXXX").string();
        m_Folder = mkdtemp(pattern.data());
        std::string error;
        if (!m_Store.Open(m_Folder + "/accounts.sqlite", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        m_Store.AddAccount("player", "a-password", 1000);
        for (int i = 0; i < set.bans; ++i)
            m_Store.SetBanned(BanKind::Address, UsualBan(i), true);
        if (set.everyLength) {
            for (unsigned length = 8; length <= 32; ++length)
                m_Store.SetBanned(BanKind::Address, FormatString("11.0.0.0/%u", length), true);
            for (unsigned length = 16; length <= 128; ++length)
                m_Store.SetBanned(BanKind::Address, FormatString("3fff::/%u", length), true);
        }
    }
    ~CBanDatabase() { std::filesystem::remove_all(m_Folder); }

    CAccountStore& Store() { return m_Store; }

private:
    std::string m_Folder;
    CAccountStore m_Store;
};

CBanDatabase& Database(const BanSet& set)
{
    static std::map<std::string, std::unique_ptr<CBanDatabase>> databases;
    std::unique_ptr<CBanDatabase>& database = databases[set.name];
    if (!database)
        database = std::make_unique<CBanDatabase>(set);
    return *database;
}

void CheckPeer(benchmark::State& state, const BanSet& set, const std::string& peer)
{
    CAccountStore& store = Database(set).Store();
    if (store.IsAddressBanned(peer)) {
        state.SkipWithError("the peer is banned");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(store.IsAddressBanned(peer));
}

// The shape of the check before bans took every form: two key lookups in
// the ban table (the peer's text and its origin's), run here on the machine
// bans, which are still kept and looked up that way.
void TwoKeyLookups(benchmark::State& state, const BanSet& set)
{
    CAccountStore& store = Database(set).Store();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.IsBanned(BanKind::Machine, "2001:db8:ffff:1::7"));
        benchmark::DoNotOptimize(store.IsBanned(BanKind::Machine, "2001:db8:ffff:1::/64"));
    }
}

void FindAccount(benchmark::State& state, const BanSet& set)
{
    CAccountStore& store = Database(set).Store();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.FindAccount("player"));
}

}  // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    for (const BanSet& set : BAN_SETS) {
        const std::string name = set.name;
        benchmark::RegisterBenchmark(("FindAccount/" + name).c_str(), FindAccount, set);
        benchmark::RegisterBenchmark(("TwoKeyLookups/" + name).c_str(), TwoKeyLookups, set);
        benchmark::RegisterBenchmark(("IPv4Peer/" + name).c_str(), CheckPeer, set, std::string("192.0.2.7"));
        benchmark::RegisterBenchmark(("IPv6Peer/" + name).c_str(), CheckPeer, set, std::string("2001:db8:ffff:1::7"));
        for (const char* peer : {"IPv4Peer", "IPv6Peer"}) {
            reporter.AddComparison(std::string(peer) + " check / account lookup, " + name + " bans",
                                   std::string(peer) + "/" + name, "FindAccount/" + name,
                                   CRatioReporter::Kind::Cost);
            reporter.AddComparison(std::string(peer) + " check / the earlier check's two lookups, " + name + " bans",
                                   std::string(peer) + "/" + name, "TwoKeyLookups/" + name,
                                   CRatioReporter::Kind::Cost);
        }
    }
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool compared = reporter.PrintComparisons();
    benchmark::Shutdown();
    return compared ? 0 : 1;
}
