/*
 * Answers captcha requests and account registrations. A captcha picture is issued only while the
 * origin's refilling bucket has a token. A register request is first judged on the event loop for
 * bans, captcha, fields and per-origin and per-machine rates; a passing one holds a place in both
 * rates. Its password and answer are then hashed on the worker pool, and the result is posted back
 * to the loop, which creates the account and either keeps the held place or gives it back.
 * Requests with an overlong text are answered by the verdict of the first field beyond its limit.
 */
#include "server/registration.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "qnp/log.h"
#include "server/account_rules.h"
#include "server/account_store.h"
#include "server/broken_limits.h"
#include "server/event_loop.h"
#include "server/hash_workers.h"
#include "server/log_summary.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/socket_addresses.h"
#include "util/format.h"
#include "util/textconv.h"

const char* const REGISTER_TEXT_BANNED = "您的网络地址或机器已被禁止注册新帐号。";
const char* const REGISTER_TEXT_FIELD_TOO_LONG = "注册信息超出长度限制，注册失败。";

namespace {

using TextVerdict = TextLimitAnswer<qnp::CReqRegister, uint8_t>;

// The verdict of each text when it is the one beyond its limit
// (registration.h), in the order of the request.
const TextVerdict TEXT_VERDICTS[] = {
    {&qnp::CReqRegister::userName, qnp::CReqRegister::MAX_USER_NAME, REGISTER_BAD_NAME},
    {&qnp::CReqRegister::password, qnp::CReqRegister::MAX_PASSWORD, REGISTER_BAD_PASSWORD},
    {&qnp::CReqRegister::email, qnp::CReqRegister::MAX_EMAIL, REGISTER_BAD_EMAIL},
    {&qnp::CReqRegister::question, qnp::CReqRegister::MAX_QUESTION, REGISTER_BAD_ANSWER},
    {&qnp::CReqRegister::answer, qnp::CReqRegister::MAX_ANSWER, REGISTER_BAD_ANSWER},
    {&qnp::CReqRegister::realName, qnp::CReqRegister::MAX_REAL_NAME, REGISTER_BAD_REAL_NAME},
    {&qnp::CReqRegister::idCard, qnp::CReqRegister::MAX_ID_CARD, REGISTER_BAD_ID_CARD},
    {&qnp::CReqRegister::phone, qnp::CReqRegister::MAX_PHONE, REGISTER_BAD_PHONE},
    {&qnp::CReqRegister::referrer, qnp::CReqRegister::MAX_REFERRER, REGISTER_UNKNOWN_REFERRER},
    {&qnp::CReqRegister::machineId, qnp::CReqRegister::MAX_MACHINE_ID, REGISTER_TEXT},
    {&qnp::CReqRegister::extra, qnp::CReqRegister::MAX_EXTRA, REGISTER_TEXT},
    {&qnp::CReqRegister::captchaText, qnp::CReqRegister::MAX_CAPTCHA_TEXT, REGISTER_BAD_CAPTCHA},
};

void Reply(CServerSession& session, uint8_t result, const std::string& text = {})
{
    qnp::CRespRegister reply;
    reply.result = result;
    reply.text = text;
    session.Send(reply);
}

// Wipes the secrets of a request copy that waits for its hashes.
void Cleanse(std::string& secret)
{
    // OPENSSL_cleanse overwrites the bytes themselves; clear alone only sets the length to zero
    // and leaves the secret in the buffer.
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// The body is read to consume it. The reply depends only on the peer address and the current time.
void OnReqGVC(CServerSession& session, qnp::bistream& body, CRegistrationDesk& desk)
{
    qnp::CReqGVC request;
    request.read(body);
    const qnp::CRespGVC reply = desk.AnswerCaptchaRequest(session.PeerAddress(), CEventLoop::NowMs());
    session.Send(reply);
}

// A request whose secrets are wiped however it ends.
struct CSecrets {
    qnp::CReqRegister request;
    // The request is shared by the handler, the hash job and the loop continuation, so this wipe
    // runs when the last of them lets go, whether the job ran, was dropped or was refused.
    ~CSecrets()
    {
        Cleanse(request.password);
        Cleanse(request.answer);
    }
};

void OnReqRegister(CServerSession& session, qnp::bistream& body, ServerServices& services, CRegistrationDesk& desk)
{
    // Held by shared_ptr so the request outlives this handler and travels into the worker job and
    // then the loop continuation.
    auto secrets = std::make_shared<CSecrets>();
    secrets->request.read(body);
    const qnp::CReqRegister& request = secrets->request;
    // While this session's earlier registration is still hashing, a further request is dropped
    // without any reply.
    if (desk.IsHashing(session.Id()))
        return;
    std::string text;
    // Check fills text only for a ban. Every other refusal goes out with an empty text.
    const uint8_t verdict = desk.Check(request, session.PeerAddress(), CEventLoop::NowMs(), text);
    if (verdict != REGISTER_OK) {
        LogSummarised(6, FormatString("registration refused with %d", static_cast<int>(verdict)), session.PeerAddress(),
                      "registration of \"%s\" from %s refused with %d", LogText(request.userName),
                      session.PeerAddress(), static_cast<int>(verdict));
        return Reply(session, verdict, text);
    }
    // Marked before submission and cleared by EndHashing, which both the continuation and the drop
    // path call, so at most one registration per session is in flight.
    desk.BeginHashing(session.Id());
    // The id and address are copied because the job runs after this handler returns. By then the
    // session may be gone, so it is looked up again by id.
    const uint64_t sessionId = session.Id();
    const std::string address = session.PeerAddress();
    // Runs on a hash worker. It hashes the password and, when one was given, the answer, then
    // posts the rest back to the event loop, where the desk and the account store are used.
    auto job = [&services, &desk, secrets, sessionId, address, iterations = services.options.hashIterations] {
        const PasswordHash password = HashPassword(secrets->request.password, iterations);
        std::optional<PasswordHash> answer;
        // An empty answer gets no hash, and MakeAccount then stores no question either.
        if (!secrets->request.answer.empty())
            answer = HashPassword(secrets->request.answer, iterations);
        services.loop.Post([&services, &desk, secrets, sessionId, address, password, answer] {
            desk.EndHashing(sessionId);
            const uint8_t result = desk.Create(secrets->request, password, answer, address, CEventLoop::NowMs());
            const std::string name = LogText(secrets->request.userName);
            // Registrations made are few (a right captcha each, within the
            // rates per address and machine): written whatever the summary
            // holds.
            if (result == REGISTER_OK)
                Log(6, "account \"%s\" registered from %s", name, address);
            else
                LogSummarised(5, FormatString("registration failed with %d", static_cast<int>(result)), address,
                              "registration of \"%s\" from %s failed with %d", name, address, static_cast<int>(result));
            // The account is created even if the connection closed during hashing; only the reply
            // is skipped.
            if (CServerSession* session = services.findSession(sessionId))
                Reply(*session, result);
        });
    };
    // Hashes dropped with their closed connection make no account.
    auto dropped = [&desk, sessionId, address, machineId = request.machineId] {
        desk.EndHashing(sessionId);
        desk.GiveBackPlace(address, machineId);
    };
    // Passed its captcha: hashed ahead of logins from origins with no
    // success, within its origin's share (hash_workers.h). A full share
    // refuses the job before it is queued: the same give-back.
    if (!services.hashing.Submit(sessionId, session.Origin(), std::move(job), HashLane::Registration, dropped)) {
        // Submit refused the job, so the same give-back runs here.
        dropped();
        Reply(session, REGISTER_BUSY);
    }
}

// A request with a text beyond its limit, or too long for a frame.
void RefuseOverlongRegister(CServerSession& session, qnp::bistream& body, const CRegistrationDesk& desk)
{
    // Same rule as a normal request: nothing is answered while this session is hashing.
    if (desk.IsHashing(session.Id()))
        return;
    // Its destructor wipes the password and answer read into it.
    CSecrets secrets;
    // The first text beyond its limit, in TEXT_VERDICTS order, picks the verdict. When no field is
    // found, for a frame too long, REGISTER_TEXT is used. machineId and extra also map to
    // REGISTER_TEXT, so they too carry the too-long message.
    const uint8_t verdict = BrokenTextAnswer(secrets.request, body, TEXT_VERDICTS).value_or(REGISTER_TEXT);
    Reply(session, verdict, verdict == REGISTER_TEXT ? Utf16LeWithTerminator(REGISTER_TEXT_FIELD_TOO_LONG) : "");
}

}  // namespace

// Encodes each code point as little-endian UTF-16 and splits those above 0xFFFF into a surrogate
// pair. For U+1F600: 0x1F600 - 0x10000 = 0xF600, the high unit is 0xD800 + 0x3D = 0xD83D and the
// low unit is 0xDC00 + 0x200 = 0xDE00.
std::string Utf16LeWithTerminator(const std::string& utf8)
{
    std::string bytes;
    for (wchar_t character : Utf8ToWide(utf8)) {
        auto put = [&bytes](uint32_t unit) {
            // Low byte first: the unit 0x4E2D is written as 0x2D then 0x4E.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        };
        const auto code = static_cast<uint32_t>(character);
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    // Two zero bytes end the text as one UTF-16 terminator.
    bytes.append(2, '\0');
    return bytes;
}

// An empty machine id is not rated, so only the address rate applies. Hold, Keep and GiveBack skip
// it the same way.
bool CRegistrationDesk::MadeRate::HasPlace(const std::string& from, const std::string& machineId, int64_t nowMs)
{
    return address.HasPlace(from, nowMs) && (machineId.empty() || machine.HasPlace(machineId, nowMs));
}

void CRegistrationDesk::MadeRate::Hold(const std::string& from, const std::string& machineId, int64_t nowMs)
{
    address.Hold(from, nowMs);
    if (!machineId.empty())
        machine.Hold(machineId, nowMs);
}

void CRegistrationDesk::MadeRate::Keep(const std::string& from, const std::string& machineId, int64_t nowMs)
{
    address.Keep(from, nowMs);
    if (!machineId.empty())
        machine.Keep(machineId, nowMs);
}

void CRegistrationDesk::MadeRate::GiveBack(const std::string& from, const std::string& machineId)
{
    address.GiveBack(from);
    if (!machineId.empty())
        machine.GiveBack(machineId);
}

// The captcha store's third argument is the burst plus the refills that fit in one captcha
// lifetime. For example, 5 at once, a 60000 ms lifetime and a 10000 ms refill give 5 + 6 = 11. The
// refill is floored at 1 ms so the division cannot be by zero.
CRegistrationDesk::CRegistrationDesk(CAccountStore& accounts, RegistrationLimits limits)
    : m_Accounts(accounts),
      m_Captchas(limits.captchaLifetimeMs, limits.captchasHeld,
                 limits.picturesAtOnce +
                     static_cast<size_t>(limits.captchaLifetimeMs / std::max<int64_t>(limits.pictureRefillMs, 1))),
      m_Pictures(limits.picturesAtOnce, limits.pictureRefillMs, limits.records),
      m_Made{CReservedRate(limits.registrationsPerAddress, limits.registrationWindowMs, limits.records),
             CReservedRate(limits.registrationsPerMachine, limits.registrationWindowMs, limits.records)}
{
}

qnp::CRespGVC CRegistrationDesk::AnswerCaptchaRequest(const std::string& address, int64_t nowMs)
{
    qnp::CRespGVC reply;
    // Pictures and captchas are rated and bound by AddressOrigin of the address, not by the full
    // address.
    const std::string origin = AddressOrigin(address);
    // An empty bucket is answered with the default reply, which carries no picture.
    if (!m_Pictures.Take(origin, nowMs))
        return reply;
    const IssuedCaptcha captcha = m_Captchas.Issue(origin, nowMs);
    // A picture larger than the reply's fixed buffer could not be copied below, so it gets the
    // same default reply.
    if (captcha.picture.empty() || captcha.picture.size() > qnp::CRespGVC::MAX_PICTURE)
        return reply;
    reply.captchaId = captcha.id;
    reply.length = static_cast<uint16_t>(captcha.picture.size());
    std::copy(captcha.picture.begin(), captcha.picture.end(), reply.picture.begin());
    return reply;
}

uint8_t CRegistrationDesk::Check(const qnp::CReqRegister& request, const std::string& address, int64_t nowMs,
                                 std::string& text)
{
    const std::string origin = AddressOrigin(address);
    // Rated before Judge, so an origin or machine at its limit is refused before its captcha is
    // spent.
    if (!m_Made.HasPlace(origin, request.machineId, nowMs))
        return REGISTER_BUSY;
    // A passing request holds its place at once, so registrations still hashing count against
    // their origin and machine. Create later keeps the place or gives it back.
    const uint8_t verdict = Judge(request, address, nowMs, text);
    if (verdict == REGISTER_OK)
        m_Made.Hold(origin, request.machineId, nowMs);
    return verdict;
}

void CRegistrationDesk::GiveBackPlace(const std::string& address, const std::string& machineId)
{
    m_Made.GiveBack(AddressOrigin(address), machineId);
}

size_t CRegistrationDesk::Records() const
{
    return m_Pictures.Size() + m_Captchas.Size() + m_Made.address.Size() + m_Made.machine.Size() + m_Hashing.size();
}

uint8_t CRegistrationDesk::Judge(const qnp::CReqRegister& request, const std::string& address, int64_t nowMs,
                                 std::string& text)
{
    // A ban is answered as REGISTER_TEXT with the message in UTF-16 rather than as a bare code.
    if (m_Accounts.IsAddressBanned(address) ||
        (!request.machineId.empty() && m_Accounts.IsBanned(BanKind::Machine, request.machineId))) {
        text = Utf16LeWithTerminator(REGISTER_TEXT_BANNED);
        return REGISTER_TEXT;
    }
    // The captcha comes before every field check, so a request reaches those checks only with a
    // right captcha for its origin.
    if (!m_Captchas.Spend(request.captchaId, AddressOrigin(address), request.captchaText, nowMs))
        return REGISTER_BAD_CAPTCHA;
    if (!IsValidRegisterName(request.userName))
        return REGISTER_BAD_NAME;
    // Checked here and again by AddRegisteredAccount. Its Exists answer covers a name taken by
    // another registration during hashing.
    if (m_Accounts.FindAccount(request.userName))
        return REGISTER_NAME_TAKEN;
    if (!IsValidRegisterPassword(request.password))
        return REGISTER_BAD_PASSWORD;
    if (!IsValidEmail(request.email))
        return REGISTER_BAD_EMAIL;
    if (!IsValidSecurityAnswer(request.question, request.answer))
        return REGISTER_BAD_ANSWER;
    if (!IsValidRealName(request.realName))
        return REGISTER_BAD_REAL_NAME;
    if (!IsValidIdCard(request.idCard))
        return REGISTER_BAD_ID_CARD;
    if (!IsValidPhone(request.phone))
        return REGISTER_BAD_PHONE;
    if (m_Accounts.IsPhoneRegistered(request.phone))
        return REGISTER_PHONE_TAKEN;
    // An empty referrer is allowed; a given one must name an existing account.
    if (!request.referrer.empty() && !m_Accounts.FindAccount(request.referrer))
        return REGISTER_UNKNOWN_REFERRER;
    return REGISTER_OK;
}

uint8_t CRegistrationDesk::Create(const qnp::CReqRegister& request, const PasswordHash& password,
                                  const std::optional<PasswordHash>& answer, const std::string& address, int64_t nowMs)
{
    const uint8_t result = MakeAccount(request, password, answer, address);
    const std::string origin = AddressOrigin(address);
    // Success keeps the place Check held; any failure gives it back, as the drop path does.
    if (result == REGISTER_OK)
        m_Made.Keep(origin, request.machineId, nowMs);
    else
        m_Made.GiveBack(origin, request.machineId);
    return result;
}

uint8_t CRegistrationDesk::MakeAccount(const qnp::CReqRegister& request, const PasswordHash& password,
                                       const std::optional<PasswordHash>& answer, const std::string& address)
{
    // Checked again: another registration may have taken the phone while
    // this one was being hashed.
    if (m_Accounts.IsPhoneRegistered(request.phone))
        return REGISTER_PHONE_TAKEN;
    RegistrationRecord record;
    record.email = request.email;
    // A question is stored only together with its hashed answer.
    record.question = answer ? request.question : std::string();
    record.answer = answer;
    record.realName = request.realName;
    record.idCard = request.idCard;
    record.phone = request.phone;
    record.referrer = request.referrer;
    record.machineId = request.machineId;
    record.address = address;
    // Wall-clock seconds, unlike the millisecond nowMs used for the rates.
    record.registeredAt = std::time(nullptr);
    // Any sex value other than 1 is stored as 0.
    switch (m_Accounts.AddRegisteredAccount(request.userName, password, request.sex == 1 ? 1 : 0, record)) {
    case AccountChange::Done:
        return REGISTER_OK;
    case AccountChange::Exists:
        return REGISTER_NAME_TAKEN;
    // Every other AccountChange result is reported as a database error.
    default:
        return REGISTER_DATABASE_ERROR;
    }
}

void RegisterRegistrationHandlers(CMessageRouter& router, ServerServices& services, CRegistrationDesk& desk)
{
    router.On(qnp::PID_REQ_GVC, [&desk](CServerSession& session, qnp::bistream& body) { OnReqGVC(session, body, desk); });
    // The second handler takes the register requests whose texts break their limits.
    router.On(
        qnp::PID_REQREGISTER,
        [&services, &desk](CServerSession& session, qnp::bistream& body) {
            OnReqRegister(session, body, services, desk);
        },
        [&desk](CServerSession& session, qnp::bistream& body) { RefuseOverlongRegister(session, body, desk); });
}
