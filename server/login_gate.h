#pragma once
// The lobby login's result codes (the client shows a fixed text for each of
// 2 to 11 and the server's own text for 1) and the counts of failed logins
// that hold guessing back.
//
// Three counts, each over a window of time:
// - per account and peer address: wrong passwords from one address refuse
//   that account from that address only, so someone guessing slows down
//   himself and never locks the owner out; a login with a machine id the
//   account knows counts only the failures made with that machine id
//   (others at a shared address, with machine ids of their own or none, do
//   not lock out the machines that logged in there);
// - per peer address and per machine id, whatever account they named: an
//   origin with recent failures is not clean, and its password checks wait
//   behind those of clean origins (hash_workers.h);
// - per account, the guesses from origins that never logged in to it
//   (login_origins.h), from all addresses together: after a few, each
//   further one has to wait for its turn, and the waits double up to a
//   longest one, so however many addresses guess, few guesses an hour reach
//   the account's password check. An origin that logged in to the account
//   before is not held back. A guess counts when it is let through to the
//   check (so a burst of concurrent guesses cannot slip past the count
//   before their answers come) and is forgiven when the password matched
//   or the check never ran.
//
// And one count without a window: per account and known machine id, the
// checks made with it, waiting or failed, since its last right password. A
// known machine id stands for the account's owner only while it holds
// fewer than a few of them; then it counts as unknown, and once that many
// have failed the account forgets it (login_origins.h), so a copy of
// someone's machine id guesses no faster than anyone. Such counts exist only
// for machine ids the account knows, so they are bounded by those.
//
// A wrong password and an unknown account get the same answer (result 1 with
// one neutral text), so a refusal never tells which of the two was wrong;
// unknown accounts are counted like known ones. Result 2 is kept for an
// empty account name and 6 for an empty password, which the server can say
// without looking the account up.
//
// Counts whose window has passed are dropped now and then, so names,
// addresses and machine ids tried once do not pile up. The records per
// account name (the guesses, and the failures per account and address) are
// also bounded by count (LoginGateLimits::nameRecords): guesses at ever new
// names within one window drop the record touched longest ago.
//
// Thread affinity: one thread (the event loop's).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/recent_records.h"

enum LoginResult : uint8_t {
    LOGIN_OK = 0,
    LOGIN_TEXT = 1,
    LOGIN_NO_SUCH_USER = 2,
    LOGIN_USER_DISABLED = 3,
    LOGIN_ADDRESS_BANNED = 4,
    LOGIN_MACHINE_BANNED = 5,
    LOGIN_WRONG_PASSWORD = 6,
    LOGIN_MACHINE_NOT_ALLOWED = 7,
    LOGIN_BUSY = 8,
    LOGIN_TOO_MANY_ATTEMPTS = 9,
    LOGIN_USER_LOCKED = 10,
    LOGIN_UPDATING = 11,
};

// The texts of result 1.
extern const char* const LOGIN_TEXT_BAD_CREDENTIALS;
extern const char* const LOGIN_TEXT_VERSION;
extern const char* const LOGIN_TEXT_KIND;
// A guess from an unknown origin before its turn; %d: whole seconds to wait.
extern const char* const LOGIN_TEXT_WAIT;

struct LoginGateLimits {
    // Failed logins of an account from one address within windowMs that
    // refuse it from there until the window has passed since the first.
    int maxFailures = 5;
    int64_t windowMs = 15 * 60 * 1000;
    // Guesses at one account from unknown origins before the waits begin,
    // the first wait, and the longest (each doubles the one before).
    int freeGuesses = 5;
    int64_t firstWaitMs = 1000;
    int64_t longestWaitMs = 60 * 1000;
    // Checks with a known machine id, waiting or failed, that it may hold.
    int knownMachineChecks = 5;
    // Records kept of each kind per account name. A record costs about 200
    // bytes, so each kind stays within some 13 MB. The password workers
    // answer some thousands of guesses a minute, so under a flood of new
    // names the record dropped is several minutes old, while one touched
    // within the last minute (an account guessed at each of its turns) stays.
    size_t nameRecords = 65536;
};

class CLoginGate {
public:
    explicit CLoginGate(const LoginGateLimits& limits);

    // knownMachineId: the login's machine id when the account knows it; only
    // the failures made with it count then, not those of other machines or
    // those without a machine id.
    bool TooManyFailures(const std::string& account, const std::string& address, int64_t nowMs,
                         const std::string& knownMachineId = {});
    // machineId may be empty (not sent, or malformed): the failure counts
    // in the address's total then, against no machine.
    void RecordFailure(const std::string& account, const std::string& address, int64_t nowMs,
                       const std::string& machineId = {});
    void ClearFailures(const std::string& account, const std::string& address);
    // Whether the address or the (non-empty) machine id failed within the window.
    bool HasRecentFailures(const std::string& address, const std::string& machineId, int64_t nowMs);

    // A guess at account from an unknown origin: 0 when it may go to the
    // check now (and is counted), else the milliseconds until its turn.
    int64_t AdmitGuess(const std::string& account, int64_t nowMs);
    // A guess let through by AdmitGuess had the right password, or never
    // reached the check.
    void ForgiveGuess(const std::string& account);
    // Records kept per account name: guesses and failures together.
    size_t NameRecords() const;

    // A login with a machine id the account knows: true, with the check
    // counted against the machine, when it still stands for the owner; false
    // when it holds as many checks as it may (the login is then one from an
    // unknown machine).
    bool AdmitKnownMachine(const std::string& account, const std::string& machineId);
    // The ends of a check AdmitKnownMachine counted. One that never ran
    // (refused, or dropped with its closed connection) is taken back; a
    // wrong password stays counted, and true says the wrong ones have reached
    // the limit (the count is dropped: the account is to forget the
    // machine). The right password, whether or not its check was counted,
    // clears the machine's count.
    void ForgiveKnownMachine(const std::string& account, const std::string& machineId);
    bool KnownMachineFailed(const std::string& account, const std::string& machineId);
    void ClearKnownMachine(const std::string& account, const std::string& machineId);

private:
    struct Failures {
        int count = 0;
        int64_t firstMs = 0;
        std::map<std::string, int> byMachine;  // those made with a machine id
    };
    struct Guesses {
        int count = 0;
        int64_t lastMs = 0;
        int64_t nextMs = 0;  // the next guess's turn, once count has reached the free ones
    };
    struct MachineChecks {
        int waiting = 0;
        int failed = 0;
    };
    using Key = std::pair<std::string, std::string>;
    void ForgetPassed(int64_t nowMs);
    bool Recent(const std::unordered_map<std::string, int64_t>& lastFailures, const std::string& key,
                int64_t nowMs) const;
    int64_t WaitAfter(int guesses) const;

    const LoginGateLimits m_Limits;
    CRecentRecords<Key, Failures> m_Failures;
    // The last failure of each address and machine id.
    std::unordered_map<std::string, int64_t> m_AddressFailures;
    std::unordered_map<std::string, int64_t> m_MachineFailures;
    CRecentRecords<std::string, Guesses> m_Guesses;
    // Per account and known machine id.
    std::map<Key, MachineChecks> m_MachineChecks;
    size_t m_RecordsSinceSweep = 0;
};
