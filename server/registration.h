#pragma once
// Registration on the lobby port, before any login: the captcha request
// (CReqGVC -> CRespGVC) and the registration request (CReqRegister ->
// CRespRegister).
//
// A captcha is handed out with a random id and kept for the asking
// address's origin (captcha.h), so another address of that origin may
// answer it. A registration is judged in this order, the first failing
// check giving the verdict: the rate of registrations made per address and
// per machine id (12), a banned address or machine id (98, with a UTF-16LE
// text), the captcha (13; it is spent whatever the outcome), the account
// name's rule (2), the name taken (1), the password's rule (3), the e-mail
// (4), the security answer (6), the real name (7), the ID card (8), the
// phone (9), the phone taken (14), an unknown referrer (10). Then the
// password and the security answer are hashed on a password worker, ahead
// of logins from origins with no success (hash_workers.h; a full share of
// the address answers 12), the session never giving way to a newcomer
// meanwhile, and back on the loop the account is made with its
// registration record: 0, or 1 when the name was taken meanwhile, 14 when
// the phone was, 11 when the database fails.
//
// The bounds (RegistrationLimits), and what each protects. Every bound per
// address below counts the address's origin (an IPv4 address or an IPv6
// /64, socket_addresses.h): the desk is given the peer's whole address,
// which the ban check (the address or a prefix it lies in, account_store.h)
// and the account's registration record take as it is.
// - Pictures, per address: a bucket that refills (refilling_buckets.h),
//   picturesAtOnce at once and then one every pictureRefillMs (40, then one
//   a second); a request beyond is answered without a picture (length 0, id
//   0) and takes nothing. It bounds the pictures an address has drawn and
//   the captchas it holds, and so its guesses at captchas (a guess spends
//   its picture) and its probes of names and phones (those need a right
//   captcha). Once a peer stops asking, a user at its address has a picture
//   within one refill, however many the peer asked for and on however many
//   connections; to keep them waiting, the peer has to keep asking.
// - Captchas held: captchasHeld in all (20,000), and per address what its
//   bucket gives within a captcha's lifetime (picturesAtOnce +
//   captchaLifetimeMs / pictureRefillMs: 340), which only an address whose
//   bucket was forgotten at the records' bound can reach. A full store drops
//   from the address that holds the most, so pictures asked at other
//   addresses never push out a captcha a user may still be answering, short
//   of a flood from as many addresses as the store holds captchas.
// - Registrations made, per address and per machine id within a window (10
//   and 5 an hour; reserved_rate.h): the accounts an origin adds to the
//   store, which the administrator sees. A registration that passed every
//   check holds a place while it is hashed (so registrations under way
//   cannot pass the rate together) and keeps it only when its account is
//   made; a full hash queue, a connection closed before its hashes, a name
//   or phone taken meanwhile and a database failure give it back. A refusal
//   by this rate counts nothing and spends no captcha.
// - Records kept per set (records, 65,536): picture buckets per address, and
//   registrations made per address and per machine id. A bucket lives until
//   it is full again and a record of registrations until its window has
//   passed, each forgotten from the oldest as requests come, never by a walk
//   over all. At the bound, a new address's bucket takes the place of the
//   one used longest ago (which then reads full: the bound never holds an
//   address back), while a new address or machine id with no place among the
//   registrations made is refused with 12 until a record's window has passed
//   (the bound never lets more accounts in). An address has one record of
//   each kind but the machine ids', which only registrations that passed
//   its own rate make. Registrations being hashed: one per session.
// Failures count nowhere. A wrong, used or expired captcha is always
// answered 13, whatever others at the address sent (only the rate of
// registrations made, looked at first, answers before it); a request
// without a right captcha costs a picture or nothing, and a ban is
// answered from the store's ban list, so neither takes a record. Whatever
// machine ids, names or addresses a peer varies, banned or not, each set
// stays within its bound per address and overall, and a request costs the
// logarithm of a set's size at most.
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
#include "server/refilling_buckets.h"
#include "server/reserved_rate.h"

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
    // Pictures per address: a user asks for one per attempt and a few more
    // when one is hard to read; an address many share (a school's, a
    // café's) gets a picture every second, and a class's worth at once.
    size_t picturesAtOnce = 40;
    int64_t pictureRefillMs = 1000;
    // Captchas held, in all (about 200 bytes each), and their lifetime: the
    // minutes a person takes to fill in the form.
    size_t captchasHeld = CAPTCHA_CAPACITY;
    int64_t captchaLifetimeMs = CAPTCHA_LIFETIME_MS;
    // Registrations made.
    size_t registrationsPerAddress = 10;
    size_t registrationsPerMachine = 5;
    int64_t registrationWindowMs = 60 * 60 * 1000;
    // Records kept per set (a few hundred bytes each, so at most some
    // 20 MB a set).
    size_t records = 65536;
};

class CRegistrationDesk {
public:
    explicit CRegistrationDesk(CAccountStore& accounts, RegistrationLimits limits = {});

    // The reply to a captcha request from address.
    qnp::CRespGVC AnswerCaptchaRequest(const std::string& address, int64_t nowMs);
    // Every check before the hashes, in the order above; REGISTER_OK when
    // the account may be made, with a place held for it in the rate of
    // registrations made until Create or GiveBackPlace. For REGISTER_TEXT,
    // text gets the reply's text.
    uint8_t Check(const qnp::CReqRegister& request, const std::string& address, int64_t nowMs, std::string& text);
    // Makes the checked account (answer is absent without a security
    // answer); its place is kept when the account was made, given back
    // otherwise.
    uint8_t Create(const qnp::CReqRegister& request, const PasswordHash& password,
                   const std::optional<PasswordHash>& answer, const std::string& address, int64_t nowMs);
    // Gives back the place of a checked registration that never reaches
    // Create (its hashes were refused or dropped).
    void GiveBackPlace(const std::string& address, const std::string& machineId);

    CCaptchaStore& Captchas() { return m_Captchas; }
    // The records of all sets: picture buckets, captchas, registrations made
    // per address and per machine id, registrations being hashed.
    size_t Records() const;
    // A session has one registration being hashed at a time; a request
    // that comes meanwhile is dropped unheard.
    bool IsHashing(uint64_t sessionId) const { return m_Hashing.count(sessionId) != 0; }
    void BeginHashing(uint64_t sessionId) { m_Hashing.insert(sessionId); }
    void EndHashing(uint64_t sessionId) { m_Hashing.erase(sessionId); }

private:
    // Registrations made per address and per machine id (a request without
    // a machine id counts by its address alone).
    struct MadeRate {
        CReservedRate address;
        CReservedRate machine;
        bool HasPlace(const std::string& from, const std::string& machineId, int64_t nowMs);
        void Hold(const std::string& from, const std::string& machineId, int64_t nowMs);
        void Keep(const std::string& from, const std::string& machineId, int64_t nowMs);
        void GiveBack(const std::string& from, const std::string& machineId);
    };
    // The checks after the rate, from the ban to the referrer.
    uint8_t Judge(const qnp::CReqRegister& request, const std::string& address, int64_t nowMs, std::string& text);
    uint8_t MakeAccount(const qnp::CReqRegister& request, const PasswordHash& password,
                        const std::optional<PasswordHash>& answer, const std::string& address);

    CAccountStore& m_Accounts;
    CCaptchaStore m_Captchas;
    CRefillingBuckets m_Pictures;
    MadeRate m_Made;
    std::unordered_set<uint64_t> m_Hashing;
};

// The UTF-16LE bytes of UTF-8 text, with a terminating zero unit.
std::string Utf16LeWithTerminator(const std::string& utf8);

void RegisterRegistrationHandlers(CMessageRouter& router, ServerServices& services, CRegistrationDesk& desk);
