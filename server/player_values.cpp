/*
 * Keeps each player's stored values in one SQLite connection: game-data items, props, settings,
 * honours, best records, daily counters, usage reports and the placement match. Open must succeed
 * before any other call, because it creates the tables and rebinds the statement cache. The cache
 * keeps the login queries prepared, while the other statements are prepared on each call. Changes
 * that read and then write, or write several rows, run through InTransaction, so a failing step
 * leaves no partial write.
 */
#include "server/player_values.h"

#include <sqlite3.h>

#include "qnp/log.h"
#include "server/account_store.h"
#include "server/sqlite_statement.h"

namespace {

// The queries of every login, kept prepared (CStatementCache: by address).
const char* const RUNNING_PLACEMENT_SQL = "SELECT played, score FROM placement_runs WHERE uid = ?";
const char* const SETTING_SQL = "SELECT value FROM server_settings WHERE key = ?";
const char* const SETTINGS_SQL = "SELECT key, value FROM server_settings";
const char* const ALTS_SQL = "SELECT v, ll, tl FROM player_settings WHERE uid = ?";
const char* const BEST_SQL = "SELECT dw, jf, recordtime FROM best_records WHERE uid = ?";
// Picks the single best record: highest level, then highest points, then the earliest recordtime,
// then the lowest uid. Rows whose level and points are both 0 or below are skipped, and a record
// with no account row drops out of the join.
const char* const WORLD_SQL =
    "SELECT b.uid, a.name, b.dw, b.jf, b.recordtime FROM best_records b JOIN accounts a ON a.uid = b.uid "
    "WHERE b.dw > 0 OR b.jf > 0 ORDER BY b.dw DESC, b.jf DESC, b.recordtime, b.uid LIMIT 1";

// Every statement uses IF NOT EXISTS, so Open can run the whole script on each start against a
// file that already holds the tables. The CHECK on props.count backs ChangeProp's own refusal of a
// negative count.
const char* const SCHEMA = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS game_data(
  uid INTEGER NOT NULL,
  code TEXT NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY(uid, code));
CREATE TABLE IF NOT EXISTS props(
  uid INTEGER NOT NULL,
  code TEXT NOT NULL,
  count INTEGER NOT NULL CHECK(count >= 0),
  PRIMARY KEY(uid, code));
CREATE TABLE IF NOT EXISTS server_settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS player_settings(
  uid INTEGER PRIMARY KEY,
  v INTEGER NOT NULL,
  ll INTEGER NOT NULL,
  tl INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS honours(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uid INTEGER NOT NULL,
  date TEXT NOT NULL,
  memo TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS honours_uid ON honours(uid);
CREATE TABLE IF NOT EXISTS best_records(
  uid INTEGER PRIMARY KEY,
  dw INTEGER NOT NULL,
  jf INTEGER NOT NULL,
  recordtime TEXT NOT NULL);
-- In WORLD_SQL's order: every login's world record is the first row that
-- qualifies, with no sort of all the records.
CREATE INDEX IF NOT EXISTS best_records_rank ON best_records(dw DESC, jf DESC, recordtime, uid);
CREATE TABLE IF NOT EXISTS daily_counters(
  uid INTEGER NOT NULL,
  day TEXT NOT NULL,
  name TEXT NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY(uid, day, name));
CREATE TABLE IF NOT EXISTS usage_reports(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uid INTEGER NOT NULL,
  received INTEGER NOT NULL,
  name TEXT NOT NULL,
  value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS placements(
  uid INTEGER PRIMARY KEY,
  level INTEGER NOT NULL,
  points INTEGER NOT NULL,
  finished INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS placement_runs(
  uid INTEGER PRIMARY KEY,
  played INTEGER NOT NULL,
  score INTEGER NOT NULL);
)sql";

// A missing row reads as 0, so to every caller an item never written looks the same as one written
// as 0.
int64_t ReadItem(sqlite3* db, uint32_t uid, const std::string& code)
{
    CStatement select(db, "SELECT value FROM game_data WHERE uid = ? AND code = ?");
    return select.Bind(1, int64_t{uid}).Bind(2, code).Step() == SQLITE_ROW ? select.Int(0) : 0;
}

int64_t ReadProp(sqlite3* db, uint32_t uid, const std::string& code)
{
    CStatement select(db, "SELECT count FROM props WHERE uid = ? AND code = ?");
    return select.Bind(1, int64_t{uid}).Bind(2, code).Step() == SQLITE_ROW ? select.Int(0) : 0;
}

// Adds delta to a prop count; false when it would fall below 0.
bool ChangeProp(sqlite3* db, uint32_t uid, const std::string& code, int64_t delta)
{
    // Example: a count of 2 and a delta of -3 give -1, so nothing is written and the caller's
    // transaction rolls back.
    const int64_t count = ReadProp(db, uid, code) + delta;
    if (count < 0)
        return false;
    CStatement upsert(db, "INSERT INTO props(uid, code, count) VALUES(?, ?, ?) "
                          "ON CONFLICT(uid, code) DO UPDATE SET count = excluded.count");
    return upsert.Bind(1, int64_t{uid}).Bind(2, code).Bind(3, count).Step() == SQLITE_DONE;
}

}  // namespace

// Props are only the codes in PROP_CODES. AddProps, BuyProps and UseProp refuse any other code,
// and PropCounts ignores stored rows under other codes.
bool IsPropCode(const std::string& code)
{
    for (const char* known : PROP_CODES)
        if (code == known)
            return true;
    return false;
}

// The cache starts bound to no connection; Open replaces it once m_Db exists.
CPlayerValues::CPlayerValues() : m_Statements(std::make_unique<CStatementCache>(nullptr)) {}

// The cached statements are finalized first, since sqlite3_close will not close a connection that
// still has statements open.
CPlayerValues::~CPlayerValues()
{
    m_Statements.reset();
    sqlite3_close(m_Db);
}

bool CPlayerValues::Execute(const char* sql)
{
    return ExecuteSql(m_Db, sql);
}

// Runs body between BEGIN IMMEDIATE and COMMIT; a false body or a failed COMMIT rolls everything
// back. SQLite does not nest transactions, so body must not call another method that uses
// InTransaction.
template <typename Body>
bool CPlayerValues::InTransaction(Body body)
{
    // IMMEDIATE takes the write lock first, so a check made inside the
    // transaction still holds when its write is committed.
    if (!Execute("BEGIN IMMEDIATE"))
        return false;
    if (!body() || !Execute("COMMIT")) {
        Execute("ROLLBACK");
        return false;
    }
    return true;
}

bool CPlayerValues::Open(const std::string& path, std::string& error)
{
    const bool opened = OpenDatabase(path, m_Db, error);
    m_Statements = std::make_unique<CStatementCache>(m_Db);
    if (!opened)
        return false;
    if (!Execute(SCHEMA)) {
        error = "cannot set up the player tables in " + path;
        return false;
    }
    return true;
}

// Every known prop appears in the result, with 0 when the player has no row for it.
std::map<std::string, int64_t> CPlayerValues::PropCounts(uint32_t uid)
{
    std::map<std::string, int64_t> counts;
    for (const char* code : PROP_CODES)
        counts[code] = 0;
    CStatement select(m_Db, "SELECT code, count FROM props WHERE uid = ?");
    select.Bind(1, int64_t{uid});
    while (select.Step() == SQLITE_ROW) {
        std::string code = select.Text(0);
        if (IsPropCode(code))
            counts[code] = select.Int(1);
    }
    return counts;
}

// delta may be negative. Nothing is written for an unknown code or when the count would fall below
// 0.
bool CPlayerValues::AddProps(uint32_t uid, const std::string& code, int64_t delta)
{
    if (!IsPropCode(code))
        return false;
    return InTransaction([&] { return ChangeProp(m_Db, uid, code, delta); });
}

// Spends one of prop, the gift copy before the bought one, and returns the full code it spent.
// Example: for prop x with x_gift at 0 and x_buy at 2, x_buy drops to 1 and the result is x_buy.
// With neither above 0 the transaction rolls back and the result is nullopt.
std::optional<std::string> CPlayerValues::UseProp(uint32_t uid, const std::string& prop)
{
    std::string taken;
    const bool used = InTransaction([&] {
        for (const char* suffix : {"_gift", "_buy"}) {
            const std::string code = prop + suffix;
            if (IsPropCode(code) && ReadProp(m_Db, uid, code) > 0) {
                taken = code;
                return ChangeProp(m_Db, uid, code, -1);
            }
        }
        return false;
    });
    if (!used)
        return std::nullopt;
    return taken;
}

// Only a positive amount of a known prop at a non-negative price is sold, and the energy and the
// props change together.
CPlayerValues::Purchase CPlayerValues::BuyProps(uint32_t uid, const std::string& code, int64_t amount, int64_t price)
{
    if (!IsPropCode(code) || amount <= 0 || price < 0)
        return Purchase::Failed;
    return PayEnergyFor(uid, price, [&] { return ChangeProp(m_Db, uid, code, amount); });
}

// Reads and debits the player's "en" item and runs body in one transaction, so a failing body also
// restores the energy. Example: en 100 and price 30 write 70; if body then fails, en stays 100 and
// the answer is Failed. tooLittle is what tells NotEnough apart from Failed.
template <typename Body>
CPlayerValues::Purchase CPlayerValues::PayEnergyFor(uint32_t uid, int64_t price, Body body)
{
    bool tooLittle = false;
    const bool done = InTransaction([&] {
        const int64_t energy = ReadItem(m_Db, uid, "en");
        if (energy < price) {
            tooLittle = true;
            return false;
        }
        return (price == 0 || WriteGameDataItem(m_Db, uid, "en", energy - price)) && body();
    });
    return done ? Purchase::Done : tooLittle ? Purchase::NotEnough : Purchase::Failed;
}

// toCode is read after fromCode is written, so when the two codes are the same both steps apply:
// 100, cost 30, gain 50 leaves 120.
CPlayerValues::Purchase CPlayerValues::ExchangeBalance(uint32_t uid, const std::string& fromCode, int64_t cost,
                                                       const std::string& toCode, int64_t gain)
{
    if (cost < 0 || gain < 0)
        return Purchase::Failed;
    bool tooLittle = false;
    const bool done = InTransaction([&] {
        const int64_t from = ReadItem(m_Db, uid, fromCode);
        if (from < cost) {
            tooLittle = true;
            return false;
        }
        if (!WriteGameDataItem(m_Db, uid, fromCode, from - cost))
            return false;
        return WriteGameDataItem(m_Db, uid, toCode, ReadItem(m_Db, uid, toCode) + gain);
    });
    return done ? Purchase::Done : tooLittle ? Purchase::NotEnough : Purchase::Failed;
}

// The same uid on both sides is refused, because the second write would overwrite the first.
CPlayerValues::Purchase CPlayerValues::TransferBalance(uint32_t fromUid, int64_t cost, uint32_t toUid, int64_t gain,
                                                       const std::string& code)
{
    if (cost < 0 || gain < 0 || fromUid == toUid)
        return Purchase::Failed;
    bool tooLittle = false;
    const bool done = InTransaction([&] {
        const int64_t from = ReadItem(m_Db, fromUid, code);
        if (from < cost) {
            tooLittle = true;
            return false;
        }
        const int64_t to = ReadItem(m_Db, toUid, code);
        // A gain that would push the receiver past INT64_MAX is refused, and this reports Failed,
        // not NotEnough.
        if (gain > INT64_MAX - to)
            return false;
        return WriteGameDataItem(m_Db, fromUid, code, from - cost) && WriteGameDataItem(m_Db, toUid, code, to + gain);
    });
    return done ? Purchase::Done : tooLittle ? Purchase::NotEnough : Purchase::Failed;
}

std::string CPlayerValues::Setting(const std::string& key, const std::string& fallback)
{
    CStatement select(*m_Statements, SETTING_SQL);
    return select.Bind(1, key).Step() == SQLITE_ROW ? select.Text(0) : fallback;
}

std::map<std::string, std::string> CPlayerValues::Settings()
{
    std::map<std::string, std::string> settings;
    CStatement select(*m_Statements, SETTINGS_SQL);
    while (select.Step() == SQLITE_ROW)
        settings[select.Text(0)] = select.Text(1);
    return settings;
}

bool CPlayerValues::SetSetting(const std::string& key, const std::string& value)
{
    CStatement upsert(m_Db, "INSERT INTO server_settings(key, value) VALUES(?, ?) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    return upsert.Bind(1, key).Bind(2, value).Step() == SQLITE_DONE;
}

// A player with no row gets a default-constructed AltSettings.
AltSettings CPlayerValues::Alts(uint32_t uid)
{
    AltSettings alts;
    CStatement select(*m_Statements, ALTS_SQL);
    if (select.Bind(1, int64_t{uid}).Step() == SQLITE_ROW) {
        alts.adversary = select.Int(0);
        alts.lobbyLook = select.Int(1);
        alts.tableLook = select.Int(2);
    }
    return alts;
}

bool CPlayerValues::SetAlts(uint32_t uid, const AltSettings& alts)
{
    CStatement upsert(m_Db, "INSERT INTO player_settings(uid, v, ll, tl) VALUES(?, ?, ?, ?) "
                            "ON CONFLICT(uid) DO UPDATE SET v = excluded.v, ll = excluded.ll, tl = excluded.tl");
    return upsert.Bind(1, int64_t{uid})
               .Bind(2, alts.adversary)
               .Bind(3, alts.lobbyLook)
               .Bind(4, alts.tableLook)
               .Step() == SQLITE_DONE;
}

// ids grow with each insert, so honours come back in the order they were added.
std::vector<Honour> CPlayerValues::Honours(uint32_t uid)
{
    std::vector<Honour> honours;
    CStatement select(m_Db, "SELECT date, memo FROM honours WHERE uid = ? ORDER BY id");
    select.Bind(1, int64_t{uid});
    while (select.Step() == SQLITE_ROW)
        honours.push_back({select.Text(0), select.Text(1)});
    return honours;
}

bool CPlayerValues::AddHonour(uint32_t uid, const std::string& date, const std::string& memo)
{
    CStatement insert(m_Db, "INSERT INTO honours(uid, date, memo) VALUES(?, ?, ?)");
    return insert.Bind(1, int64_t{uid}).Bind(2, date).Bind(3, memo).Step() == SQLITE_DONE;
}

std::optional<BestRecord> CPlayerValues::Best(uint32_t uid)
{
    CStatement select(*m_Statements, BEST_SQL);
    if (select.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
        return std::nullopt;
    return BestRecord{select.Int(0), select.Int(1), select.Text(2)};
}

// A record that IsRecord rejects is skipped and still counts as success. The WHERE keeps the
// better record: a higher level, or the same level with more points. Example: stored level 5 with
// 300 points; an offer of 5 and 250 leaves the row and its time, while 6 and 0 replaces it.
bool CPlayerValues::OfferBest(uint32_t uid, const BestRecord& record)
{
    if (!IsRecord(record))
        return true;
    CStatement upsert(m_Db, "INSERT INTO best_records(uid, dw, jf, recordtime) VALUES(?, ?, ?, ?) "
                            "ON CONFLICT(uid) DO UPDATE SET dw = excluded.dw, jf = excluded.jf, "
                            "recordtime = excluded.recordtime "
                            "WHERE excluded.dw > dw OR (excluded.dw = dw AND excluded.jf > jf)");
    return upsert.Bind(1, int64_t{uid}).Bind(2, record.level).Bind(3, record.points).Bind(4, record.time).Step() ==
           SQLITE_DONE;
}

std::optional<WorldRecord> CPlayerValues::World()
{
    CStatement select(*m_Statements, WORLD_SQL);
    if (select.Step() != SQLITE_ROW)
        return std::nullopt;
    WorldRecord world;
    world.uid = static_cast<uint32_t>(select.Int(0));
    world.name = select.Text(1);
    world.record = {select.Int(2), select.Int(3), select.Text(4)};
    return world;
}

std::map<std::string, int64_t> CPlayerValues::DailyCounters(uint32_t uid, const std::string& day)
{
    std::map<std::string, int64_t> counters;
    CStatement select(m_Db, "SELECT name, value FROM daily_counters WHERE uid = ? AND day = ?");
    select.Bind(1, int64_t{uid}).Bind(2, day);
    while (select.Step() == SQLITE_ROW)
        counters[select.Text(0)] = select.Int(1);
    return counters;
}

// The first call for a given uid, day and name stores delta, and later calls add to it. Each day
// has its own rows, so DailyCounters for a new day starts empty.
bool CPlayerValues::AddDailyCounter(uint32_t uid, const std::string& day, const std::string& name, int64_t delta)
{
    CStatement upsert(m_Db, "INSERT INTO daily_counters(uid, day, name, value) VALUES(?, ?, ?, ?) "
                            "ON CONFLICT(uid, day, name) DO UPDATE SET value = value + excluded.value");
    return upsert.Bind(1, int64_t{uid}).Bind(2, day).Bind(3, name).Bind(4, delta).Step() == SQLITE_DONE;
}

// The whole batch runs in one transaction: one failed insert rolls back every report before it as
// well.
bool CPlayerValues::AddUsageReports(const std::vector<UsageReport>& reports)
{
    return InTransaction([&] {
        for (const UsageReport& report : reports)
            for (const auto& [name, value] : report.counters) {
                CStatement insert(*m_Statements,
                                  "INSERT INTO usage_reports(uid, received, name, value) VALUES(?, ?, ?, ?)");
                if (insert.Bind(1, int64_t{report.uid}).Bind(2, report.receivedAt).Bind(3, name).Bind(4, value).Step() !=
                    SQLITE_DONE)
                    return false;
            }
        return true;
    });
}

// Sums every report per name for the player; names never reported are absent from the map.
std::map<std::string, int64_t> CPlayerValues::UsageTotals(uint32_t uid)
{
    std::map<std::string, int64_t> totals;
    CStatement select(m_Db, "SELECT name, SUM(value) FROM usage_reports WHERE uid = ? GROUP BY name");
    select.Bind(1, int64_t{uid});
    while (select.Step() == SQLITE_ROW)
        totals[select.Text(0)] = select.Int(1);
    return totals;
}

std::optional<PlacementRecord> CPlayerValues::Placement(uint32_t uid)
{
    CStatement select(m_Db, "SELECT level, points FROM placements WHERE uid = ?");
    if (select.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
        return std::nullopt;
    return PlacementRecord{select.Int(0), select.Int(1)};
}

// All steps run in one transaction, and the first failure stops the chain and rolls everything
// back. The plain INSERT fails when the uid already has a placements row, so a match finishes only
// once. dw and jf take the new level and points, cs and ca are zeroed, and alsoWrite runs inside
// the same transaction.
bool CPlayerValues::FinishPlacement(uint32_t uid, const PlacementRecord& placement, int64_t finishedAt,
                                    const AlsoWrite& alsoWrite)
{
    return InTransaction([&] {
        CStatement insert(m_Db, "INSERT INTO placements(uid, level, points, finished) VALUES(?, ?, ?, ?)");
        CStatement endRun(m_Db, "DELETE FROM placement_runs WHERE uid = ?");
        return insert.Bind(1, int64_t{uid}).Bind(2, placement.level).Bind(3, placement.points).Bind(4, finishedAt)
                       .Step() == SQLITE_DONE &&
               endRun.Bind(1, int64_t{uid}).Step() == SQLITE_DONE &&
               WriteGameDataItem(m_Db, uid, "dw", placement.level) &&
               WriteGameDataItem(m_Db, uid, "jf", placement.points) && WriteGameDataItem(m_Db, uid, "cs", 0) &&
               WriteGameDataItem(m_Db, uid, "ca", 0) && (!alsoWrite || alsoWrite(m_Db));
    });
}

// INSERT OR REPLACE restarts any running match at 0 hands and 0 score, and the price is taken from
// "en" in the same transaction.
CPlayerValues::Purchase CPlayerValues::BeginPlacement(uint32_t uid, int64_t price)
{
    if (price < 0)
        return Purchase::Failed;
    return PayEnergyFor(uid, price, [&] {
        CStatement begin(m_Db, "INSERT OR REPLACE INTO placement_runs(uid, played, score) VALUES(?, 0, 0)");
        return begin.Bind(1, int64_t{uid}).Step() == SQLITE_DONE;
    });
}

std::optional<PlacementRun> CPlayerValues::RunningPlacement(uint32_t uid)
{
    CStatement select(*m_Statements, RUNNING_PLACEMENT_SQL);
    if (select.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
        return std::nullopt;
    return PlacementRun{static_cast<int>(select.Int(0)), select.Int(1)};
}

// sqlite3_changes must be 1. With no running row for uid the update touches nothing, so the
// transaction rolls back, alsoWrite is not run and the result is false.
bool CPlayerValues::StorePlacementProgress(uint32_t uid, const PlacementRun& progress, const AlsoWrite& alsoWrite)
{
    return InTransaction([&] {
        CStatement update(m_Db, "UPDATE placement_runs SET played = ?, score = ? WHERE uid = ?");
        update.Bind(1, int64_t{progress.played}).Bind(2, progress.score).Bind(3, int64_t{uid});
        return update.Step() == SQLITE_DONE && sqlite3_changes(m_Db) == 1 && (!alsoWrite || alsoWrite(m_Db));
    });
}

int64_t CPlayerValues::GameDataItem(uint32_t uid, const std::string& code)
{
    return ReadItem(m_Db, uid, code);
}

// nullopt for a uid with no account row.
std::optional<std::string> CPlayerValues::AccountName(uint32_t uid)
{
    CStatement select(m_Db, "SELECT name FROM accounts WHERE uid = ?");
    if (select.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
        return std::nullopt;
    return select.Text(0);
}
