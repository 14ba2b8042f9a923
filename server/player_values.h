#pragma once
// CPlayerValues: what the server keeps of a player besides its account and
// game-data items, and the server-wide settings, in the accounts database
// (its own connection; the account store's tables are shared with it):
//
//   props(uid, code, count)               prop counts, count never below 0;
//                                         codes "redeal_gift", "redeal_buy",
//                                         "swappai_gift", "swappai_buy"
//   server_settings(key, value)           e.g. "energyname", "energyunit"
//   player_settings(uid, v, ll, tl)       the game settings "alts" carries
//   honours(uid, date, memo)              a player's honour list
//   best_records(uid, dw, jf, recordtime) a player's best level and points
//   daily_counters(uid, day, name, value) today's-task counters ("play", "win")
//   usage_reports(uid, received, name, value)  the "analyze" reports
//   placements(uid, level, points, finished)   finished placement matches
//   placement_runs(uid, played, score)         the placement match running:
//                                              hands played and score so far
//
// Every balance change (props, energy "en", points "jf", referrer points
// "re") is checked and written in one transaction by the methods that make
// it: a count or balance is never driven below 0, whatever else runs at the
// same time (another session, the command-line administration).
//
// Only prepared statements with bound values reach SQLite. One store is used
// by the event loop's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/placement_match.h"

struct sqlite3;
class CStatementCache;

// One "analyze" report: its counters by name, as received at receivedAt
// (seconds since the epoch).
struct UsageReport {
    uint32_t uid = 0;
    int64_t receivedAt = 0;
    std::vector<std::pair<std::string, int64_t>> counters;
};

// The prop names and the codes of their counts.
inline constexpr const char* PROP_REDEAL = "redeal";
inline constexpr const char* PROP_SWAP = "swappai";
inline constexpr const char* PROP_CODES[4] = {"redeal_gift", "redeal_buy", "swappai_gift", "swappai_buy"};
bool IsPropCode(const std::string& code);

struct BestRecord {
    int64_t level = 0;
    int64_t points = 0;
    std::string time;  // "YYYY-MM-DD hh:mm:ss"
};

// A standing is a record once it reached something: a level above the
// first, or points.
inline bool IsRecord(const BestRecord& record)
{
    return record.level > 0 || record.points > 0;
}

struct WorldRecord {
    uint32_t uid = 0;
    std::string name;
    BestRecord record;
};

struct Honour {
    std::string date;
    std::string memo;
};

// Look-on settings: 0 no onlookers, 1 onlookers see the table, 2 they
// see the player's own cards too. A player who never chose starts as the client
// does after its reset.
enum LookOn : int64_t { LOOK_ON_REFUSED = 0, LOOK_ON_TABLE = 1, LOOK_ON_CARDS = 2 };

struct AltSettings {
    int64_t adversary = 0;                // "v"
    int64_t lobbyLook = LOOK_ON_CARDS;    // "ll": at the rooms' tables
    int64_t tableLook = LOOK_ON_TABLE;    // "tl": at invited tables
};

struct PlacementRecord {
    int64_t level = 0;
    int64_t points = 0;
};


class CPlayerValues {
public:
    CPlayerValues();
    ~CPlayerValues();
    CPlayerValues(const CPlayerValues&) = delete;
    CPlayerValues& operator=(const CPlayerValues&) = delete;

    // Opens the accounts database at path (made when missing) and its tables.
    bool Open(const std::string& path, std::string& error);

    // Props.
    std::map<std::string, int64_t> PropCounts(uint32_t uid);
    // Adds delta (may be negative) to one count; false when the code is not
    // a prop code or the count would fall below 0.
    bool AddProps(uint32_t uid, const std::string& code, int64_t delta);
    // Uses one prop: its gift count when above 0, else its bought count.
    // The code taken, or nothing when both are 0.
    std::optional<std::string> UseProp(uint32_t uid, const std::string& prop);
    // Buys amount props of code for price energy: both or neither.
    enum class Purchase { Done, NotEnough, Failed };
    Purchase BuyProps(uint32_t uid, const std::string& code, int64_t amount, int64_t price);
    // Takes cost from one game-data balance (code) and adds gain to another,
    // both or neither; NotEnough when the balance is below cost.
    Purchase ExchangeBalance(uint32_t uid, const std::string& fromCode, int64_t cost, const std::string& toCode,
                             int64_t gain);
    // Takes cost from one player's game-data balance (code) and adds gain to
    // another's, both or neither; NotEnough when the giver has less than cost.
    Purchase TransferBalance(uint32_t fromUid, int64_t cost, uint32_t toUid, int64_t gain, const std::string& code);

    // Server-wide settings.
    std::string Setting(const std::string& key, const std::string& fallback);
    // Every stored server-wide setting by key, read at once.
    std::map<std::string, std::string> Settings();
    bool SetSetting(const std::string& key, const std::string& value);

    // A player's game settings; all 0 when never stored.
    AltSettings Alts(uint32_t uid);
    bool SetAlts(uint32_t uid, const AltSettings& alts);

    std::vector<Honour> Honours(uint32_t uid);
    bool AddHonour(uint32_t uid, const std::string& date, const std::string& memo);

    std::optional<BestRecord> Best(uint32_t uid);
    // Keeps record when it is one (IsRecord) and better than the stored one
    // (a higher level, or the same level with more points).
    bool OfferBest(uint32_t uid, const BestRecord& record);
    // The best of all players' records; nothing until one is kept.
    std::optional<WorldRecord> World();

    // Today's-task counters of one day ("YYYY-MM-DD").
    std::map<std::string, int64_t> DailyCounters(uint32_t uid, const std::string& day);
    bool AddDailyCounter(uint32_t uid, const std::string& day, const std::string& name, int64_t delta);

    // "analyze" reports, all in one transaction.
    bool AddUsageReports(const std::vector<UsageReport>& reports);
    // The sum of each counter over every stored report of the player.
    std::map<std::string, int64_t> UsageTotals(uint32_t uid);

    std::optional<PlacementRecord> Placement(uint32_t uid);
    // Starts a placement match: takes its price (energy, may be 0) and
    // keeps a match of no hands as running; both or neither.
    Purchase BeginPlacement(uint32_t uid, int64_t price);
    // The running placement match of uid; nothing when none runs.
    std::optional<PlacementRun> RunningPlacement(uint32_t uid);
    // What a placement hand's end writes besides the match (its saved
    // game), on this store's connection in the same transaction.
    using AlsoWrite = std::function<bool(sqlite3*)>;
    // Keeps the progress of uid's running match; false when none runs.
    bool StorePlacementProgress(uint32_t uid, const PlacementRun& progress, const AlsoWrite& alsoWrite = {});
    // Ends a placement match: the level and points become the player's
    // game data, the challenge counters 0, the finished match is kept and
    // the running one ends; all or none.
    bool FinishPlacement(uint32_t uid, const PlacementRecord& placement, int64_t finishedAt,
                         const AlsoWrite& alsoWrite = {});

    // A game-data item as stored (0 when missing).
    int64_t GameDataItem(uint32_t uid, const std::string& code);
    // The account's name; nothing for an unknown uid.
    std::optional<std::string> AccountName(uint32_t uid);

private:
    bool Execute(const char* sql);
    // Runs body inside BEGIN IMMEDIATE ... COMMIT; rolled back when body
    // returns false or the commit fails.
    template <typename Body>
    bool InTransaction(Body body);
    // Takes price (at least 0) from uid's energy and runs body, in one
    // transaction: both or neither.
    template <typename Body>
    Purchase PayEnergyFor(uint32_t uid, int64_t price, Body body);

    sqlite3* m_Db = nullptr;
    // The statements every login runs, prepared once.
    std::unique_ptr<CStatementCache> m_Statements;
};
