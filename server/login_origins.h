#pragma once
// CLoginOrigins: where each account logged in from successfully, kept in
// the accounts database so that it outlives a restart: its recent peer
// addresses and machine ids, at most ORIGINS_KEPT of each per account (the
// one used longest ago gives way). The address is the peer's origin
// (socket_addresses.h: an IPv4 address or an IPv6 /64), so a host that takes
// a fresh IPv6 address stays known. A login from a known origin is not held
// back by the guesses others make at the account (login_gate.h).
//
// A successful login writes only when it brings a new origin or one last
// noted more than a day ago, so a player's everyday logins cost a read.
//
// A machine id with which too many wrong passwords were given (login_gate.h)
// is forgotten by the account: it no longer counts as known until a login
// with the right password from one of the account's known addresses.
//
// Thread affinity: one thread (the event loop's).

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
class CStatementCache;

class CLoginOrigins {
public:
    static constexpr int ORIGINS_KEPT = 8;

    CLoginOrigins();
    ~CLoginOrigins();
    CLoginOrigins(const CLoginOrigins&) = delete;
    CLoginOrigins& operator=(const CLoginOrigins&) = delete;

    // Opens (creating the table when missing) the database at path.
    bool Open(const std::string& path, std::string& error);

    // When the account uid last logged in from the address and from the
    // machine id (seconds since 1970; 0: never, an empty machine id, or a
    // forgotten one).
    struct Seen {
        int64_t address = 0;
        int64_t machine = 0;
        bool machineForgotten = false;
        bool Known() const { return address != 0 || machine != 0; }
    };
    Seen Find(uint32_t uid, const std::string& address, const std::string& machineId);
    // Notes a successful login; seen is what Find said of it.
    void Remember(uint32_t uid, const std::string& address, const std::string& machineId, const Seen& seen,
                  int64_t nowSeconds);
    // The account uid no longer knows the machine id, until Remember notes
    // it with an address it knows.
    void ForgetMachine(uint32_t uid, const std::string& machineId);

private:
    void Note(uint32_t uid, int kind, const std::string& value, int64_t nowSeconds);

    sqlite3* m_Db = nullptr;
    std::unique_ptr<CStatementCache> m_Statements;
};
