/*
 * Stores address bans in SQLite, one row per ban keyed by its canonical text, with a one-row
 * counter that triggers raise on every insert and delete. SetUpAddressBans creates the schema and
 * moves address rows out of the older banned table inside one transaction. ChangeAddressBan and
 * IsAddressBanKept pass values through RowOf, so any form of the same ban reaches the same row.
 * IsPeerAddressBanned tries each distinct banned length of the peer's family in ascending order.
 * CAddressBanVerdicts keeps those answers per peer text until the counter moves.
 */
#include "server/address_ban_table.h"

#include <sys/socket.h>

#include <optional>
#include <vector>

#include "server/account_store.h"
#include "server/address_ban.h"
#include "server/sqlite_statement.h"

namespace {

// Every statement is idempotent, so the schema can run on each start; CHECK (id = 1) allows only
// one counter row, and INSERT OR IGNORE seeds it once at 0.
const char* const ADDRESS_BANS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS address_bans(
  value TEXT PRIMARY KEY,
  family INTEGER NOT NULL,
  length INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS address_bans_by_length ON address_bans(family, length);
CREATE TABLE IF NOT EXISTS address_ban_changes(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  count INTEGER NOT NULL);
INSERT OR IGNORE INTO address_ban_changes(id, count) VALUES(1, 0);
CREATE TRIGGER IF NOT EXISTS address_ban_added AFTER INSERT ON address_bans
  BEGIN UPDATE address_ban_changes SET count = count + 1; END;
CREATE TRIGGER IF NOT EXISTS address_ban_lifted AFTER DELETE ON address_bans
  BEGIN UPDATE address_ban_changes SET count = count + 1; END;
)sql";

// The checks of every login (kept prepared).
const char* const NEXT_LENGTH_SQL =
    "SELECT length FROM address_bans WHERE family = ? AND length > ? ORDER BY length LIMIT 1";
// Lookup by primary key: the canonical text of a ban.
const char* const BAN_KEPT_SQL = "SELECT 1 FROM address_bans WHERE value = ?";
// Read before every cached verdict; a changed value tells the cache to drop what it holds.
const char* const CHANGES_SQL = "SELECT count FROM address_ban_changes WHERE id = 1";

// A ban's row: family 0 and length 0 for a text that names nothing.
struct BanRow {
    std::string value;
    // 4 or 6, or 0 for a migrated text that names no address, which no family query for 4 or 6
    // ever returns.
    int64_t family = 0;
    int64_t length = 0;
};

// Every family other than AF_INET is stored as 6.
int64_t FamilyNumber(int family)
{
    return family == AF_INET ? 4 : 6;
}

// The row of what value names, or of value itself when it names nothing
// (named false).
BanRow RowOf(const std::string& value, bool* named = nullptr)
{
    // The refusal text is discarded; callers here only need whether the value named a ban.
    std::string refusal;
    const std::optional<AddressPrefix> prefix = ParseAddressBan(value, refusal);
    if (named)
        *named = prefix.has_value();
    if (!prefix)
        return {value, 0, 0};
    return {AddressPrefixText(*prefix), FamilyNumber(prefix->family), int64_t{prefix->length}};
}

bool InsertBan(sqlite3* db, const BanRow& row)
{
    // OR IGNORE makes banning something already banned succeed and report Done.
    CStatement insert(db, "INSERT OR IGNORE INTO address_bans(value, family, length) VALUES(?, ?, ?)");
    return insert.Bind(1, row.value).Bind(2, row.family).Bind(3, row.length).Step() == SQLITE_DONE;
}

// The address bans earlier versions kept beside the machine bans.
std::optional<std::vector<std::string>> EarlierBans(sqlite3* db)
{
    CStatement select(db, "SELECT value FROM banned WHERE kind = 'address'");
    std::vector<std::string> values;
    int result = SQLITE_ROW;
    // Rows are read until Step stops giving SQLITE_ROW; only SQLITE_DONE means all were read,
    // anything else is a failure.
    while ((result = select.Step()) == SQLITE_ROW)
        values.push_back(select.Text(0));
    if (result != SQLITE_DONE)
        return std::nullopt;
    return values;
}

}  // namespace

bool SetUpAddressBans(sqlite3* db)
{
    if (!ExecuteSql(db, ADDRESS_BANS_SCHEMA))
        return false;
    // When nothing is left to move, no write transaction is opened.
    std::optional<std::vector<std::string>> earlier = EarlierBans(db);
    if (earlier && earlier->empty())
        return true;
    // Read again inside the transaction: another process may move them too.
    if (!ExecuteSql(db, "BEGIN IMMEDIATE"))
        return false;
    earlier = EarlierBans(db);
    bool moved = earlier.has_value();
    // Stops at the first failed insert, leaving moved false.
    for (size_t i = 0; moved && i < earlier->size(); ++i)
        moved = InsertBan(db, RowOf((*earlier)[i]));
    // The old rows are deleted and the move committed only after every insert succeeded; any
    // failure rolls all of it back, so rows are neither lost nor copied twice.
    if (!moved || !ExecuteSql(db, "DELETE FROM banned WHERE kind = 'address'") || !ExecuteSql(db, "COMMIT")) {
        ExecuteSql(db, "ROLLBACK");
        return false;
    }
    return true;
}

BanChange ChangeAddressBan(sqlite3* db, const std::string& value, bool banned)
{
    bool named = false;
    // For a lift, an unnamed value keeps its raw text, so a migrated family-0 row stored under
    // that text is still found.
    const BanRow row = RowOf(value, &named);
    if (banned) {
        if (!named)
            return BanChange::BadValue;
        return InsertBan(db, row) ? BanChange::Done : BanChange::Failed;
    }
    CStatement remove(db, "DELETE FROM address_bans WHERE value = ?");
    if (remove.Bind(1, row.value).Step() != SQLITE_DONE)
        return BanChange::Failed;
    // sqlite3_changes counts the rows this DELETE removed; 0 means no ban was kept under that
    // text.
    return sqlite3_changes(db) ? BanChange::Done : BanChange::NotBanned;
}

bool IsAddressBanKept(CStatementCache& statements, const std::string& value)
{
    CStatement select(statements, BAN_KEPT_SQL);
    // The value is canonicalised first, so any form of a kept ban is found.
    return select.Bind(1, RowOf(value).value).Step() == SQLITE_ROW;
}

bool IsPeerAddressBanned(CStatementCache& statements, const std::string& address)
{
    // Text that is no address can only match a row stored under that exact text.
    const std::optional<AddressPrefix> peer = ParsePeerAddress(address);
    if (!peer) {
        CStatement select(statements, BAN_KEPT_SQL);
        return select.Bind(1, address).Step() == SQLITE_ROW;
    }
    const int64_t family = FamilyNumber(peer->family);
    for (int64_t length = -1;;) {
        {
            // The block ends the length query before the key lookup uses the statement cache.
            CStatement next(statements, NEXT_LENGTH_SQL);
            if (next.Bind(1, family).Bind(2, length).Step() != SQLITE_ROW)
                return false;
            length = next.Int(0);
        }
        // Lengths come in ascending order, so once one exceeds the peer's full length none after
        // it can apply.
        if (length > int64_t{peer->length})
            return false;
        CStatement select(statements, BAN_KEPT_SQL);
        // The key is written with AddressPrefixText, just as stored rows are, so a /32 cut yields
        // the bare address the row holds.
        if (select.Bind(1, AddressPrefixText(CutTo(*peer, static_cast<unsigned>(length)))).Step() == SQLITE_ROW)
            return true;
    }
}

bool CAddressBanVerdicts::IsBanned(CStatementCache& statements, const std::string& address)
{
    // -1 stands for an unread count and is never a value the counter takes.
    int64_t changes = -1;
    {
        CStatement count(statements, CHANGES_SQL);
        if (count.Step() == SQLITE_ROW)
            changes = count.Int(0);
    }
    // Unread (the database busy): worked out and not kept.
    if (changes < 0)
        return IsPeerAddressBanned(statements, address);
    // The map is cleared when the count moved or it holds MAX_KEPT entries, so it never grows past
    // MAX_KEPT.
    if (changes != m_Changes || m_Verdicts.size() >= MAX_KEPT) {
        m_Verdicts.clear();
        m_Changes = changes;
    }
    // Keyed by the peer text as given, not parsed, so two spellings of one address are cached
    // separately.
    if (const auto kept = m_Verdicts.find(address); kept != m_Verdicts.end())
        return kept->second;
    const bool banned = IsPeerAddressBanned(statements, address);
    m_Verdicts.emplace(address, banned);
    return banned;
}
