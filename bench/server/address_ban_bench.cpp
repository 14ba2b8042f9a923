// What a login's or a registration's address ban check costs the server
// (CAccountStore::IsAddressBanned, peers that no ban covers: every prefix
// length in use is looked at) with few and with many bans, for a fresh peer
// each time and for one peer again and again, against the shape of the
// check before (two key lookups) and the account lookup every login makes
// anyway (FindAccount), in the same database.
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
#include <tuple>
#include <vector>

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

// The peers a check is run for: 8,192 distinct ones in turn (more than a
// store keeps verdicts of, so that each is worked out anew), or one again
// and again (a flood of requests on one connection).
std::vector<std::string> Peers(int family, bool fresh)
{
    std::vector<std::string> peers;
    for (unsigned i = 0; i < (fresh ? 8192u : 1u); ++i)
        peers.push_back(family == AF_INET ? FormatString("192.0.%u.%u", i / 256, i % 256)
                                          : FormatString("2001:db8:ffff:1::%x", i + 1));
    return peers;
}

void CheckPeers(benchmark::State& state, const BanSet& set, int family, bool fresh)
{
    CAccountStore& store = Database(set).Store();
    const std::vector<std::string> peers = Peers(family, fresh);
    for (const std::string& peer : peers) {
        if (store.IsAddressBanned(peer)) {
            state.SkipWithError("a peer is banned");
            return;
        }
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.IsAddressBanned(peers[next]));
        next = next + 1 == peers.size() ? 0 : next + 1;
    }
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
        reporter.AddComparison("account lookup / the earlier check's two lookups, " + name + " bans",
                               "FindAccount/" + name, "TwoKeyLookups/" + name, CRatioReporter::Kind::Cost);
        for (const auto& [peer, family, fresh] : {std::tuple("IPv4Peers", AF_INET, true),
                                                  std::tuple("IPv6Peers", AF_INET6, true),
                                                  std::tuple("IPv4PeerAgain", AF_INET, false),
                                                  std::tuple("IPv6PeerAgain", AF_INET6, false)}) {
            const std::string subject = std::string(peer) + "/" + name;
            benchmark::RegisterBenchmark(subject.c_str(), CheckPeers, set, family, fresh);
            reporter.AddComparison(std::string(peer) + " check / the earlier check's two lookups, " + name + " bans",
                                   subject, "TwoKeyLookups/" + name, CRatioReporter::Kind::Cost);
        }
    }
    CBenchmarkArguments arguments(argc, argv, 5);
    benchmark::Initialize(&arguments.Count(), arguments.Values());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool compared = reporter.PrintComparisons();
    benchmark::Shutdown();
    return compared ? 0 : 1;
}
