#include "server/password_change.h"

#include <openssl/crypto.h>

#include <memory>
#include <optional>
#include <string>

#include "qnp/log.h"
#include "qnp/messages_login.h"
#include "server/account_rules.h"
#include "server/account_store.h"
#include "server/broken_limits.h"
#include "server/event_loop.h"
#include "server/hash_workers.h"
#include "server/log_summary.h"
#include "server/login_gate.h"
#include "server/message_router.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "util/format.h"

namespace {

using SecretText = std::shared_ptr<std::string>;

// A copy of a password that is wiped when its last holder lets go.
SecretText KeepSecret(std::string& text)
{
    SecretText kept(new std::string(text), [](std::string* secret) {
        OPENSSL_cleanse(secret->data(), secret->size());
        delete secret;
    });
    OPENSSL_cleanse(text.data(), text.size());
    return kept;
}

void Answer(CServerSession& session, uint8_t result)
{
    qnp::CRespChangePwd reply;
    reply.uid = session.Player().uid;
    reply.result = result;
    session.Send(reply);
}

// Back on the loop after the worker: fresh is the new password's hash, or
// nothing when the old password did not match.
// A wrong old password counts against the session's origin and machine;
// address is the session's whole address, for the log.
void Finish(uint64_t sessionId, const std::string& account, const std::string& address, const std::string& origin,
            const std::string& machineId, const PasswordHash& old, const std::optional<PasswordHash>& fresh,
            ServerServices& services)
{
    CServerSession* session = services.findSession(sessionId);
    if (session)
        session->m_PasswordChanging = false;
    uint8_t result = CHANGE_PASSWORD_OK;
    if (!fresh) {
        services.gate.RecordFailure(account, origin, CEventLoop::NowMs(), machineId);
        result = CHANGE_PASSWORD_WRONG_OLD;
    } else if (!services.accounts.ReplacePasswordHash(account, old, *fresh)) {
        // A failed write, or another change of the password since the check.
        result = CHANGE_PASSWORD_DATABASE_ERROR;
    } else {
        services.gate.ClearFailures(account, origin);
    }
    // A change made took the old password: written whatever the summary
    // holds. A refused one did not, and is summarised.
    if (result == CHANGE_PASSWORD_OK)
        Log(6, "password change of \"%s\" from %s: %d", LogText(account), address, static_cast<int>(result));
    else
        LogSummarised(6, FormatString("password change answered with %d", static_cast<int>(result)), address,
                      "password change of \"%s\" from %s: %d", LogText(account), address, static_cast<int>(result));
    if (session)
        Answer(*session, result);
}

void OnChangePassword(CServerSession& session, qnp::bistream& body, ServerServices& services)
{
    qnp::CReqChangePwd request;
    request.read(body);
    SecretText oldPassword = KeepSecret(request.oldPassword);
    SecretText newPassword = KeepSecret(request.newPassword);
    if (session.m_PasswordChanging)
        return;
    if (!session.IsLoggedIn() || session.Player().guest)
        return Answer(session, CHANGE_PASSWORD_NOT_ALLOWED);
    const std::string account = session.Player().record.username;
    std::optional<AccountRecord> record = services.accounts.FindAccount(account);
    if (!record || record->uid != session.Player().uid)
        return Answer(session, CHANGE_PASSWORD_NO_ACCOUNT);
    if (!IsValidRegisterPassword(*newPassword))
        return Answer(session, CHANGE_PASSWORD_BAD_NEW);
    // The session's machine logged in with the right password: only its
    // own failures at the origin hold it back.
    const std::string& machineId = session.Player().machineId;
    if (services.gate.TooManyFailures(account, session.Origin(), CEventLoop::NowMs(), machineId))
        return Answer(session, CHANGE_PASSWORD_BUSY);

    auto job = [&services, sessionId = session.Id(), account, address = session.PeerAddress(),
                origin = session.Origin(), machineId, old = record->password, oldPassword, newPassword,
                iterations = services.options.hashIterations] {
        std::optional<PasswordHash> fresh;
        if (VerifyPassword(*oldPassword, old))
            fresh = HashPassword(*newPassword, iterations);
        services.loop.Post([&services, sessionId, account, address, origin, machineId, old, fresh] {
            Finish(sessionId, account, address, origin, machineId, old, fresh, services);
        });
    };
    if (!services.hashing.Submit(session.Id(), session.Origin(), std::move(job)))
        return Answer(session, CHANGE_PASSWORD_BUSY);
    session.m_PasswordChanging = true;
}

using TextResult = TextLimitAnswer<qnp::CReqChangePwd, uint8_t>;

// The result of each text when it is the one beyond its limit
// (password_change.h), in the order of the request.
const TextResult TEXT_RESULTS[] = {
    {&qnp::CReqChangePwd::oldPassword, qnp::CReqChangePwd::MAX_PASSWORD, CHANGE_PASSWORD_WRONG_OLD},
    {&qnp::CReqChangePwd::newPassword, qnp::CReqChangePwd::MAX_PASSWORD, CHANGE_PASSWORD_BAD_NEW},
    {&qnp::CReqChangePwd::extra1, qnp::CReqChangePwd::MAX_EXTRA1, CHANGE_PASSWORD_NOT_ALLOWED},
    {&qnp::CReqChangePwd::extra2, qnp::CReqChangePwd::MAX_EXTRA2, CHANGE_PASSWORD_NOT_ALLOWED},
};

void RefuseOverlongChange(CServerSession& session, qnp::bistream& body)
{
    if (session.m_PasswordChanging)
        return;
    if (!session.IsLoggedIn() || session.Player().guest)
        return Answer(session, CHANGE_PASSWORD_NOT_ALLOWED);
    qnp::CReqChangePwd request;
    const uint8_t result = BrokenTextAnswer(request, body, TEXT_RESULTS).value_or(CHANGE_PASSWORD_NOT_ALLOWED);
    OPENSSL_cleanse(request.oldPassword.data(), request.oldPassword.size());
    OPENSSL_cleanse(request.newPassword.data(), request.newPassword.size());
    Answer(session, result);
}

}  // namespace

void RegisterPasswordChange(CMessageRouter& router, ServerServices& services)
{
    router.On(
        qnp::PID_REQCHANGEPWD,
        [&services](CServerSession& session, qnp::bistream& body) { OnChangePassword(session, body, services); },
        RefuseOverlongChange);
}
