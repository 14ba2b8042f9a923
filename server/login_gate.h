#pragma once
// The lobby login's result codes (the client shows a fixed text for each of
// 2 to 11 and the server's own text for 1) and the counts of failed logins
// that hold guessing back.
//
// Every address here is a peer's origin (socket_addresses.h): an IPv4
// address, or an IPv6 peer's /64, whose addresses a host may change at will.
//
// Three counts, each over a window of time:
// - per account and peer address: wrong passwords from one address refuse
//   that account from that address only, so someone guessing slows down
//   himself and never locks the owner out; a login with a machine id the
//   account knows counts only the failures made with that machine id
//   (others at a shared address, with machine ids of their own or none, do
//   not lock out the machines that logged in there). A check counts here
//   from when it is let through (CountCheck) until it ends, so a burst of
//   concurrent wrong passwords is held to the limit like one after another
//   (a login with a known machine id counts only the checks made with it);
//   one that never ran counts nothing. Checks under way are bounded by the
//   sessions, each of which has at most one;
// - per peer address and per machine id, whatever account they named: an
//   origin with recent failures is not clean, and its password checks wait
//   behind those of clean origins (hash_workers.h);
// - per account, the guesses from origins that never logged in to it
//   (login_origins.h), from all addresses together, whatever is guessed at
//   other names: after a few, each further one has to wait for its turn,
//   and the waits double up to a longest one, so however many addresses
//   guess, few guesses an hour reach the account's password check. An
//   origin that logged in to the account before is not held back. A guess
//   counts when it is let through to the check (so a burst of concurrent
//   guesses cannot slip past the count before their answers come) and is
//   forgiven when the password matched or the check never ran. A name with
//   no account is counted the same way, in records of its own (but see
//   the bound on those below).
//
// And per account and known machine id, the checks made with it: those
// waiting or failed since its last right password, and those failed within
// a window whatever right passwords came between. A known machine id
// stands for the account's owner only while it holds fewer than a few of
// the first and fewer than knownMachineWindowFailures of the second; then it
// counts as unknown (its logins wait with the guesses, even the owner's
// from a new place, until the window has passed; from a known address the
// owner gets in as before). Once a few have failed since its last right
// password the account forgets it (login_origins.h). So a copy of someone's
// machine id gets at most knownMachineWindowFailures checks a window as the
// owner's machine, however often the owner logs in, and otherwise guesses
// no faster than anyone. Such counts exist only for machine ids the account
// knows or knew within the window, so they are bounded by those.
//
// Every refusal before the check (too many failures, a guess before its
// turn, a full queue) and every check dropped with its connection takes
// back all that letting it through counted.
//
// A wrong password and an unknown account get the same answer (result 1 with
// one neutral text), so a refusal never tells which of the two was wrong;
// unknown accounts are counted like known ones. Result 2 is kept for an
// empty account name and 6 for an empty password, which the server can say
// without looking the account up.
//
// Counts whose window has passed are dropped now and then, so names,
// addresses and machine ids tried once do not pile up. The guesses at
// accounts are kept apart from those at names with no account (the
// account store says which a name is before the check): an account has
// one record of its own, which no number of guesses at other names or from
// other addresses takes away or shares. The records per name with no
// account and the failures per account name and address are bounded by
// count instead (LoginGateLimits::nameRecords), and so are the records per
// address that stand in for them at that bound (addressRecords). A record
// within its window is never dropped for a new one, so no number of logins
// at other names or from other addresses shortens what one account's
// guessers face; only a record whose window has passed gives way. A guess
// record exists only while a guess counts (one forgiven to none is
// dropped), so logins dropped or refused before their checks leave none.
// While the records per name have no place for a new one, the logins at
// names without a record are counted per peer address, so that the logins
// from one address wait only for that address's turns, and those from
// other addresses keep what they had before:
// - a guess at a name with no account and no record counts in its
//   address's record of such guesses, with the free guesses, waits and
//   window of a name's;
// - a failure at an account and address without a record counts in its
//   address's record of such failures, and a login at an account and
//   address without a record is refused as too many failures while that
//   record holds maxFailures (until windowMs has passed since its first),
//   unless its machine is one the account knows.
// So there an address gets at names with no account and no record
// together what it gets at one account, and the guesses at such a name are
// bounded per address, not per name; an account's guesses stay counted in
// its own record, from all addresses together. While the records per
// address have no place either, an address without one is held by a last
// resort: such addresses share one record of guesses at names with no
// account and no record, without free guesses, and a failure counted
// nowhere marks its address, which is then refused at accounts without a
// record (unless the machine is one the account knows) while there is
// still no place, at most until windowMs has passed since its last failure.
// Logins from known origins pass no guess record at all. AdmitGuess says
// which record counted a guess, and ForgiveGuess gives it back to that one
// only.
//
// What bounds each set of records (a record costs about 200 bytes):
// - guesses per account: the accounts (one each), and the guesses that
//   reached a check within a window (a record lives only while one counts);
// - guesses per name with no account, failures per account name and
//   address: nameRecords each; per address in their stead: addressRecords
//   each; the shared record: one;
// - the last failure per address and per machine id: the failed checks
//   within a window;
// - checks under way: the sessions (one each);
// - checks per account and known machine: the machines each account knows
//   or knew within the window.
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
    // Checks with a known machine id, waiting or failed, that it may hold
    // since its last right password.
    int knownMachineChecks = 5;
    // Failed checks with a known machine id within windowMs (from the first),
    // whatever right passwords came between, after which it counts as
    // unknown until the window has passed. Above knownMachineChecks, so an
    // owner's own typos cleared by its right passwords rarely reach it.
    int knownMachineWindowFailures = 20;
    // Records kept of each kind per name (guesses at names with no
    // account, failures per account name and address), and per peer
    // address for the names without one (see above). A record costs about
    // 200 bytes, so each kind stays within some 13 MB. Records within their
    // window are never dropped for new ones. Guesses at accounts are not
    // bounded here: one record per account.
    size_t nameRecords = 65536;
    size_t addressRecords = 65536;
};

// The record in which AdmitGuess counted a guess it let through (see above).
enum class GuessRecord : uint8_t {
    None,     // not counted
    Account,  // the account's own
    Name,     // the name's, for a name with no account
    Address,  // the peer address's, for a name with no account and no record
    Shared,   // the one of addresses without a record, for such names
};

struct GuessTurn {
    int64_t waitMs = 0;  // 0: let through now, and counted in countedIn
    GuessRecord countedIn = GuessRecord::None;
};

class CLoginGate {
public:
    explicit CLoginGate(const LoginGateLimits& limits);

    // Failures and checks under way of account from address.
    // knownMachineId: the login's machine id when the account knows it; only
    // the failures and checks made with it count then, not those of other
    // machines or those without a machine id.
    bool TooManyFailures(const std::string& account, const std::string& address, int64_t nowMs,
                         const std::string& knownMachineId = {});
    // A check of account from address let through: it counts like a failure
    // (against machineId, when not empty) until EndCheck. Every counted
    // check ends with EndCheck, whether it ran or not.
    void CountCheck(const std::string& account, const std::string& address, const std::string& machineId);
    void EndCheck(const std::string& account, const std::string& address, const std::string& machineId);
    // machineId may be empty (not sent, or malformed): the failure counts
    // in the address's total then, against no machine.
    void RecordFailure(const std::string& account, const std::string& address, int64_t nowMs,
                       const std::string& machineId = {});
    void ClearFailures(const std::string& account, const std::string& address);
    // Whether the address or the (non-empty) machine id failed within the window.
    bool HasRecentFailures(const std::string& address, const std::string& machineId, int64_t nowMs);

    // A guess at account from an unknown origin at address: let through
    // now and counted (waitMs 0, with the record that counted it), or the
    // milliseconds until its turn. isAccount: the name is an account's
    // (the store found it); else it is a name with no account.
    GuessTurn AdmitGuess(const std::string& account, const std::string& address, int64_t nowMs,
                         bool isAccount = false);
    // A guess let through by AdmitGuess had the right password, or never
    // reached the check: taken back from the record countedIn names.
    void ForgiveGuess(const std::string& account, const std::string& address, GuessRecord countedIn);
    // Records kept per name (guesses at names with no account, and
    // failures per account name and address), and per address: guesses and
    // failures together.
    size_t NameRecords() const;
    size_t AddressRecords() const;

    // A login with a machine id the account knows: true, with the check
    // counted against the machine, when it still stands for the owner; false
    // when it holds as many checks as it may (the login is then one from an
    // unknown machine).
    bool AdmitKnownMachine(const std::string& account, const std::string& machineId, int64_t nowMs);
    // The ends of a check AdmitKnownMachine counted. One that never ran
    // (refused, or dropped with its closed connection), or had the right
    // password, is taken back; a wrong password stays counted, and true says
    // the wrong ones since the last right password have reached the limit
    // (that count starts anew: the account is to forget the machine). The
    // right password, whether or not its check was counted, clears the
    // failures since the last one (ClearKnownMachine); those of the window
    // stay.
    void ForgiveKnownMachine(const std::string& account, const std::string& machineId);
    bool KnownMachineFailed(const std::string& account, const std::string& machineId, int64_t nowMs);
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
    // Checks let through and not yet ended, per account and address.
    struct ChecksUnderWay {
        int count = 0;
        std::map<std::string, int> byMachine;  // those with a machine id
    };
    struct MachineChecks {
        int waiting = 0;
        int failed = 0;  // since the last right password
        int windowFailed = 0;
        int64_t windowStartMs = 0;
        bool Idle() const { return waiting == 0 && failed == 0 && windowFailed == 0; }
    };
    using Key = std::pair<std::string, std::string>;
    void ForgetPassed(int64_t nowMs);
    void PassWindow(MachineChecks& checks, int64_t nowMs) const;
    bool Recent(const std::unordered_map<std::string, int64_t>& lastFailures, const std::string& key,
                int64_t nowMs) const;
    int64_t WaitAfter(int guesses) const;
    // 0, with the guess counted in guesses, or the wait until its turn.
    int64_t TakeTurn(Guesses& guesses, int freeGuesses, int64_t nowMs) const;

    const LoginGateLimits m_Limits;
    CRecentRecords<Key, Failures> m_Failures;
    // Per address, the failures at accounts without a record while
    // m_Failures has no place for them (no machines kept: a known machine
    // is not held back by them).
    CRecentRecords<std::string, Failures> m_FailuresByAddress;
    // The last failure of each address and machine id.
    std::unordered_map<std::string, int64_t> m_LastAddressFailure;
    std::unordered_map<std::string, int64_t> m_LastMachineFailure;
    // Per account, bounded by the accounts; per name with no account.
    std::unordered_map<std::string, Guesses> m_AccountGuesses;
    CRecentRecords<std::string, Guesses> m_Guesses;
    // Per address, the guesses at names without a record while m_Guesses
    // has no place for them; and those of addresses without a record while
    // this has none either.
    CRecentRecords<std::string, Guesses> m_GuessesByAddress;
    Guesses m_SharedGuesses;
    std::map<Key, ChecksUnderWay> m_ChecksUnderWay;
    // Per account and known machine id.
    std::map<Key, MachineChecks> m_MachineChecks;
    size_t m_RecordsSinceSweep = 0;
};
