#include "server/running_single_games.h"

#include <sqlite3.h>

#include "qnp/log.h"
#include "server/sqlite_statement.h"

namespace {

const char* const SCHEMA = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS running_single_games(
  uid INTEGER PRIMARY KEY);
)sql";

const char* const MARKED_SQL = "SELECT 1 FROM running_single_games WHERE uid = ?";

}  // namespace

CRunningSingleGames::CRunningSingleGames() : m_Statements(std::make_unique<CStatementCache>(nullptr)) {}

CRunningSingleGames::~CRunningSingleGames()
{
    m_Statements.reset();
    sqlite3_close(m_Db);
}

bool CRunningSingleGames::Open(const std::string& path, std::string& error)
{
    sqlite3* db = nullptr;
    if (!OpenDatabase(path, db, error)) {
        sqlite3_close(db);
        return false;
    }
    if (!ExecuteSql(db, SCHEMA)) {
        sqlite3_close(db);
        error = "cannot set up the single games' table in " + path;
        return false;
    }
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

void CRunningSingleGames::Write(const char* sql, uint32_t uid)
{
    if (!m_Db)
        return;
    CStatement write(m_Db, sql);
    if (write.Bind(1, int64_t{uid}).Step() != SQLITE_DONE)
        Log(3, "the running single game of %u could not be noted", uid);
}

bool CRunningSingleGames::Take(uint32_t uid)
{
    if (!m_Db)
        return false;
    {
        // Most logins find nothing: a read, no write.
        CStatement marked(*m_Statements, MARKED_SQL);
        if (marked.Bind(1, int64_t{uid}).Step() != SQLITE_ROW)
            return false;
    }
    Clear(uid);
    return true;
}
