#pragma once
// CStatement: one prepared SQLite statement with bound values, finalised on
// scope exit. The server's stores reach SQLite only through it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qnp/log.h"

// A prepared statement, finalised on scope exit.
class CStatement {
public:
    CStatement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_Statement, nullptr) != SQLITE_OK)
            Log(3, "SQL prepare failed: %s", sqlite3_errmsg(db));
    }
    ~CStatement() { sqlite3_finalize(m_Statement); }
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
};
