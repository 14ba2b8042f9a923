#include "server/lobby_login.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <ctime>
#include <optional>
#include <utility>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_login.h"
#include "server/account_store.h"
#include "server/event_loop.h"
#include "server/game_data_push.h"
#include "server/hash_workers.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/login_gate.h"
#include "server/login_origins.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/speed_test.h"
#include "server/table_hall.h"
#include "util/format.h"
#include "util/version.h"

const char* const LOGIN_TEXT_FIELD_TOO_LONG = "登录信息超出长度限制，云版服务器登录失败。";

namespace {

// Guests get user ids from here on, far above every account's.
constexpr uint32_t FIRST_GUEST_UID = 3000000000u;

const char* const KICK_TEXT = "您的账号已在其他地方登录。";

uint32_t ServerVersion()
{
    VersionBytes version;
    return GetModuleVersion(version) ? VersionToUInt32(version) : 0;
}

void Refuse(CServerSession& session, LoginResult result, const std::string& text = {})
{
    auto reply = std::make_unique<qnp::CRespLobbyLogin>();
    reply->result = result;
    if (result == LOGIN_TEXT)
        reply->text = text;
    session.Send(*reply);
    // A flood of refusals from one address writes a line and a count.
    LogSummarised(6, FormatString("login refused with %d", static_cast<int>(result)), session.PeerAddress(),
                  "login from %s refused with %d", session.PeerAddress(), static_cast<int>(result));
}

void Accept(CServerSession& session, SessionPlayer player, ServerServices& services)
{
    if (CServerSession* earlier = services.presence.FindByUid(player.uid)) {
        Json::Value kick;
        kick["proto"] = "kick_socket";
        kick["msg"] = KICK_TEXT;
        earlier->SendJson(qnp::WriteJson(kick));
        // Replaced at once: the others are not told it left and came.
        services.presence.StepAside(*earlier);
        earlier->CloseAfterFlush();
    }
    if (player.guest) {
        // Nothing is ever stored for a guest: every game data item is 0,
        // and it has no rank.
        player.gameDataText = CAccountStore::ZeroGameDataText();
    } else {
        player.gameDataText = ToldGameDataText(services, player.uid);
        player.rank = services.accounts.Rank(player.uid);
    }
    session.SetLoggedIn(player);

    auto reply = std::make_unique<qnp::CRespLobbyLogin>();
    reply->result = LOGIN_OK;
    // Flag 1: the login joins the hand its seat was kept in (table_hall.h).
    const bool rejoins = !player.guest && services.tables && services.tables->KeepsRunningSeatFor(player.uid);
    reply->flag = rejoins ? 1 : 0;
    RAND_bytes(reply->token.data(), static_cast<int>(reply->token.size()));
    reply->uid = player.uid;
    reply->user = player.record;
    session.Send(*reply);
    for (const auto& greet : services.afterLogin) {
        if (session.IsClosed())
            return;
        greet(session);
    }
    if (session.IsClosed())
        return;
    services.presence.Join(session);
    // A session closed meanwhile leaves a kept seat kept for the next login.
    if (!player.guest && services.tables && !session.IsClosed())
        services.tables->Rejoin(session);
    // An account's login took its password: written whatever the summary
    // holds. Anyone may come as a guest: that line is summarised.
    if (player.guest)
        LogSummarised(6, "a guest logged in", session.PeerAddress(), "\"%s\" logged in from %s as %u",
                      LogText(player.record.username), session.PeerAddress(), player.uid);
    else
        Log(6, "\"%s\" logged in from %s as %u", LogText(player.record.username), session.PeerAddress(), player.uid);
    StartSpeedTest(session, services.options);
}

// A login the client would wait for in vain: its body breaks a field limit.
void RefuseOverlongLogin(CServerSession& session, qnp::bistream&)
{
    if (session.IsLoggedIn() || session.m_LoginStarted)
        return;
    session.m_LoginStarted = true;
    Refuse(session, LOGIN_TEXT, LOGIN_TEXT_FIELD_TOO_LONG);
    session.CloseAfterFlush();
}

void AcceptGuest(CServerSession& session, ServerServices& services)
{
    uint32_t& number = services.lastGuestNumber;
    number = number % (0xFFFFFFFFu - FIRST_GUEST_UID) + 1;
    SessionPlayer player;
    player.uid = FIRST_GUEST_UID + number;
    player.guest = true;
    player.record.username = FormatString("游客%u", number);
    Accept(session, player, services);
}

// The client sends its machine id as guid.dat's text without braces and
// hyphens (at most 50 bytes, which the message's reading holds to), or
// nothing. One with a control byte (a zero byte among them) comes from no
// client: it is taken as none, so the login is an origin of its own that no
// account knows and its failures count against no machine.
std::string UsableMachineId(const std::string& sent)
{
    for (const char byte : sent)
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F)
            return std::string();
    return sent;
}

// What a login's password check carries back to the loop.
struct CheckedLogin {
    uint64_t sessionId = 0;
    std::string account;
    std::string machineId;
    // The peer's address, for the log, and its origin (socket_addresses.h),
    // which the gate's records and the account's known origins key on.
    std::string address;
    std::string origin;
    std::optional<AccountRecord> record;
    // Where the account was logged in to from before (login_origins.h).
    CLoginOrigins::Seen seen;
    // What letting the check through counted (login_gate.h): against the
    // known machine, against the account and address, and the record that
    // counted it as a guess.
    bool machineCounted = false;
    bool addressCounted = false;
    GuessRecord guessCounted = GuessRecord::None;
};

// Gives back what letting a check through counted, for one that never ran.
void TakeBackCheck(const CheckedLogin& login, ServerServices& services)
{
    services.gate.ForgiveGuess(login.account, login.origin, login.guessCounted);
    if (login.addressCounted)
        services.gate.EndCheck(login.account, login.origin, login.machineId);
    if (login.machineCounted)
        services.gate.ForgiveKnownMachine(login.account, login.machineId);
}

// Whether a login finds a place among the logged-in players and the seats
// kept for players whose connection dropped. uid: the account's, none for a
// guest or an unknown account. An account online needs no place: its login
// replaces its session; nor one with a seat kept: its login takes the
// seat's place back (the seat is no longer kept once it is online).
bool HasPlace(std::optional<uint32_t> uid, const ServerServices& services)
{
    const CTableHall* tables = services.tables.get();
    if (uid && (services.presence.FindByUid(*uid) || (tables && tables->KeepsSeatFor(*uid))))
        return true;
    const size_t kept = tables ? tables->KeptSeats() : 0;
    return services.presence.Count() + kept < services.options.maxSessions;
}

// Back on the loop after the password check. renewed is the password hashed
// with the configured iterations when the stored hash has others.
void FinishAccountLogin(const CheckedLogin& login, bool passwordMatches, const std::optional<PasswordHash>& renewed,
                        ServerServices& services)
{
    const std::optional<AccountRecord>& record = login.record;
    CServerSession* session = services.findSession(login.sessionId);
    if (session)
        session->m_LoginChecking = false;
    if (passwordMatches && record && renewed &&
        services.accounts.ReplacePasswordHash(login.account, record->password, *renewed))
        Log(6, "password hash of \"%s\" renewed with %u iterations", LogText(login.account), renewed->iterations);
    const int64_t now = CEventLoop::NowMs();
    if (login.addressCounted)
        services.gate.EndCheck(login.account, login.origin, login.machineId);
    if (!passwordMatches || !record) {
        services.gate.RecordFailure(login.account, login.origin, now, login.machineId);
        if (login.machineCounted && services.gate.KnownMachineFailed(login.account, login.machineId, now)) {
            services.loginOrigins->ForgetMachine(record->uid, login.machineId);
            // The machine id stands for a device: it is not written to the log.
            LogSummarised(6, "an account forgets a machine", login.address,
                          "\"%s\" forgets a machine after its wrong passwords, the last from %s",
                          LogText(login.account), login.address);
        }
        if (session)
            Refuse(*session, LOGIN_TEXT, LOGIN_TEXT_BAD_CREDENTIALS);
        return;
    }
    services.gate.ForgiveGuess(login.account, login.origin, login.guessCounted);
    if (login.machineCounted)
        services.gate.ForgiveKnownMachine(login.account, login.machineId);
    services.gate.ClearKnownMachine(login.account, login.machineId);
    if (!session)
        return;
    if (record->disabled)
        return Refuse(*session, LOGIN_USER_DISABLED);
    if (record->locked)
        return Refuse(*session, LOGIN_USER_LOCKED);
    if (!record->machine.empty() && record->machine != login.machineId)
        return Refuse(*session, LOGIN_MACHINE_NOT_ALLOWED);
    // The place is judged again: the server may have filled during the
    // check, or the account's session gone (its login needs a place then).
    if (!HasPlace(record->uid, services))
        return Refuse(*session, LOGIN_BUSY);
    // A login with a known machine leaves its address's count to the
    // machines that made it.
    if (!login.machineCounted)
        services.gate.ClearFailures(login.account, login.origin);
    services.loginOrigins->Remember(record->uid, login.origin, login.machineId, login.seen, std::time(nullptr));
    SessionPlayer player;
    player.uid = record->uid;
    player.record = record->record;
    player.machineId = login.machineId;
    Accept(*session, player, services);
}

// Counts the check of login as let through (LOGIN_OK), or gives the
// refusal that comes before the check, with nothing counted; text: the
// refusal's text for LOGIN_TEXT.
LoginResult AdmitCheck(CheckedLogin& login, int64_t now, ServerServices& services, std::string& text)
{
    CLoginGate& gate = services.gate;
    // A known machine id stands for the owner while it has few checks
    // waiting or failed (login_gate.h).
    login.machineCounted = login.seen.machine != 0 && gate.AdmitKnownMachine(login.account, login.machineId, now);
    if (!login.machineCounted)
        login.seen.machine = 0;
    // Failures and checks at an address refuse the account from there;
    // those of other machines at a shared address do not lock out a
    // machine it knows.
    const std::string knownMachine = login.machineCounted ? login.machineId : std::string();
    if (gate.TooManyFailures(login.account, login.origin, now, knownMachine)) {
        TakeBackCheck(login, services);
        return LOGIN_TOO_MANY_ATTEMPTS;
    }
    gate.CountCheck(login.account, login.origin, login.machineId);
    login.addressCounted = true;
    // Guesses from origins the account never saw wait their turn, an
    // account's in a record of its own whatever is guessed at other names;
    // its own places and machines pass at once.
    if (!login.seen.Known()) {
        const GuessTurn turn = gate.AdmitGuess(login.account, login.origin, now, login.record.has_value());
        if (turn.waitMs > 0) {
            TakeBackCheck(login, services);
            text = FormatString(LOGIN_TEXT_WAIT, static_cast<int>((turn.waitMs + 999) / 1000));
            return LOGIN_TEXT;
        }
        login.guessCounted = turn.countedIn;
    }
    return LOGIN_OK;
}

// The refusal that needs no password check, or LOGIN_OK. record: the
// account the login names, if any.
LoginResult Precheck(const CServerSession& session, const qnp::CReqLobbyLogin& request,
                     const std::optional<AccountRecord>& record, ServerServices& services)
{
    if (services.options.maintenance)
        return LOGIN_UPDATING;
    if (!HasPlace(record ? std::optional<uint32_t>(record->uid) : std::nullopt, services))
        return LOGIN_BUSY;
    if (services.accounts.IsAddressBanned(session.PeerAddress()))
        return LOGIN_ADDRESS_BANNED;
    if (!request.machineId.empty() && services.accounts.IsBanned(BanKind::Machine, request.machineId))
        return LOGIN_MACHINE_BANNED;
    // Guests leave the accounts their share of the places, and one origin
    // holds only so many of them.
    if (request.kind == 3 && (services.presence.GuestCount() >= GuestPlaces(services.options) ||
                              services.presence.GuestsFrom(session.Origin()) >=
                                  services.options.maxGuestsPerAddress))
        return LOGIN_BUSY;
    return LOGIN_OK;
}

void OnReqLobbyLogin(CServerSession& session, qnp::bistream& body, ServerServices& services)
{
    qnp::CReqLobbyLogin request;
    request.read(body);
    if (session.IsLoggedIn() || session.m_LoginStarted)
        return;
    session.m_LoginStarted = true;
    if (!session.m_VersionAnswered || session.m_VersionRefused)
        return Refuse(session, LOGIN_TEXT, LOGIN_TEXT_VERSION);
    std::optional<AccountRecord> record;
    if (request.kind == 2 && !request.account.empty())
        record = services.accounts.FindAccount(request.account);
    if (LoginResult refusal = Precheck(session, request, record, services); refusal != LOGIN_OK)
        return Refuse(session, refusal);
    if (request.kind == 3)
        return AcceptGuest(session, services);
    if (request.kind != 2)
        return Refuse(session, LOGIN_TEXT, LOGIN_TEXT_KIND);
    if (request.account.empty())
        return Refuse(session, LOGIN_NO_SUCH_USER);
    if (request.password.empty())
        return Refuse(session, LOGIN_WRONG_PASSWORD);
    const int64_t now = CEventLoop::NowMs();
    CheckedLogin login{session.Id(), request.account, UsableMachineId(request.machineId), session.PeerAddress(),
                       session.Origin(), std::move(record), {}};
    if (login.record)
        login.seen = services.loginOrigins->Find(login.record->uid, login.origin, login.machineId);
    std::string refusalText;
    if (const LoginResult refusal = AdmitCheck(login, now, services, refusalText); refusal != LOGIN_OK)
        return Refuse(session, refusal, refusalText);
    const HashLane lane = login.seen.Known()                                                 ? HashLane::Known
                          : services.gate.HasRecentFailures(login.origin, login.machineId, now) ? HashLane::Suspect
                                                                                                : HashLane::Clean;
    // An unknown account is checked against the decoy, hashed with the
    // configured iterations like every stored password once renewed.
    PasswordHash hash = login.record ? login.record->password : services.decoyHash;
    const bool renew = login.record && hash.iterations != services.options.hashIterations;
    // The worker's copy of the password is wiped when the last holder lets
    // go: after the check, or when the job is refused or dropped.
    std::shared_ptr<std::string> password(new std::string(request.password), [](std::string* text) {
        OPENSSL_cleanse(text->data(), text->size());
        delete text;
    });
    OPENSSL_cleanse(request.password.data(), request.password.size());
    auto job = [&services, login, password, hash = std::move(hash), renew,
                iterations = services.options.hashIterations] {
        bool matches = VerifyPassword(*password, hash);
        std::optional<PasswordHash> renewed;
        if (matches && renew)
            renewed = HashPassword(*password, iterations);
        services.loop.Post([&services, login, matches, renewed] { FinishAccountLogin(login, matches, renewed, services); });
    };
    // Only a suspect origin's burst, or an address's beyond its share, is
    // refused; every other check waits for its turn in its lane. Known
    // origins take turns by account, the others by origin. A check dropped
    // with its closed connection counts nothing, like a refused one.
    const std::string& share = lane == HashLane::Known ? login.account : login.origin;
    auto dropped = [&services, login] { TakeBackCheck(login, services); };
    if (!services.hashing.Submit(session.Id(), share, std::move(job), lane, dropped)) {
        TakeBackCheck(login, services);
        return Refuse(session, LOGIN_TOO_MANY_ATTEMPTS);
    }
    session.m_LoginChecking = true;
}

void OnReqLobbyVersion(CServerSession& session, qnp::bistream& body, ServerServices& services)
{
    qnp::CReqLobbyVersion request;
    request.read(body);
    // With the crypt-version exchange the client reports ready twice and
    // sends the request twice; the second is sent after the exchange, so the
    // answer (which may switch the CRC on) goes to that one.
    const int expected = services.options.cryptExchange >= 0 ? 2 : 1;
    if (session.m_VersionAnswered || ++session.m_VersionRequests < expected)
        return;
    session.m_VersionAnswered = true;
    session.m_ClientVersion = request.version;
    session.m_VersionRefused = request.version < services.options.minVersion;
    if (services.options.cryptChange && !session.m_VersionRefused) {
        auto change = std::make_unique<qnp::CCryptChange>();
        change->crc = 1;
        session.Send(*change);
        // The client applies the change to its next package in each direction.
        session.Settings().crc = true;
        return;
    }
    qnp::CRespLobbyVersion reply;
    reply.result = session.m_VersionRefused ? 1 : 0;
    reply.version = ServerVersion();
    reply.minVersion = services.options.minVersion;
    session.Send(reply);
}

}  // namespace

void RegisterLoginHandlers(CMessageRouter& router, ServerServices& services)
{
    router.On(qnp::PID_REQLOBBYVERSION,
              [&services](CServerSession& session, qnp::bistream& body) { OnReqLobbyVersion(session, body, services); });
    router.On(
        qnp::PID_REQLOBBYLOGIN,
        [&services](CServerSession& session, qnp::bistream& body) { OnReqLobbyLogin(session, body, services); },
        RefuseOverlongLogin);
}

void OnLobbySessionReady(CServerSession& session, ServerServices& services)
{
    if (services.options.cryptExchange < 0)
        return;
    qnp::CRespCryptVer version;
    version.version = static_cast<uint16_t>(services.options.cryptExchange);
    session.Send(version);
    if (version.version == 0)
        return;
    qnp::CCryptV1 keys;
    RAND_bytes(reinterpret_cast<unsigned char*>(keys.m_Key.data()), static_cast<int>(sizeof keys.m_Key));
    session.Send(keys);
}
