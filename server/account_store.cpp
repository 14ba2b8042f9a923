/*
 * Keeps accounts, registrations, game-data items, machine bans and change notes in one SQLite
 * database, behind CAccountStore. Open must run first: it opens the connection, rebuilds the
 * statement cache on it and creates the tables and triggers, and every later method binds values
 * into statements on that connection. Schema triggers note which players' record fields or ranking
 * items were written, by any connection. TakeRecordChanges and CatchUpRanking learn of outside
 * writes by reading those notes. The in-memory ranking is filled once by LoadRanking, then patched
 * per noted player before each Rank, RankingRows or RankingVersion.
 */
#include "server/account_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <unordered_map>

#include "qnp/log.h"
#include "server/address_ban_table.h"
#include "server/player_ranking.h"
#include "server/sqlite_statement.h"

namespace {

// The game-data items' short codes in flag order.
constexpr std::array<const char*, 17> GAME_DATA_CODES = {"dw", "jf", "cs", "ca", "wi", "lo", "dr", "es", "ex",
                                                         "en", "ot", "oc", "ac", "am", "re", "rm", "jm"};

// The items in GAME_DATA_CODES order: each code, then its value.
std::string GameDataTextOf(const std::array<int64_t, GAME_DATA_CODES.size()>& values)
{
    std::string text;
    // Each code is followed directly by its decimal value with no separator, so values 5, -3, then
    // zeros give "dw5jf-3cs0...jm0".
    for (size_t i = 0; i < GAME_DATA_CODES.size(); ++i)
        text += GAME_DATA_CODES[i] + std::to_string(values[i]);
    return text;
}

// A limit in bytes, not characters, on the plain password that AddAccount and SetPassword hash; an
// empty password is refused as well.
constexpr size_t MAX_PASSWORD = 60;

// Runs on every Open; each statement is IF NOT EXISTS or guarded, so reopening a file changes
// nothing. The sqlite_sequence row exists only once an AUTOINCREMENT table does, so it follows
// CREATE TABLE accounts; seeding seq 10000 makes the first uid 10001. record_changed watches only
// the user-record columns, so password, disabled, locked and machine writes are not noted. Each
// ranking trigger gives its player the current maximum seq plus one.
const char* const SCHEMA = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS accounts(
  uid INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  salt BLOB NOT NULL,
  hash BLOB NOT NULL,
  iterations INTEGER NOT NULL,
  underwrite TEXT NOT NULL DEFAULT '',
  right_bits INTEGER NOT NULL DEFAULT 0,
  adminright INTEGER NOT NULL DEFAULT 0,
  viplevel INTEGER NOT NULL DEFAULT 0,
  orgid INTEGER NOT NULL DEFAULT 0,
  bhid INTEGER NOT NULL DEFAULT 0,
  sex INTEGER NOT NULL DEFAULT 0,
  clothid INTEGER NOT NULL DEFAULT 0,
  isp INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  locked INTEGER NOT NULL DEFAULT 0,
  machine TEXT NOT NULL DEFAULT '');
INSERT INTO sqlite_sequence(name, seq)
  SELECT 'accounts', 10000 WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'accounts');
CREATE TABLE IF NOT EXISTS game_data(
  uid INTEGER NOT NULL,
  code TEXT NOT NULL,
  value INTEGER NOT NULL,
  PRIMARY KEY(uid, code));
CREATE TABLE IF NOT EXISTS registrations(
  uid INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  question TEXT NOT NULL,
  answer_salt BLOB,
  answer_hash BLOB,
  answer_iterations INTEGER NOT NULL DEFAULT 0,
  real_name TEXT NOT NULL,
  id_card TEXT NOT NULL,
  phone TEXT NOT NULL,
  referrer TEXT NOT NULL,
  machine TEXT NOT NULL,
  address TEXT NOT NULL,
  registered_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS registrations_phone ON registrations(phone);
CREATE TABLE IF NOT EXISTS banned(
  kind TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY(kind, value));
CREATE TABLE IF NOT EXISTS record_changes(uid INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS record_changed
  AFTER UPDATE OF underwrite, right_bits, adminright, viplevel, orgid, bhid, sex, clothid, isp ON accounts
  BEGIN INSERT INTO record_changes(uid) VALUES(NEW.uid); END;
-- Whose ranking items (points, level, wins, losses, draws) were written,
-- by any connection: each player once, with the number of its latest
-- change, so every reader finds what changed since it last looked. One row
-- per player at most; a write that is rolled back notes nothing. (An upsert,
-- not INSERT OR REPLACE: the conflict handling of the statement that fires
-- a trigger overrides the trigger's own.)
CREATE TABLE IF NOT EXISTS ranking_changes(
  uid INTEGER PRIMARY KEY,
  seq INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ranking_changes_seq ON ranking_changes(seq);
CREATE TRIGGER IF NOT EXISTS ranking_item_added
  AFTER INSERT ON game_data WHEN NEW.code IN ('jf', 'dw', 'wi', 'lo', 'dr')
  BEGIN INSERT INTO ranking_changes(uid, seq)
        VALUES(NEW.uid, (SELECT IFNULL(MAX(seq), 0) + 1 FROM ranking_changes))
        ON CONFLICT(uid) DO UPDATE SET seq = excluded.seq; END;
CREATE TRIGGER IF NOT EXISTS ranking_item_changed
  AFTER UPDATE OF value ON game_data WHEN NEW.code IN ('jf', 'dw', 'wi', 'lo', 'dr') AND NEW.value IS NOT OLD.value
  BEGIN INSERT INTO ranking_changes(uid, seq)
        VALUES(NEW.uid, (SELECT IFNULL(MAX(seq), 0) + 1 FROM ranking_changes))
        ON CONFLICT(uid) DO UPDATE SET seq = excluded.seq; END;
CREATE TRIGGER IF NOT EXISTS ranking_item_removed
  AFTER DELETE ON game_data WHEN OLD.code IN ('jf', 'dw', 'wi', 'lo', 'dr')
  BEGIN INSERT INTO ranking_changes(uid, seq)
        VALUES(OLD.uid, (SELECT IFNULL(MAX(seq), 0) + 1 FROM ranking_changes))
        ON CONFLICT(uid) DO UPDATE SET seq = excluded.seq; END;
)sql";

// The queries of every login, kept prepared (CStatementCache: by address).
const char* const FIND_ACCOUNT_SQL =
    "SELECT uid, salt, hash, iterations, underwrite, right_bits, adminright, viplevel, orgid, bhid, "
    "sex, clothid, isp, disabled, locked, machine FROM accounts WHERE name = ?";
const char* const IS_MACHINE_BANNED_SQL = "SELECT 1 FROM banned WHERE kind = 'machine' AND value = ?";
// Shared by GameDataText and by CatchUpRanking's per-player reload; each reader drops codes it
// does not know.
const char* const GAME_DATA_SQL = "SELECT code, value FROM game_data WHERE uid = ?";
const char* const ACCOUNT_NAME_SQL = "SELECT name FROM accounts WHERE uid = ?";
// The ranking (player_ranking.h): every player's ranking items at once (in
// the table's order: a pass over the table, not a look-up per row by its
// key, which takes several times as long), and the players whose items were
// written since a change.
const char* const RANKING_ITEMS_SQL =
    "SELECT uid, code, value FROM game_data WHERE code IN ('jf', 'dw', 'wi', 'lo', 'dr')";
// IFNULL makes an empty change table read as 0; seq starts at 1, so every later note counts as
// new.
const char* const LAST_RANKING_CHANGE_SQL = "SELECT IFNULL(MAX(seq), 0) FROM ranking_changes";
// uid is the key of ranking_changes, so each player comes back once whatever number of writes it
// had.
const char* const RANKING_CHANGES_SQL = "SELECT uid, seq FROM ranking_changes WHERE seq > ?";

// The ranking's item of code, when it is one, is value.
void SetRankingItem(CPlayerRanking::Standing& standing, const std::string& code, int64_t value)
{
    // Picks the Standing field for a ranking code; any other code yields no pointer and its value
    // is dropped, so unfiltered GAME_DATA_SQL rows can be passed in.
    int64_t* item = code == "jf"   ? &standing.points
                    : code == "dw" ? &standing.level
                    : code == "wi" ? &standing.wins
                    : code == "lo" ? &standing.losses
                    : code == "dr" ? &standing.draws
                                   : nullptr;
    if (item)
        *item = value;
}

// One settable column: the name a caller passes, the column written, and the largest value
// accepted, inclusive.
struct NumericKey {
    const char* key;
    const char* column;
    uint64_t max;
};

// The account columns SetAccountValue may change; the column name comes from
// this table only, never from the caller.
constexpr NumericKey NUMERIC_KEYS[] = {
    {"disabled", "disabled", 1},      {"locked", "locked", 1},          {"right", "right_bits", 0xFFFFFFFF},
    {"adminright", "adminright", 0xFFFFFFFF}, {"viplevel", "viplevel", 0xFF}, {"orgid", "orgid", 0xFFFFFFFF},
    {"bhid", "bhid", 0xFFFFFFFF},     {"sex", "sex", 0xFF},             {"clothid", "clothid", 0xFFFFFFFF},
    {"isp", "isp", 0xFFFF},
};

}  // namespace

// Counts bytes against MAX_NAME and rejects only bytes below 0x20 and DEL; bytes 0x80 and up pass
// unchecked, so UTF-8 names are kept whole.
bool IsValidAccountName(const std::string& name)
{
    if (name.empty() || name.size() > qnp::UserRecord::MAX_NAME)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The cache starts on a null connection so the member is never empty before Open, which replaces
// it with one on the real connection.
CAccountStore::CAccountStore()
    : m_Statements(std::make_unique<CStatementCache>(nullptr)),
      m_BanVerdicts(std::make_unique<CAddressBanVerdicts>()),
      m_Ranking(std::make_unique<CPlayerRanking>())
{
}

// The cache goes first because sqlite3_close leaves a connection open while it still has
// unfinalized statements; a null m_Db makes the close a no-op.
CAccountStore::~CAccountStore()
{
    m_Statements.reset();
    sqlite3_close(m_Db);
}

bool CAccountStore::Execute(const char* sql)
{
    return ExecuteSql(m_Db, sql);
}

bool CAccountStore::Open(const std::string& path, std::string& error)
{
    const bool opened = OpenDatabase(path, m_Db, error);
    // Rebuilt on whatever handle OpenDatabase left, even after a failure, so the cache always
    // follows m_Db.
    m_Statements = std::make_unique<CStatementCache>(m_Db);
    if (!opened)
        return false;
    // The file holds password hashes: the owner's alone.
    chmod(path.c_str(), 0600);
    // SetUpAddressBans runs only after the schema succeeded; either failure yields the same
    // message naming the path.
    if (!Execute(SCHEMA) || !SetUpAddressBans(m_Db)) {
        error = "cannot set up the tables in " + path;
        return false;
    }
    return true;
}

AccountChange CAccountStore::AddAccount(const std::string& name, const std::string& password, uint32_t iterations,
                                        uint32_t* uid)
{
    if (!IsValidAccountName(name))
        return AccountChange::BadName;
    if (password.empty() || password.size() > MAX_PASSWORD)
        return AccountChange::BadPassword;
    // Hashing precedes the insert, so a name already taken is reported only after a full hash.
    PasswordHash hash = HashPassword(password, iterations);
    CStatement insert(m_Db, "INSERT INTO accounts(name, salt, hash, iterations) VALUES(?, ?, ?, ?)");
    int result = insert.Bind(1, name).Bind(2, hash.salt).Bind(3, hash.hash).Bind(4, int64_t{hash.iterations}).Step();
    // A constraint failure is read as the name already taken, from the UNIQUE name column.
    if (result == SQLITE_CONSTRAINT)
        return AccountChange::Exists;
    if (result != SQLITE_DONE)
        return AccountChange::Failed;
    // The last rowid is the AUTOINCREMENT uid just given, 10001 or more.
    if (uid)
        *uid = static_cast<uint32_t>(sqlite3_last_insert_rowid(m_Db));
    return AccountChange::Done;
}

AccountChange CAccountStore::SetPassword(const std::string& name, const std::string& password, uint32_t iterations)
{
    if (password.empty() || password.size() > MAX_PASSWORD)
        return AccountChange::BadPassword;
    PasswordHash hash = HashPassword(password, iterations);
    CStatement update(m_Db, "UPDATE accounts SET salt = ?, hash = ?, iterations = ? WHERE name = ?");
    if (update.Bind(1, hash.salt).Bind(2, hash.hash).Bind(3, int64_t{hash.iterations}).Bind(4, name).Step() !=
        SQLITE_DONE)
        return AccountChange::Failed;
    // An update that matches no name still succeeds; only the changed-row count tells an existing
    // account from none.
    return sqlite3_changes(m_Db) ? AccountChange::Done : AccountChange::NoSuchAccount;
}

bool CAccountStore::ReplacePasswordHash(const std::string& name, const PasswordHash& old, const PasswordHash& fresh)
{
    // The old salt, hash and iterations in the WHERE make this a compare-and-swap: if the password
    // was set anew after old was read, no row matches and fresh is not written.
    CStatement update(m_Db, "UPDATE accounts SET salt = ?, hash = ?, iterations = ? "
                            "WHERE name = ? AND salt = ? AND hash = ? AND iterations = ?");
    // True only when exactly one row changed; zero means the stored hash was no longer old or the
    // name is gone.
    return update.Bind(1, fresh.salt)
                   .Bind(2, fresh.hash)
                   .Bind(3, int64_t{fresh.iterations})
                   .Bind(4, name)
                   .Bind(5, old.salt)
                   .Bind(6, old.hash)
                   .Bind(7, int64_t{old.iterations})
                   .Step() == SQLITE_DONE &&
           sqlite3_changes(m_Db) == 1;
}

AccountChange CAccountStore::SetAccountValue(const std::string& name, const std::string& key,
                                             const std::string& value)
{
    std::string sql;
    std::unique_ptr<CStatement> statement;
    // Only these two literal names, checked by equality, reach the SQL text, so no caller text
    // becomes a column name.
    if (key == "machine" || key == "underwrite") {
        // The cap is in bytes and applies to underwrite only; a machine id of any length is
        // stored.
        if (key == "underwrite" && value.size() > qnp::UserRecord::MAX_NAME)
            return AccountChange::BadValue;
        sql = "UPDATE accounts SET " + key + " = ? WHERE name = ?";
        statement = std::make_unique<CStatement>(m_Db, sql.c_str());
        statement->Bind(1, value);
    } else {
        const NumericKey* found = nullptr;
        for (const NumericKey& numeric : NUMERIC_KEYS)
            if (key == numeric.key)
                found = &numeric;
        if (!found)
            return AccountChange::BadKey;
        uint64_t number = 0;
        // from_chars into an unsigned type takes decimal digits only: a sign, a space, an empty
        // value or trailing text fail. Example: "300" for viplevel parses, but is above 0xFF and
        // is BadValue.
        auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
        if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size() || number > found->max)
            return AccountChange::BadValue;
        sql = std::string("UPDATE accounts SET ") + found->column + " = ? WHERE name = ?";
        statement = std::make_unique<CStatement>(m_Db, sql.c_str());
        // Every max fits in int64_t, so the cast keeps the number.
        statement->Bind(1, static_cast<int64_t>(number));
    }
    if (statement->Bind(2, name).Step() != SQLITE_DONE)
        return AccountChange::Failed;
    return sqlite3_changes(m_Db) ? AccountChange::Done : AccountChange::NoSuchAccount;
}

std::vector<uint32_t> CAccountStore::TakeRecordChanges()
{
    // Another connection's writes change the version this connection sees;
    // without one, nothing was noted since (this connection's own notes
    // wait for the next).
    int64_t version = 0;
    {
        // data_version changes only when another connection commits, which the comment above
        // relies on.
        CStatement pragma(*m_Statements, "PRAGMA data_version");
        if (pragma.Step() != SQLITE_ROW)
            return {};
        version = pragma.Int(0);
    }
    // An unchanged version means no outside commit since the last look, so the call ends without
    // touching record_changes.
    if (version == m_SeenDataVersion)
        return {};
    {
        // Most writes are not to records: no write of our own for them.
        CStatement any(*m_Statements, "SELECT 1 FROM record_changes LIMIT 1");
        if (any.Step() != SQLITE_ROW) {
            m_SeenDataVersion = version;
            return {};
        }
    }
    std::set<uint32_t> changed;
    // DELETE RETURNING reads and clears the notes in one statement; the set drops the duplicate
    // uids that repeated updates of one account leave.
    CStatement take(*m_Statements, "DELETE FROM record_changes RETURNING uid");
    int result = SQLITE_ROW;
    while ((result = take.Step()) == SQLITE_ROW)
        changed.insert(static_cast<uint32_t>(take.Int(0)));
    // A failed take (the database busy) is tried again at the next call.
    if (result != SQLITE_DONE)
        return {};
    // The version is stored only after a complete take, so a failed take is seen as unread next
    // time.
    m_SeenDataVersion = version;
    return {changed.begin(), changed.end()};
}

std::optional<AccountRecord> CAccountStore::FindAccount(const std::string& name)
{
    CStatement select(*m_Statements, FIND_ACCOUNT_SQL);
    if (select.Bind(1, name).Step() != SQLITE_ROW)
        return std::nullopt;
    AccountRecord account;
    // Columns follow FIND_ACCOUNT_SQL's order; SetAccountValue keeps each numeric column within
    // the width it is cast to here.
    account.uid = static_cast<uint32_t>(select.Int(0));
    account.password.salt = select.Blob(1);
    account.password.hash = select.Blob(2);
    account.password.iterations = static_cast<uint32_t>(select.Int(3));
    // The argument is copied as the name, since the = comparison matched it byte for byte.
    account.record.username = name;
    account.record.underwrite = select.Text(4);
    account.record.right = static_cast<uint32_t>(select.Int(5));
    account.record.adminright = static_cast<uint32_t>(select.Int(6));
    account.record.viplevel = static_cast<uint8_t>(select.Int(7));
    account.record.orgid = static_cast<uint32_t>(select.Int(8));
    account.record.bhid = static_cast<uint32_t>(select.Int(9));
    account.record.sex = static_cast<uint8_t>(select.Int(10));
    account.record.clothid = static_cast<uint32_t>(select.Int(11));
    account.record.isp = static_cast<uint16_t>(select.Int(12));
    account.disabled = select.Int(13) != 0;
    account.locked = select.Int(14) != 0;
    account.machine = select.Text(15);
    return account;
}

AccountChange CAccountStore::AddRegisteredAccount(const std::string& name, const PasswordHash& password, uint8_t sex,
                                                  const RegistrationRecord& registration, uint32_t* uid)
{
    if (!IsValidAccountName(name))
        return AccountChange::BadName;
    // BEGIN IMMEDIATE takes the write lock at once, so the account and its registration commit
    // together or not at all.
    if (!Execute("BEGIN IMMEDIATE"))
        return AccountChange::Failed;
    CStatement insert(m_Db, "INSERT INTO accounts(name, salt, hash, iterations, sex) VALUES(?, ?, ?, ?, ?)");
    const int result = insert.Bind(1, name)
                           .Bind(2, password.salt)
                           .Bind(3, password.hash)
                           .Bind(4, int64_t{password.iterations})
                           .Bind(5, int64_t{sex})
                           .Step();
    if (result != SQLITE_DONE) {
        Execute("ROLLBACK");
        return result == SQLITE_CONSTRAINT ? AccountChange::Exists : AccountChange::Failed;
    }
    const int64_t newUid = sqlite3_last_insert_rowid(m_Db);
    // With no answer, a default-constructed PasswordHash supplies the three answer columns.
    const PasswordHash answer = registration.answer.value_or(PasswordHash{});
    CStatement record(m_Db, "INSERT INTO registrations(uid, email, question, answer_salt, answer_hash, "
                            "answer_iterations, real_name, id_card, phone, referrer, machine, address, registered_at) "
                            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // A failed registration insert and a failed COMMIT both roll back, so no account row is left
    // without its registration.
    if (record.Bind(1, newUid)
            .Bind(2, registration.email)
            .Bind(3, registration.question)
            .Bind(4, answer.salt)
            .Bind(5, answer.hash)
            .Bind(6, int64_t{answer.iterations})
            .Bind(7, registration.realName)
            .Bind(8, registration.idCard)
            .Bind(9, registration.phone)
            .Bind(10, registration.referrer)
            .Bind(11, registration.machineId)
            .Bind(12, registration.address)
            .Bind(13, registration.registeredAt)
            .Step() != SQLITE_DONE ||
        !Execute("COMMIT")) {
        Execute("ROLLBACK");
        return AccountChange::Failed;
    }
    if (uid)
        *uid = static_cast<uint32_t>(newUid);
    return AccountChange::Done;
}

bool CAccountStore::IsPhoneRegistered(const std::string& phone)
{
    // Served by the registrations_phone index; the first match decides.
    CStatement select(m_Db, "SELECT 1 FROM registrations WHERE phone = ? LIMIT 1");
    return select.Bind(1, phone).Step() == SQLITE_ROW;
}

BanChange CAccountStore::SetBanned(BanKind kind, const std::string& value, bool banned)
{
    if (kind == BanKind::Address)
        return ChangeAddressBan(m_Db, value, banned);
    // INSERT OR IGNORE lets a repeated ban succeed without a second row.
    CStatement change(m_Db, banned ? "INSERT OR IGNORE INTO banned(kind, value) VALUES('machine', ?)"
                                   : "DELETE FROM banned WHERE kind = 'machine' AND value = ?");
    if (change.Bind(1, value).Step() != SQLITE_DONE)
        return BanChange::Failed;
    // A ban is Done even when it already existed; a lift that deleted no row is NotBanned.
    return banned || sqlite3_changes(m_Db) ? BanChange::Done : BanChange::NotBanned;
}

bool CAccountStore::IsBanned(BanKind kind, const std::string& value)
{
    if (kind == BanKind::Address)
        return IsAddressBanKept(*m_Statements, value);
    CStatement select(*m_Statements, IS_MACHINE_BANNED_SQL);
    return select.Bind(1, value).Step() == SQLITE_ROW;
}

bool CAccountStore::IsAddressBanned(const std::string& address)
{
    // Unlike IsBanned, this also matches prefixes covering the address, through the verdict object
    // and the cached statements.
    return m_BanVerdicts->IsBanned(*m_Statements, address);
}

bool WriteGameDataItem(sqlite3* db, uint32_t uid, const std::string& code, int64_t value)
{
    // The first write of a code for a uid inserts and later ones update; the update trigger notes
    // a ranking change only when the value differs.
    CStatement upsert(db, "INSERT INTO game_data(uid, code, value) VALUES(?, ?, ?) "
                          "ON CONFLICT(uid, code) DO UPDATE SET value = excluded.value");
    return upsert.Bind(1, int64_t{uid}).Bind(2, code).Bind(3, value).Step() == SQLITE_DONE;
}

bool CAccountStore::SetGameData(uint32_t uid, const std::string& code, int64_t value)
{
    return WriteGameDataItem(m_Db, uid, code, value);
}

std::string CAccountStore::GameDataText(uint32_t uid)
{
    // Zero-initialized, so codes with no stored row print as 0, and stored codes outside the 17
    // are ignored.
    std::array<int64_t, GAME_DATA_CODES.size()> values{};
    CStatement select(*m_Statements, GAME_DATA_SQL);
    select.Bind(1, int64_t{uid});
    while (select.Step() == SQLITE_ROW) {
        std::string code = select.Text(0);
        for (size_t i = 0; i < GAME_DATA_CODES.size(); ++i)
            if (code == GAME_DATA_CODES[i])
                values[i] = select.Int(1);
    }
    return GameDataTextOf(values);
}

std::string CAccountStore::ZeroGameDataText()
{
    return GameDataTextOf({});
}

bool CAccountStore::LoadRanking()
{
    // The last change is read first: a player written meanwhile is read
    // again at the next catch-up, which costs nothing but its look-up.
    int64_t seen = 0;
    {
        CStatement last(m_Db, LAST_RANKING_CHANGE_SQL);
        if (last.Step() != SQLITE_ROW)
            return false;
        seen = last.Int(0);
    }
    // operator[] creates a zeroed Standing for a uid at its first ranking item.
    std::unordered_map<uint32_t, CPlayerRanking::Standing> standings;
    CStatement select(m_Db, RANKING_ITEMS_SQL);
    int result = SQLITE_ROW;
    while ((result = select.Step()) == SQLITE_ROW)
        SetRankingItem(standings[static_cast<uint32_t>(select.Int(0))], select.Text(1), select.Int(2));
    if (result != SQLITE_DONE)
        return false;
    // The ranking is replaced only after a full pass; a failed step keeps the old one and leaves
    // m_RankingLoaded unchanged.
    m_Ranking->Reset(std::move(standings));
    m_RankingSeen = seen;
    m_RankingLoaded = true;
    ++m_RankingVersion;
    return true;
}

void CAccountStore::CatchUpRanking()
{
    if (!m_RankingLoaded) {
        // A failed load keeps m_RankingLoaded false, so the next use loads again.
        LoadRanking();
        return;
    }
    std::vector<uint32_t> changed;
    int64_t seen = m_RankingSeen;
    {
        CStatement select(*m_Statements, RANKING_CHANGES_SQL);
        select.Bind(1, m_RankingSeen);
        int result = SQLITE_ROW;
        while ((result = select.Step()) == SQLITE_ROW) {
            changed.push_back(static_cast<uint32_t>(select.Int(0)));
            // Rows do not come in seq order, so the highest seq read becomes the mark; rows (42,
            // 7) then (9, 5) leave seen at 7.
            seen = std::max(seen, select.Int(1));
        }
        // Tried again at the next use.
        if (result != SQLITE_DONE)
            return;
    }
    for (uint32_t uid : changed) {
        // A fresh Standing per player, so an item deleted since reads as 0 instead of keeping its
        // old value.
        CPlayerRanking::Standing standing;
        CStatement select(*m_Statements, GAME_DATA_SQL);
        select.Bind(1, int64_t{uid});
        while (select.Step() == SQLITE_ROW)
            SetRankingItem(standing, select.Text(0), select.Int(1));
        m_Ranking->Set(uid, standing);
    }
    m_RankingSeen = seen;
    // The version moves only when some player was set again, so callers rebuild only after a real
    // change.
    if (!changed.empty())
        ++m_RankingVersion;
}

uint64_t CAccountStore::RankingVersion()
{
    CatchUpRanking();
    return m_RankingVersion;
}

uint32_t CAccountStore::Rank(uint32_t uid)
{
    CatchUpRanking();
    return m_Ranking->Place(uid);
}

std::vector<RankingRow> CAccountStore::RankingRows(size_t limit)
{
    CatchUpRanking();
    std::vector<RankingRow> rows;
    m_Ranking->Visit([&](uint32_t uid, const CPlayerRanking::Standing& standing) {
        // Also covers a limit of 0, where no row is ever added.
        if (rows.size() >= limit)
            return false;
        // Game data of a user id without an account has a place but no row.
        std::optional<std::string> name = AccountName(uid);
        if (name)
            rows.push_back({uid, std::move(*name), standing.level, standing.points, standing.wins, standing.losses,
                            standing.draws});
        return rows.size() < limit;
    });
    return rows;
}

bool CAccountStore::SetGameDataItems(const std::vector<GameDataWrite>& writes)
{
    // One transaction for every write: the ranking notes of a rolled-back batch vanish with it.
    if (!Execute("BEGIN IMMEDIATE"))
        return false;
    for (const GameDataWrite& write : writes) {
        if (!SetGameData(write.uid, write.code, write.value)) {
            Execute("ROLLBACK");
            return false;
        }
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back explicitly.
    if (!Execute("COMMIT")) {
        Execute("ROLLBACK");
        return false;
    }
    return true;
}

std::optional<std::string> CAccountStore::AccountName(uint32_t uid)
{
    // A cached statement, since RankingRows calls this once per listed player.
    CStatement select(*m_Statements, ACCOUNT_NAME_SQL);
    if (select.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
        return std::nullopt;
    return select.Text(0);
}
