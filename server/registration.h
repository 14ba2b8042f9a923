#pragma once
// Registration on the lobby port, before any login: the captcha request
// (CReqGVC -> CRespGVC) and the registration request (CReqRegister ->
// CRespRegister).
//
// A captcha is handed out with a random id and kept for the asking address
// (captcha.h). One connection gets at most captchasPerConnection pictures
// (the registration program asks for each on a connection of its own), and
// an address captchasPerAddress within a window; a request beyond either is
// answered without a picture (length 0, id 0), and one refused for its
// connection counts nothing against the address. So a peer that asks for
// pictures it never uses spends its address's share only a few at a time
// per connection, and the share is large enough for the users of an address
// many share (a school's, a café's).
//
// A registration is judged in this order, the first failing check giving
// the verdict: the rate of registrations made per address and per machine
// id (12), a banned address or machine id (98, with a UTF-16LE text), the
// captcha (13; it is spent whatever the outcome), the account name's rule
// (2), the name taken (1), the password's rule (3), the e-mail (4), the
// security answer (6), the real name (7), the ID card (8), the phone (9),
// the phone taken (14), an unknown referrer (10). Then the password and the
// security answer are hashed on a password worker (a full queue answers
// 12), and back on the loop the account is made with its registration
// record: 0, or 1 when the name was taken meanwhile, 11 when the database
// fails.
//
// Only a request that passed every check counts toward the rate of
// registrations made (registrationsPerAddress, registrationsPerMachine);
// one refused by that rate counts nothing and spends no captcha. Every
// other refusal (a ban, no captcha, a wrong, used or expired one, a field)
// counts as a failure per address and per machine id, in a bound of its own
// (failuresPerAddress, failuresPerMachine), as failed logins do. At either
// failure bound a request whose captcha is not right is refused with 12
// and counts nothing more; a right captcha goes on to the field checks as
// ever. So requests that never pass the captcha leave the rate of an
// address others share as it was, and however many fail there, a user with
// a right captcha is still heard.
//
// A request with a text beyond its limit is answered at once, before the
// rates, the captcha and the other checks (it counts toward none of them
// and costs no password work), with the verdict of the rule that text
// breaks by its length: the name 2, the password 3, the e-mail 4, the
// security question or answer 6, the real name 7, the ID card 8, the phone
// 9, the referrer 10 (no account has a name that long), the captcha text 13
// (no answer is that long). The machine id and the spare text, which no one
// types, and a request too long for a frame with every text within its
// limit get 98 with REGISTER_TEXT_FIELD_TOO_LONG.
//
// Only the account name of a registration is logged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "qnp/messages_register.h"
#include "server/captcha.h"
#include "server/password_hash.h"
#include "server/rate_limit.h"

class CAccountStore;
class CMessageRouter;
struct ServerServices;

enum RegisterResult : uint8_t {
    REGISTER_OK = 0,
    REGISTER_NAME_TAKEN = 1,
    REGISTER_BAD_NAME = 2,
    REGISTER_BAD_PASSWORD = 3,
    REGISTER_BAD_EMAIL = 4,
    REGISTER_BAD_ANSWER = 6,
    REGISTER_BAD_REAL_NAME = 7,
    REGISTER_BAD_ID_CARD = 8,
    REGISTER_BAD_PHONE = 9,
    REGISTER_UNKNOWN_REFERRER = 10,
    REGISTER_DATABASE_ERROR = 11,
    REGISTER_BUSY = 12,
    REGISTER_BAD_CAPTCHA = 13,
    REGISTER_PHONE_TAKEN = 14,
    REGISTER_TEXT = 98,
};

// The text of verdict 98 for a banned address or machine (UTF-8; it is sent
// as UTF-16LE).
extern const char* const REGISTER_TEXT_BANNED;
// The text of verdict 98 for a request with a text beyond its limit that
// has no verdict of its own (UTF-8; sent as UTF-16LE).
extern const char* const REGISTER_TEXT_FIELD_TOO_LONG;

struct RegistrationLimits {
    // Pictures: a user asks for one per attempt and for a few more when one
    // is hard to read, each on a connection of its own (a client that keeps
    // its connection still gets a few on it); an address serves some tens
    // of such users within the window.
    size_t captchasPerConnection = 5;
    size_t captchasPerAddress = 300;
    int64_t captchaWindowMs = 10 * 60 * 1000;
    // Registrations made.
    size_t registrationsPerAddress = 10;
    size_t registrationsPerMachine = 5;
    int64_t registrationWindowMs = 60 * 60 * 1000;
    // Requests refused: room for several users' mistyped captchas and taken
    // names within the window.
    size_t failuresPerAddress = 20;
    size_t failuresPerMachine = 20;
    int64_t failureWindowMs = 10 * 60 * 1000;
};

class CRegistrationDesk {
public:
    explicit CRegistrationDesk(CAccountStore& accounts, RegistrationLimits limits = {});

    // The reply to a captcha request from address on a connection that has
    // asked for picturesAsked pictures before (counted on here).
    qnp::CRespGVC AnswerCaptchaRequest(const std::string& address, size_t& picturesAsked, int64_t nowMs);
    // Every check before the hashes, in the order above; REGISTER_OK when
    // the account may be made, which counts it as made toward the rate. For
    // REGISTER_TEXT, text gets the reply's text.
    uint8_t Check(const qnp::CReqRegister& request, const std::string& address, int64_t nowMs, std::string& text);
    // Makes the checked account; answer is absent without a security answer.
    uint8_t Create(const qnp::CReqRegister& request, const PasswordHash& password,
                   const std::optional<PasswordHash>& answer, const std::string& address);

    CCaptchaStore& Captchas() { return m_Captchas; }
    // A session has one registration being hashed at a time; a request
    // that comes meanwhile is dropped unheard.
    bool IsHashing(uint64_t sessionId) const { return m_Hashing.count(sessionId) != 0; }
    void BeginHashing(uint64_t sessionId) { m_Hashing.insert(sessionId); }
    void EndHashing(uint64_t sessionId) { m_Hashing.erase(sessionId); }

private:
    // Events per address and per machine id, each within its own maximum
    // (a request without a machine id counts by its address alone).
    struct OriginRate {
        CRateLimit address;
        CRateLimit machine;
        bool WouldAllow(const std::string& from, const std::string& machineId, int64_t nowMs);
        void Count(const std::string& from, const std::string& machineId, int64_t nowMs);
    };
    // The checks after the rate, from the ban to the referrer.
    uint8_t Judge(const qnp::CReqRegister& request, const std::string& address, int64_t nowMs, std::string& text);

    CAccountStore& m_Accounts;
    CCaptchaStore m_Captchas;
    const size_t m_CaptchasPerConnection;
    CRateLimit m_CaptchaRate;
    OriginRate m_Made;
    OriginRate m_Failures;
    std::unordered_set<uint64_t> m_Hashing;
};

// The UTF-16LE bytes of UTF-8 text, with a terminating zero unit.
std::string Utf16LeWithTerminator(const std::string& utf8);

void RegisterRegistrationHandlers(CMessageRouter& router, ServerServices& services, CRegistrationDesk& desk);
