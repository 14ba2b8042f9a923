#pragma once
// CSavedGameStore: finished hands kept for replay, in the accounts database
// (accounts.sqlite in the data folder), so that a hand's saved game and the
// standing it gave its people are written in one transaction: a crash keeps
// both or neither. Each game has its save id (from 1 on), its times, finish
// order, the four seats' user ids, names, levels and points, and its record
// (saved_game_record.h). A seat index by user id serves the players' lists.
//
// Earlier versions kept the games in a database of their own
// (saved_games.sqlite); Open takes its games over, with their save ids,
// once, and renames that file to saved_games.sqlite.imported.
//
// Only prepared statements with bound values reach SQLite. One store is
// used by one thread (the event loop's, or a test's before the server runs).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/account_store.h"
#include "server/saved_game_record.h"

struct sqlite3;

struct SavedGame {
    uint32_t saveId = 0;
    SavedGameHand hand;  // plays left empty: they are in the record
    std::vector<uint8_t> record;
};

// One line of a player's list.
struct SavedGameEntry {
    uint32_t saveId = 0;
    uint32_t time = 0;
    uint8_t finishOrder = 0;
    uint8_t seat = 0;           // the listed player's seat in that game
    bool computerSeat = false;  // a computer played in it
};

// Writes hand's saved game on db, a connection to the accounts database,
// inside the caller's transaction; its save id, or 0 when the record
// cannot be built or the database refuses it (the caller rolls back).
uint32_t InsertSavedGame(sqlite3* db, const SavedGameHand& hand);

class CSavedGameStore {
public:
    CSavedGameStore();
    ~CSavedGameStore();
    CSavedGameStore(const CSavedGameStore&) = delete;
    CSavedGameStore& operator=(const CSavedGameStore&) = delete;

    // Opens (creating when missing) the accounts database at path; with
    // earlierPath, the games of the separate database kept there, when it
    // exists, are taken over first.
    bool Open(const std::string& path, std::string& error, const std::string& earlierPath = {});

    // Keeps hand with its record (BuildSavedGameRecord) and writes the
    // game-data items of its end (standing) in the same transaction. Its
    // save id, or 0, with nothing written, when the record cannot be built
    // or the database refuses any of it.
    uint32_t SaveHand(const SavedGameHand& hand, const std::vector<CAccountStore::GameDataWrite>& standing);
    uint32_t Save(const SavedGameHand& hand) { return SaveHand(hand, {}); }
    std::optional<SavedGame> Find(uint32_t saveId);
    // The newest limit games uid sat in, oldest first.
    std::vector<SavedGameEntry> ListFor(uint32_t uid, size_t limit);

private:
    bool TakeOverEarlierGames(const std::string& earlierPath, std::string& error);
    sqlite3* m_Db = nullptr;
};
