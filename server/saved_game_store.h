#pragma once
// CSavedGameStore: finished hands kept for replay, in their own SQLite
// database (saved_games.sqlite in the data folder), so that the tables'
// hand end and the accounts' writes never share a transaction. Each game
// has its save id (from 1 on), its times, finish order, the four seats'
// user ids, names, levels and points, and its record (saved_game_record.h).
// A seat index by user id serves the players' lists.
//
// Only prepared statements with bound values reach SQLite. One store is
// used by one thread (the event loop's, or a test's before the server runs).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

class CSavedGameStore {
public:
    CSavedGameStore();
    ~CSavedGameStore();
    CSavedGameStore(const CSavedGameStore&) = delete;
    CSavedGameStore& operator=(const CSavedGameStore&) = delete;

    // Opens (creating when missing) the database at path.
    bool Open(const std::string& path, std::string& error);

    // Keeps hand with its record (BuildSavedGameRecord). Its save id, or 0
    // when the record cannot be built or the database refuses it.
    uint32_t Save(const SavedGameHand& hand);
    std::optional<SavedGame> Find(uint32_t saveId);
    // The newest limit games uid sat in, oldest first.
    std::vector<SavedGameEntry> ListFor(uint32_t uid, size_t limit);

private:
    sqlite3* m_Db = nullptr;
};
