#pragma once
// CRunningSingleGames: the accounts whose single game has a hand running,
// and the hands lost since, kept in the accounts database so that a server
// stop forgets none. A hand that ends, or that its player leaves, clears
// the running mark. A hand lost otherwise is kept as lost with its cause:
// the seat's hold ran out (its player's connection broke), or the server
// stopped while it ran (a running mark found at a login with no seat). A
// lost hand is told at each login of its player until the player answers
// the box (Told), so a login replaced a moment later by another login of
// the account does not take the news with it.
//
//   running_single_games(uid)
//   lost_single_games(uid, cause)
//
// Only prepared statements with bound values reach SQLite. Used by the
// event loop's thread. Unopened (or failed to open), it keeps nothing.

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
class CStatementCache;

enum class SingleGameLoss {
    None = 0,
    ConnectionBroke = 1,
    ServerStopped = 2,
};

class CRunningSingleGames {
public:
    CRunningSingleGames();
    ~CRunningSingleGames();
    CRunningSingleGames(const CRunningSingleGames&) = delete;
    CRunningSingleGames& operator=(const CRunningSingleGames&) = delete;

    // Opens the accounts database at path (made when missing) and its tables.
    bool Open(const std::string& path, std::string& error);
    void Mark(uint32_t uid);
    void Clear(uint32_t uid);
    // The running hand of uid was lost with its player's connection.
    void LostWithConnection(uint32_t uid);
    // What a login of uid with no seat is to be told: a hand lost and not
    // yet told, or a running mark left by a server stop (kept as lost from
    // here on).
    SingleGameLoss Lost(uint32_t uid);
    // The player answered the box: its lost hand is told.
    void Told(uint32_t uid);

private:
    // One statement with uid bound; a failure is logged.
    void Write(const char* sql, uint32_t uid);
    void KeepLost(uint32_t uid, SingleGameLoss cause);

    sqlite3* m_Db = nullptr;
    // The look-up every login makes, prepared once.
    std::unique_ptr<CStatementCache> m_Statements;
};
