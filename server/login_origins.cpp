#include "server/login_origins.h"

#include <sqlite3.h>

#include "server/sqlite_statement.h"

namespace {

// kind: 0 a peer address, 1 a machine id; seen 0: a forgotten machine id.
// With the write-ahead log, synchronous=NORMAL keeps the database whole; an
// origin noted just before a power loss may be forgotten, which costs its
// owner one wait at most.
const char* const SCHEMA = R"(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS login_origins(
    uid INTEGER NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL, seen INTEGER NOT NULL,
    PRIMARY KEY(uid, kind, value));
)";

constexpr int KIND_ADDRESS = 0;
constexpr int KIND_MACHINE = 1;
// A known origin's time is noted anew after this long.
constexpr int64_t RENOTE_SECONDS = 24 * 60 * 60;

// Run on every login: kept prepared (CStatementCache: by address).
const char* const FIND_SQL =
    "SELECT kind, seen FROM login_origins WHERE uid = ? AND ((kind = 0 AND value = ?) OR (kind = 1 AND value = ?))";
const char* const NOTE_SQL =
    "INSERT INTO login_origins(uid, kind, value, seen) VALUES(?, ?, ?, ?) "
    "ON CONFLICT(uid, kind, value) DO UPDATE SET seen = excluded.seen";
const char* const FORGET_SQL = "UPDATE login_origins SET seen = 0 WHERE uid = ? AND kind = 1 AND value = ?";
const char* const PRUNE_SQL =
    "DELETE FROM login_origins WHERE uid = ?1 AND kind = ?2 AND value NOT IN "
    "(SELECT value FROM login_origins WHERE uid = ?1 AND kind = ?2 ORDER BY seen DESC LIMIT ?3)";

}  // namespace

CLoginOrigins::CLoginOrigins() = default;

CLoginOrigins::~CLoginOrigins()
{
    m_Statements.reset();
    if (m_Db)
        sqlite3_close(m_Db);
}

bool CLoginOrigins::Open(const std::string& path, std::string& error)
{
    const bool opened = OpenDatabase(path, m_Db, error);
    m_Statements = std::make_unique<CStatementCache>(m_Db);
    if (!opened)
        return false;
    if (!ExecuteSql(m_Db, SCHEMA)) {
        error = "cannot set up the login origins in " + path;
        return false;
    }
    return true;
}

CLoginOrigins::Seen CLoginOrigins::Find(uint32_t uid, const std::string& address, const std::string& machineId)
{
    Seen seen;
    CStatement find(*m_Statements, FIND_SQL);
    // An empty machine id matches nothing: none is ever noted.
    find.Bind(1, int64_t{uid}).Bind(2, address).Bind(3, machineId);
    while (find.Step() == SQLITE_ROW) {
        (find.Int(0) == KIND_ADDRESS ? seen.address : seen.machine) = find.Int(1);
        if (find.Int(0) == KIND_MACHINE && seen.machine == 0)
            seen.machineForgotten = true;
    }
    return seen;
}

void CLoginOrigins::Remember(uint32_t uid, const std::string& address, const std::string& machineId,
                             const Seen& seen, int64_t nowSeconds)
{
    const bool noteAddress = nowSeconds - seen.address >= RENOTE_SECONDS;
    // A forgotten machine id comes back only with a known address.
    const bool noteMachine = !machineId.empty() && nowSeconds - seen.machine >= RENOTE_SECONDS &&
                             (!seen.machineForgotten || seen.address != 0);
    if (!noteAddress && !noteMachine)
        return;
    // One transaction for both, with their pruning.
    const bool inTransaction = ExecuteSql(m_Db, "BEGIN");
    if (noteAddress)
        Note(uid, KIND_ADDRESS, address, nowSeconds);
    if (noteMachine)
        Note(uid, KIND_MACHINE, machineId, nowSeconds);
    if (inTransaction && !ExecuteSql(m_Db, "COMMIT"))
        ExecuteSql(m_Db, "ROLLBACK");
}

void CLoginOrigins::ForgetMachine(uint32_t uid, const std::string& machineId)
{
    CStatement forget(*m_Statements, FORGET_SQL);
    forget.Bind(1, int64_t{uid}).Bind(2, machineId);
    forget.Step();
}

void CLoginOrigins::Note(uint32_t uid, int kind, const std::string& value, int64_t nowSeconds)
{
    CStatement note(*m_Statements, NOTE_SQL);
    note.Bind(1, int64_t{uid}).Bind(2, int64_t{kind}).Bind(3, value).Bind(4, nowSeconds);
    if (note.Step() != SQLITE_DONE)
        return;
    CStatement prune(*m_Statements, PRUNE_SQL);
    prune.Bind(1, int64_t{uid}).Bind(2, int64_t{kind}).Bind(3, int64_t{ORIGINS_KEPT});
    prune.Step();
}
