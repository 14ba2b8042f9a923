/*
 * Fills an account database with count accounts named prefix plus 1 to count, all sharing one
 * password hash, each with eight game data items worked out from its number. Opening a
 * CAccountStore on the path first makes its tables exist; the rows then go in through two prepared
 * statements inside one transaction, which is committed only if every step succeeded.
 */
#include "ranked_accounts.h"

#include <sqlite3.h>

#include "server/account_store.h"
#include "server/password_hash.h"

namespace {

// Resetting after each step lets the caller bind and run the same statement again for the next
// row.
bool Step(sqlite3_stmt* statement)
{
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done;
}

}  // namespace

bool WriteRankedAccounts(const std::string& path, int count, const std::string& prefix, const std::string& password,
                         uint32_t iterations)
{
    {
        // The store makes its tables.
        CAccountStore store;
        std::string error;
        if (!store.Open(path, error))
            return false;
    }
    // Hashed once, so every account gets the same salt and hash, and the loop pays for the
    // iterations only once.
    const PasswordHash hash = HashPassword(password, iterations);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* account = nullptr;
    sqlite3_stmt* item = nullptr;
    bool written = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                   sqlite3_prepare_v2(db, "INSERT INTO accounts(name, salt, hash, iterations) VALUES(?, ?, ?, ?)", -1,
                                      &account, nullptr) == SQLITE_OK &&
                   sqlite3_prepare_v2(db, "INSERT INTO game_data(uid, code, value) VALUES(?, ?, ?)", -1, &item,
                                      nullptr) == SQLITE_OK;
    for (int i = 1; written && i <= count; ++i) {
        const std::string name = prefix + std::to_string(i);
        sqlite3_bind_text(account, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC suits the blobs because hash outlives both statements; name changes each
        // pass, hence SQLITE_TRANSIENT above.
        sqlite3_bind_blob(account, 2, hash.salt.data(), static_cast<int>(hash.salt.size()), SQLITE_STATIC);
        sqlite3_bind_blob(account, 3, hash.hash.data(), static_cast<int>(hash.hash.size()), SQLITE_STATIC);
        sqlite3_bind_int64(account, 4, hash.iterations);
        written = Step(account);
        // The rowid of the account just inserted, which each of its game_data rows takes as uid.
        const sqlite3_int64 uid = sqlite3_last_insert_rowid(db);
        // Every fifteenth account has not played: i = 30 gives wi, lo and dr of 0, while i = 31
        // gives 31, 2 and 1.
        const bool played = i % 15 != 0;
        const struct {
            const char* code;
            int64_t value;
        } items[] = {
            {"dw", i % 10 == 0 ? 0 : 1 + i % 12},
            {"jf", (i * 7919) % 4000 - 500},
            {"cs", i % 3},
            {"ca", i % 2},
            {"wi", played ? i % 40 : 0},
            {"lo", played ? 1 + i % 30 : 0},
            {"dr", played ? i % 5 : 0},
            {"en", 100 + i % 900},
        };
        for (const auto& [code, value] : items) {
            sqlite3_bind_int64(item, 1, uid);
            sqlite3_bind_text(item, 2, code, -1, SQLITE_STATIC);
            sqlite3_bind_int64(item, 3, value);
            written = written && Step(item);
        }
    }
    sqlite3_finalize(account);
    sqlite3_finalize(item);
    // COMMIT runs only when every insert reached SQLITE_DONE.
    written = written && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return written;
}
