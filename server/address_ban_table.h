#pragma once
// The address bans in the accounts database (account_store.h), one row per
// ban under its one text (address_ban.h) with its family (4 or 6) and
// prefix length, indexed by family and length.
//
// A peer is checked against each prefix length in use for its family, one
// index seek to find the next length and one key lookup per length: the
// cost grows with the number of distinct lengths banned (at most 25 for
// IPv4 and 113 for IPv6), never with the number of bans. Triggers count
// the table's changes in address_ban_changes; a store keeps the verdicts
// of the peers it checked while that count stays (CAddressBanVerdicts).
//
// Earlier versions kept an address ban as the text typed, beside the
// machine bans. Setting up the table moves those rows here: a text that
// names an address or prefix under its one text, and one that names none
// (no ban form; it banned a peer only if it was the peer's text, which a
// peer's address never is) as it is, with family 0, where an unban of the
// same text still finds it.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>

enum class BanChange;
class CStatementCache;

// Creates the table when missing and moves the bans of earlier versions in;
// false when the database refused.
bool SetUpAddressBans(sqlite3* db);

// Bans what value names (address_ban.h), or lifts that ban whatever form
// value gives it in. Lifting a value that names nothing lifts a ban kept as
// that text. BadValue for a ban of a value that names nothing, NotBanned
// for a lift of what is not banned.
BanChange ChangeAddressBan(sqlite3* db, const std::string& value, bool banned);

// Whether a ban of what value names (or of value itself, when it names
// nothing) is kept.
bool IsAddressBanKept(CStatementCache& statements, const std::string& value);

// Whether a ban covers the peer at address (as the server writes it); a
// text that is no address is banned only by a ban kept as that text.
bool IsPeerAddressBanned(CStatementCache& statements, const std::string& address);

// The verdicts of the peers checked since the bans last changed: a peer's
// requests (a flood of registrations on one connection sends tens of
// thousands a second, each checked) cost one read of the change count
// each, whatever the lengths in use, and a ban given by another process
// holds from the next check on. At most MAX_KEPT verdicts are kept; past
// that they are dropped and worked out anew. One thread (the store's).
class CAddressBanVerdicts {
public:
    static constexpr size_t MAX_KEPT = 4096;

    // IsPeerAddressBanned, kept.
    bool IsBanned(CStatementCache& statements, const std::string& address);

private:
    int64_t m_Changes = -1;  // the change count the verdicts hold for
    std::unordered_map<std::string, bool> m_Verdicts;
};
