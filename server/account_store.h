#pragma once
// CAccountStore: the accounts in SQLite. Each account has a user id (from
// 10001 on; lower ids belong to computer seats and special users), a name
// (UTF-8, 1 to 60 bytes, unique), the salted password hash, the fields of
// its user record, and the three login switches: disabled, locked and the
// one machine id it may log in from (empty: any). Game-data items are kept
// per user by their short code ("dw", "jf", ...). Banned machine ids are
// kept in their own table, banned addresses and prefixes in theirs
// (address_ban_table.h).
//
// The players' places and the ranking lists come from a ranking kept in
// memory (player_ranking.h), filled from the game-data items once
// (LoadRanking: a pass over every player, which the server makes at its
// start) and brought up to date before each use with the players whose
// ranking items were written since, by any connection or process: a
// trigger notes them in the database (ranking_changes). So a place or a list
// is never behind what was committed when it is asked for, and costs no
// pass over the players; a store that never asks keeps no ranking.
//
// Only prepared statements with bound values reach SQLite. One store is used
// by one thread (the event loop's, or an administration command's).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qnp/records.h"
#include "server/password_hash.h"

struct sqlite3;
class CAddressBanVerdicts;
class CPlayerRanking;
class CStatementCache;

constexpr uint32_t FIRST_ACCOUNT_UID = 10001;

struct AccountRecord {
    uint32_t uid = 0;
    PasswordHash password;
    qnp::UserRecord record;
    bool disabled = false;
    bool locked = false;
    std::string machine;
};

// One player's line of the ranking lists.
struct RankingRow {
    uint32_t uid = 0;
    std::string name;
    int64_t level = 0;
    int64_t points = 0;
    int64_t wins = 0;
    int64_t losses = 0;
    int64_t draws = 0;
};

enum class AccountChange { Done, NoSuchAccount, Exists, BadName, BadPassword, BadKey, BadValue, Failed };

enum class BanKind { Address, Machine };

enum class BanChange { Done, NotBanned, BadValue, Failed };

// What a registration records besides the account: contact and identity
// fields as given, the security answer hashed like a password, and where
// and when the account was made.
struct RegistrationRecord {
    std::string email;
    std::string question;
    std::optional<PasswordHash> answer;
    std::string realName;
    std::string idCard;
    std::string phone;
    std::string referrer;
    std::string machineId;
    std::string address;
    int64_t registeredAt = 0;  // seconds since 1970
};

class CAccountStore {
public:
    CAccountStore();
    ~CAccountStore();
    CAccountStore(const CAccountStore&) = delete;
    CAccountStore& operator=(const CAccountStore&) = delete;

    // Opens (creating when missing) the database at path.
    bool Open(const std::string& path, std::string& error);

    AccountChange AddAccount(const std::string& name, const std::string& password, uint32_t iterations,
                             uint32_t* uid = nullptr);
    AccountChange SetPassword(const std::string& name, const std::string& password, uint32_t iterations);
    // Replaces the stored hash by fresh (the same password hashed anew, with
    // other iterations) only while the stored one is still old, so a password
    // changed meanwhile is kept. True when replaced.
    bool ReplacePasswordHash(const std::string& name, const PasswordHash& old, const PasswordHash& fresh);
    // key is one of "disabled", "locked" (0 or 1), "machine" (a machine id,
    // empty for any), "underwrite" (text of at most 60 bytes), "right",
    // "adminright", "viplevel", "orgid", "bhid", "sex", "clothid", "isp"
    // (numbers within their field's width).
    AccountChange SetAccountValue(const std::string& name, const std::string& key, const std::string& value);
    std::optional<AccountRecord> FindAccount(const std::string& name);

    // Makes an account from an already hashed password, with its sex and
    // its registration record, in one transaction.
    AccountChange AddRegisteredAccount(const std::string& name, const PasswordHash& password, uint8_t sex,
                                       const RegistrationRecord& registration, uint32_t* uid = nullptr);
    // Whether a registration record holds phone.
    bool IsPhoneRegistered(const std::string& phone);

    // Bans value, or lifts its ban (NotBanned when there was none). A
    // machine id is kept as given. An address ban names an address or a
    // prefix in any of its forms and is kept under its one text
    // (address_ban.h): a value that names none is BadValue, and a lift in
    // any form lifts the ban.
    BanChange SetBanned(BanKind kind, const std::string& value, bool banned);
    // Whether the ban of value is kept (an address ban in any of its forms).
    bool IsBanned(BanKind kind, const std::string& value);
    // Whether a ban covers the peer at address, as the server writes it: a
    // ban of the address itself or of a prefix it lies in ("2001:db8:1::/48",
    // an origin's "2001:db8:1:2::/64", "192.0.2.0/24").
    bool IsAddressBanned(const std::string& address);

    bool SetGameData(uint32_t uid, const std::string& code, int64_t value);
    // All 17 items in flag order, e.g. "dw0jf0cs0...jm0".
    std::string GameDataText(uint32_t uid);
    // GameDataText of a player with nothing stored: every item 0 (a guest).
    static std::string ZeroGameDataText();
    // Place among the players with at least one game above level 0, by
    // points, then level, then user id; 0 for any other player.
    uint32_t Rank(uint32_t uid);
    // Fills the ranking from every player's items; done by the first Rank or
    // RankingRows otherwise. False when the database could not be read.
    bool LoadRanking();

    // Changes whenever a place or the ranking rows may have changed: what
    // is built from them is built again once it changed.
    uint64_t RankingVersion();
    // The players with at least one game above level 0 in ranking order
    // (points, then level, then user id), at most limit of them.
    std::vector<RankingRow> RankingRows(size_t limit);

    // Game-data items of several players (a hand's end: points, level,
    // challenge counters, wins, losses, draws) written in one transaction:
    // all of them or, on any failure, none.
    struct GameDataWrite {
        uint32_t uid = 0;
        std::string code;
        int64_t value = 0;
    };
    bool SetGameDataItems(const std::vector<GameDataWrite>& writes);

    // The account name of uid; nullopt when no account has it.
    std::optional<std::string> AccountName(uint32_t uid);

    // The accounts whose user record (underwrite, right, adminright,
    // viplevel, orgid, bhid, sex, clothid, isp) was changed since the last
    // call, by this process or another (--set-account while the server
    // runs), each once. Cheap when nothing was written from elsewhere:
    // changes of this connection's own wait for the next call after one.
    std::vector<uint32_t> TakeRecordChanges();

private:
    bool Execute(const char* sql);
    // Sets again in the ranking the players written since it last looked
    // (or fills it when it never was).
    void CatchUpRanking();
    sqlite3* m_Db = nullptr;
    int64_t m_SeenDataVersion = 0;  // TakeRecordChanges
    // The statements every login runs, prepared once.
    std::unique_ptr<CStatementCache> m_Statements;
    std::unique_ptr<CAddressBanVerdicts> m_BanVerdicts;
    std::unique_ptr<CPlayerRanking> m_Ranking;
    bool m_RankingLoaded = false;
    int64_t m_RankingSeen = 0;  // the last ranking change read
    uint64_t m_RankingVersion = 0;
};

// Writes one game-data item on db, a connection to the accounts database,
// inside whatever transaction runs there: every store sharing that database
// writes the items this way.
bool WriteGameDataItem(sqlite3* db, uint32_t uid, const std::string& code, int64_t value);

// Whether name may be an account name: 1 to 60 bytes, no control characters.
bool IsValidAccountName(const std::string& name);
