#pragma once
// The lobby login's result codes (the client shows a fixed text for each of
// 2 to 11 and the server's own text for 1) and the count of failed logins
// that refuses an account after too many wrong passwords.
//
// Failures are counted per account and peer address together: wrong
// passwords from one address refuse that account from that address only, so
// someone guessing slows down himself and never locks the owner out.
//
// A wrong password and an unknown account get the same answer (result 1 with
// one neutral text), so a refusal never tells which of the two was wrong.
// Result 2 is kept for an empty account name and 6 for an empty password,
// which the server can say without looking the account up.

#include <cstdint>
#include <string>
#include <map>
#include <utility>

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

class CLoginGate {
public:
    // maxFailures failed logins of an account from an address within
    // windowMs refuse that account from that address until the window has
    // passed since the first of them.
    CLoginGate(int maxFailures, int64_t windowMs) : m_MaxFailures(maxFailures), m_WindowMs(windowMs) {}

    bool TooManyFailures(const std::string& account, const std::string& address, int64_t nowMs);
    void RecordFailure(const std::string& account, const std::string& address, int64_t nowMs);
    void ClearFailures(const std::string& account, const std::string& address);

private:
    struct Failures {
        int count = 0;
        int64_t firstMs = 0;
    };
    using Key = std::pair<std::string, std::string>;
    // Counts whose window has passed are dropped now and then, so names
    // and addresses tried once do not pile up.
    void ForgetPassed(int64_t nowMs);

    int m_MaxFailures;
    int64_t m_WindowMs;
    std::map<Key, Failures> m_Failures;
    size_t m_RecordsSinceSweep = 0;
};
