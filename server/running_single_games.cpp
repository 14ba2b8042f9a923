/*
 * SQLite keeps two tables here, one of the running marks and one of the lost hands with their
 * causes. Mark, Clear and Told each run one statement through Write, and KeepLost records a loss
 * and then clears the mark. Lost is the login's look-up, which turns a leftover running mark into
 * a ServerStopped loss. Until Open succeeds, m_Db is null and every call does nothing.
 */
#include "server/running_single_games.h"

#include <sqlite3.h>

#include "qnp/log.h"
#include "server/sqlite_statement.h"

namespace {

const char* const SCHEMA = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS running_single_games(
  uid INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS lost_single_games(
  uid INTEGER PRIMARY KEY,
  cause INTEGER NOT NULL);
)sql";

// The lost hand's cause (0: none), and whether a hand is marked running.
const char* const LOOKUP_SQL = R"sql(
SELECT COALESCE((SELECT cause FROM lost_single_games WHERE uid = ?1), 0),
       EXISTS(SELECT 1 FROM running_single_games WHERE uid = ?1))sql";

}  // namespace

// The cache starts with no database, and Open replaces it once the database is ready.
CRunningSingleGames::CRunningSingleGames() : m_Statements(std::make_unique<CStatementCache>(nullptr)) {}

CRunningSingleGames::~CRunningSingleGames()
{
    // The cached statements are dropped before the close, since SQLite will not close a connection
    // that still has unfinalized statements.
    m_Statements.reset();
    sqlite3_close(m_Db);
}

bool CRunningSingleGames::Open(const std::string& path, std::string& error)
{
    sqlite3* db = nullptr;
    if (!OpenDatabase(path, db, error)) {
        // The handle may be set even when opening failed, and closing a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    if (!ExecuteSql(db, SCHEMA)) {
        sqlite3_close(db);
        error = "cannot set up the single games' tables in " + path;
        return false;
    }
    // The database is taken only after its tables are set up, so a failed Open leaves the object
    // keeping nothing.
    m_Db = db;
    m_Statements = std::make_unique<CStatementCache>(m_Db);
    return true;
}

void CRunningSingleGames::Mark(uint32_t uid)
{
    Write("INSERT OR IGNORE INTO running_single_games(uid) VALUES(?)", uid);
}

void CRunningSingleGames::Clear(uint32_t uid)
{
    Write("DELETE FROM running_single_games WHERE uid = ?", uid);
}

void CRunningSingleGames::LostWithConnection(uint32_t uid)
{
    KeepLost(uid, SingleGameLoss::ConnectionBroke);
}

void CRunningSingleGames::Told(uint32_t uid)
{
    Write("DELETE FROM lost_single_games WHERE uid = ?", uid);
}

void CRunningSingleGames::Write(const char* sql, uint32_t uid)
{
    if (!m_Db)
        return;
    CStatement write(m_Db, sql);
    if (write.Bind(1, int64_t{uid}).Step() != SQLITE_DONE)
        Log(3, "the running single game of %u could not be noted", uid);
}

void CRunningSingleGames::KeepLost(uint32_t uid, SingleGameLoss cause)
{
    if (!m_Db)
        return;
    CStatement keep(m_Db, "INSERT OR REPLACE INTO lost_single_games(uid, cause) VALUES(?, ?)");
    if (keep.Bind(1, int64_t{uid}).Bind(2, static_cast<int64_t>(cause)).Step() != SQLITE_DONE)
        Log(3, "the lost single game of %u could not be noted", uid);
    // The mark is cleared whether or not the insert succeeded.
    Clear(uid);
}

SingleGameLoss CRunningSingleGames::Lost(uint32_t uid)
{
    if (!m_Db)
        return SingleGameLoss::None;
    int64_t cause = 0;
    bool running = false;
    {
        // Most logins find nothing: a read, no write.
        CStatement lookup(*m_Statements, LOOKUP_SQL);
        // The query always yields one row, so missing it means the read failed, and the answer is
        // then no loss.
        if (lookup.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
            return SingleGameLoss::None;
        cause = lookup.Int(0);
        running = lookup.Int(1) != 0;
    }
    // A loss already kept is returned without any write, so it is told at every login until Told
    // removes it.
    if (cause == static_cast<int64_t>(SingleGameLoss::ConnectionBroke) ||
        cause == static_cast<int64_t>(SingleGameLoss::ServerStopped))
        return static_cast<SingleGameLoss>(cause);
    // A running mark with no lost record means the server stopped during the hand.
    if (!running)
        return SingleGameLoss::None;
    KeepLost(uid, SingleGameLoss::ServerStopped);
    return SingleGameLoss::ServerStopped;
}
