#pragma once
// CStatement: one prepared SQLite statement with bound values, finalised on
// scope exit. The server's stores reach SQLite only through it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qnp/log.h"

// Opens (or creates) the database at path for use from several threads,
// waiting up to five seconds on a lock; false with error set when it cannot.
inline bool OpenDatabase(const std::string& path, sqlite3*& db, std::string& error)
{
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "");
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    return true;
}

// Runs fixed SQL (schemas, BEGIN, COMMIT, ROLLBACK: never outside values);
// a failure is logged.
inline bool ExecuteSql(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    Log(3, "SQL failed: %s", message ? message : "");
    sqlite3_free(message);
    return false;
}

// Statements prepared once and kept for the life of one connection, for the
// SQL run on every login: preparing a query anew costs more than running
// it. Keyed by the address of the SQL text, so only fixed texts (string
// literals) may be kept. SQLite prepares a kept statement again by itself
// when the schema changes. Must be destroyed before its connection closes.
class CStatementCache {
public:
    explicit CStatementCache(sqlite3* db) : m_Db(db) {}
    ~CStatementCache()
    {
        for (const auto& [sql, statement] : m_Statements)
            sqlite3_finalize(statement);
    }
    CStatementCache(const CStatementCache&) = delete;
    CStatementCache& operator=(const CStatementCache&) = delete;

    // The statement for sql, prepared on first use; null when it cannot be.
    sqlite3_stmt* Get(const char* sql)
    {
        for (const auto& [kept, statement] : m_Statements)
            if (kept == sql)
                return statement;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_Db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            Log(3, "SQL prepare failed: %s", sqlite3_errmsg(m_Db));
            sqlite3_finalize(statement);
            return nullptr;
        }
        m_Statements.emplace_back(sql, statement);
        return statement;
    }

private:
    sqlite3* m_Db;
    std::vector<std::pair<const char*, sqlite3_stmt*>> m_Statements;
};

// A prepared statement, finalised on scope exit; or a kept one from a
// CStatementCache, reset and cleared of its values on scope exit instead.
class CStatement {
public:
    CStatement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_Statement, nullptr) != SQLITE_OK)
            Log(3, "SQL prepare failed: %s", sqlite3_errmsg(db));
    }
    // sql: a string literal (see CStatementCache).
    CStatement(CStatementCache& cache, const char* sql) : m_Statement(cache.Get(sql)), m_Kept(true) {}
    ~CStatement()
    {
        if (!m_Kept) {
            sqlite3_finalize(m_Statement);
        } else if (m_Statement) {
            sqlite3_reset(m_Statement);
            sqlite3_clear_bindings(m_Statement);
        }
    }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool Ok() const { return m_Statement != nullptr; }
    CStatement& Bind(int index, const std::string& text)
    {
        sqlite3_bind_text(m_Statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& Bind(int index, const std::vector<uint8_t>& bytes)
    {
        sqlite3_bind_blob(m_Statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& Bind(int index, int64_t value)
    {
        sqlite3_bind_int64(m_Statement, index, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_Statement ? sqlite3_step(m_Statement) : SQLITE_ERROR; }
    int64_t Int(int column) const { return sqlite3_column_int64(m_Statement, column); }
    std::string Text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(m_Statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(m_Statement, column))
                    : std::string();
    }
    std::vector<uint8_t> Blob(int column) const
    {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_Statement, column));
        return bytes ? std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(m_Statement, column))
                     : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* m_Statement = nullptr;
    bool m_Kept = false;
};
