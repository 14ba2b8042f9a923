#pragma once
// CRunningSingleGames: the accounts whose single game has a hand running,
// kept in the accounts database so that a server stop forgets none. A
// hand that ends, or that its player leaves, clears the mark; a hand lost
// otherwise (the seat's hold ran out, the server stopped) leaves it for the
// player's next login, which is told and clears it.
//
//   running_single_games(uid)
//
// Only prepared statements with bound values reach SQLite. Used by the
// event loop's thread. Unopened (or failed to open), it keeps nothing.

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
class CStatementCache;

class CRunningSingleGames {
public:
    CRunningSingleGames();
    ~CRunningSingleGames();
    CRunningSingleGames(const CRunningSingleGames&) = delete;
    CRunningSingleGames& operator=(const CRunningSingleGames&) = delete;

    // Opens the accounts database at path (made when missing) and its table.
    bool Open(const std::string& path, std::string& error);
    void Mark(uint32_t uid);
    void Clear(uint32_t uid);
    // Whether uid was marked; the mark is cleared.
    bool Take(uint32_t uid);

private:
    // One statement with uid bound; a failure is logged.
    void Write(const char* sql, uint32_t uid);

    sqlite3* m_Db = nullptr;
    // The look-up every login makes, prepared once.
    std::unique_ptr<CStatementCache> m_Statements;
};
