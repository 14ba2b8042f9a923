/*
 * Keeps finished hands in the accounts database. SaveHand opens a write transaction, writes the
 * standing items, then has InsertSavedGame add one saved_games row with its record and four
 * saved_game_seats rows. It commits all of it or rolls all of it back. Open creates the tables
 * and, when the separate earlier database is there, copies its rows in once, keeping their ids.
 * Find rebuilds a hand from its row, record and seat rows, and ListFor reads a player's games
 * through the seat index on uid; every method uses m_Db, which Open sets.
 */
#include "server/saved_game_store.h"

#include <algorithm>
#include <filesystem>

#include <sqlite3.h>

#include "qnp/log.h"
#include "server/fault_points.h"
#include "server/sqlite_statement.h"

namespace {

// With the write-ahead log, synchronous=NORMAL keeps the database whole; a
// power loss may only drop the last hands stored (each with its standing,
// as they share a transaction), and a hand end does not wait for the disk.
const char* const SCHEMA = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS saved_games(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  start_time INTEGER NOT NULL,
  time INTEGER NOT NULL,
  finish_order INTEGER NOT NULL,
  record BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS saved_game_seats(
  save_id INTEGER NOT NULL,
  seat INTEGER NOT NULL,
  uid INTEGER NOT NULL,
  name TEXT NOT NULL,
  level INTEGER NOT NULL,
  points INTEGER NOT NULL,
  PRIMARY KEY(save_id, seat));
CREATE INDEX IF NOT EXISTS saved_game_seats_uid ON saved_game_seats(uid, save_id);
)sql";

// Names are cut to this many bytes before they are stored.
constexpr size_t MAX_NAME = 60;

}  // namespace

CSavedGameStore::CSavedGameStore() = default;

CSavedGameStore::~CSavedGameStore()
{
    // sqlite3_close accepts a null handle, so a store whose Open never opened the database closes
    // without effect.
    sqlite3_close(m_Db);
}

bool CSavedGameStore::Open(const std::string& path, std::string& error, const std::string& earlierPath)
{
    if (!OpenDatabase(path, m_Db, error))
        return false;
    // The schema runs on each Open; IF NOT EXISTS leaves a database that already has the tables as
    // it is.
    if (!ExecuteSql(m_Db, SCHEMA)) {
        error = "cannot set up the tables in " + path;
        return false;
    }
    std::error_code ignored;
    // An error while checking counts as no earlier file, so Open then succeeds without a
    // take-over.
    if (!earlierPath.empty() && std::filesystem::exists(earlierPath, ignored))
        return TakeOverEarlierGames(earlierPath, error);
    return true;
}

bool CSavedGameStore::TakeOverEarlierGames(const std::string& earlierPath, std::string& error)
{
    CStatement attach(m_Db, "ATTACH DATABASE ? AS earlier");
    if (attach.Bind(1, earlierPath).Step() != SQLITE_DONE) {
        error = "cannot open the earlier saved games " + earlierPath;
        return false;
    }
    // Games already taken over (a crash before the rename) are kept as they
    // are; their ids are the players' references, so they keep them.
    bool ok = true;
    {
        CStatement tables(m_Db, "SELECT COUNT(*) FROM earlier.sqlite_master WHERE type = 'table' AND "
                                "name IN ('saved_games', 'saved_game_seats')");
        // Rows are copied only when the earlier file has both tables; otherwise ok stays true and
        // the file is still renamed, so it is not looked at again.
        if (tables.Step() == SQLITE_ROW && tables.Int(0) == 2)
            ok = ExecuteSql(m_Db, R"sql(
BEGIN IMMEDIATE;
INSERT OR IGNORE INTO main.saved_games(id, start_time, time, finish_order, record)
  SELECT id, start_time, time, finish_order, record FROM earlier.saved_games;
INSERT OR IGNORE INTO main.saved_game_seats(save_id, seat, uid, name, level, points)
  SELECT save_id, seat, uid, name, level, points FROM earlier.saved_game_seats;
COMMIT;)sql");
    }
    // A failed script may have left its transaction open; the rollback drops any rows it copied.
    if (!ok)
        ExecuteSql(m_Db, "ROLLBACK");
    ExecuteSql(m_Db, "DETACH DATABASE earlier");
    std::error_code renameError;
    // Once renamed, the file fails Open's exists check, so the take-over runs once. When the
    // rename fails, the rows stay committed, and the next Open copies again and ignores them all.
    if (ok)
        std::filesystem::rename(earlierPath, earlierPath + ".imported", renameError);
    if (!ok || renameError) {
        error = "cannot take over the earlier saved games " + earlierPath;
        return false;
    }
    Log(5, "the saved games of %s are kept in the accounts database now", earlierPath);
    return true;
}

uint32_t InsertSavedGame(sqlite3* db, const SavedGameHand& hand)
{
    std::optional<std::vector<uint8_t>> record = BuildSavedGameRecord(hand);
    // No record means a seat outside 0..3, a card code above 63 or more than 4096 bytes; nothing
    // is inserted then.
    if (!record) {
        Log(4, "a hand of %u plays does not fit a saved record", static_cast<unsigned>(hand.plays.size()));
        return 0;
    }
    CStatement insert(db, "INSERT INTO saved_games(start_time, time, finish_order, record) VALUES(?, ?, ?, ?)");
    bool ok = insert.Bind(1, int64_t{hand.startTime})
                  .Bind(2, int64_t{hand.time})
                  .Bind(3, int64_t{hand.finishOrder})
                  .Bind(4, *record)
                  .Step() == SQLITE_DONE;
    // The row id of the game just inserted becomes each seat row's save_id.
    const int64_t id = sqlite3_last_insert_rowid(db);
    // The loop stops at the first failed seat; the caller's rollback removes the rows already
    // written.
    for (size_t seat = 0; ok && seat < 4; ++seat) {
        CStatement seatInsert(db, "INSERT INTO saved_game_seats(save_id, seat, uid, name, level, points) "
                                  "VALUES(?, ?, ?, ?, ?, ?)");
        const std::string& name = hand.names[seat];
        ok = seatInsert.Bind(1, id)
                 .Bind(2, static_cast<int64_t>(seat))
                 .Bind(3, int64_t{hand.uids[seat]})
                 .Bind(4, name.substr(0, std::min(name.size(), MAX_NAME)))
                 .Bind(5, int64_t{hand.levels[seat]})
                 .Bind(6, hand.points[seat])
                 .Step() == SQLITE_DONE;
    }
    // 0 means failure to every caller, so an id outside 1..UINT32_MAX is refused as well.
    return ok && id > 0 && id <= UINT32_MAX ? static_cast<uint32_t>(id) : 0;
}

uint32_t CSavedGameStore::SaveHand(const SavedGameHand& hand, const std::vector<CAccountStore::GameDataWrite>& standing)
{
    // IMMEDIATE takes the write lock before the first write of the hand.
    if (!ExecuteSql(m_Db, "BEGIN IMMEDIATE"))
        return 0;
    bool written = true;
    for (const CAccountStore::GameDataWrite& write : standing)
        written = written && WriteGameDataItem(m_Db, write.uid, write.code, write.value);
    if (!written) {
        ExecuteSql(m_Db, "ROLLBACK");
        return 0;
    }
    // The standing is written but not committed here, so a crash at this point keeps neither it
    // nor the game.
    FaultPoint("hand-standing-written");
    const uint32_t id = InsertSavedGame(m_Db, hand);
    if (id == 0 || !ExecuteSql(m_Db, "COMMIT")) {
        ExecuteSql(m_Db, "ROLLBACK");
        return 0;
    }
    return id;
}

std::optional<SavedGame> CSavedGameStore::Find(uint32_t saveId)
{
    CStatement select(m_Db, "SELECT start_time, time, finish_order, record FROM saved_games WHERE id = ?");
    if (select.Bind(1, int64_t{saveId}).Step() != SQLITE_ROW)
        return std::nullopt;
    SavedGame game;
    game.saveId = saveId;
    game.hand.startTime = static_cast<uint32_t>(select.Int(0));
    game.hand.time = static_cast<uint32_t>(select.Int(1));
    game.hand.finishOrder = static_cast<uint8_t>(select.Int(2));
    game.record = select.Blob(3);
    // The size check keeps the fixed reads below, up to offset 141, inside the record.
    if (game.record.size() < SAVED_RECORD_FIXED_SIZE || game.record.size() > SAVED_RECORD_MAX_SIZE)
        return std::nullopt;
    qnp::CGameKavrelStartPai& deal = game.hand.deal;
    // Offsets 30 to 33 hold the deal's four header bytes; offsets 34 up to 142 hold its 108 cards.
    deal.firstSeat = game.record[30];
    deal.faceUp = game.record[31];
    deal.faceUpIndex = game.record[32];
    deal.reserved = game.record[33];
    std::copy(game.record.begin() + 34, game.record.begin() + SAVED_RECORD_FIXED_SIZE, deal.cards.begin());

    CStatement seats(m_Db, "SELECT seat, uid, name, level, points FROM saved_game_seats WHERE save_id = ?");
    seats.Bind(1, int64_t{saveId});
    while (seats.Step() == SQLITE_ROW) {
        const int64_t seat = seats.Int(0);
        // Rows for other seats are ignored; a seat with no row keeps uid 0, an empty name and zero
        // level and points.
        if (seat < 0 || seat > 3)
            continue;
        game.hand.uids[seat] = static_cast<uint32_t>(seats.Int(1));
        game.hand.names[seat] = seats.Text(2);
        game.hand.levels[seat] = static_cast<uint8_t>(seats.Int(3));
        game.hand.points[seat] = seats.Int(4);
    }
    return game;
}

std::vector<SavedGameEntry> CSavedGameStore::ListFor(uint32_t uid, size_t limit)
{
    // Grouping per game gives a player who sat in two seats a single line, with MIN(seat) as the
    // seat. The subquery counts seats whose uid is up to LAST_COMPUTER_UID. Ordering by id
    // descending makes LIMIT keep the newest games.
    CStatement select(m_Db, R"sql(
SELECT g.id, g.time, g.finish_order, MIN(s.seat),
       (SELECT COUNT(*) FROM saved_game_seats c WHERE c.save_id = g.id AND c.uid <= ?)
FROM saved_game_seats s JOIN saved_games g ON g.id = s.save_id
WHERE s.uid = ?
GROUP BY g.id ORDER BY g.id DESC LIMIT ?)sql");
    select.Bind(1, int64_t{LAST_COMPUTER_UID}).Bind(2, int64_t{uid}).Bind(3, static_cast<int64_t>(limit));
    std::vector<SavedGameEntry> entries;
    while (select.Step() == SQLITE_ROW) {
        SavedGameEntry entry;
        entry.saveId = static_cast<uint32_t>(select.Int(0));
        entry.time = static_cast<uint32_t>(select.Int(1));
        entry.finishOrder = static_cast<uint8_t>(select.Int(2));
        entry.seat = static_cast<uint8_t>(select.Int(3));
        entry.computerSeat = select.Int(4) > 0;
        entries.push_back(entry);
    }
    // Reversed, the list runs from the oldest of those games to the newest.
    return {entries.rbegin(), entries.rend()};
}
