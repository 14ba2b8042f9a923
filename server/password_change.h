#pragma once
// The player's password change (CReqChangePwd, 12003 -> CRespChangePwd,
// 12004).
//
// The account is the session's: the uid the request carries is ignored.
// Results, the first failing check giving the answer:
//   4  not logged in, or logged in as a guest;
//   1  the account is gone;
//   3  the new password breaks the password rule (IsValidRegisterPassword,
//      the same rule as a registration's);
//   6  the account has had too many wrong passwords lately (the login
//      gate), or the password workers' queue is full;
//   2  the old password is wrong; counted by the login gate like a failed
//      login, so guesses here and at the login share one allowance;
//   5  the new hash could not be stored;
//   0  the new password is stored, salted and hashed.
// A request with a text beyond its limit is answered at once, after the
// first check (4) and with nothing counted: an old password beyond it is
// wrong (2; no login could have used it, so it guesses at nothing), a new
// one breaks the password rule (3), and the two spare texts, which carry
// the client's state as the login's machine id and spare text do, fail the
// state's check (4), as does a request too long for a frame with every
// text within its limit.
// The old password is checked and the new one hashed on a password worker.
// A session has one change at a time; a request that comes meanwhile is
// dropped unanswered. Passwords are never logged; the worker's copies are
// wiped once used.

#include <cstdint>

class CMessageRouter;
struct ServerServices;

enum ChangePasswordResult : uint8_t {
    CHANGE_PASSWORD_OK = 0,
    CHANGE_PASSWORD_NO_ACCOUNT = 1,
    CHANGE_PASSWORD_WRONG_OLD = 2,
    CHANGE_PASSWORD_BAD_NEW = 3,
    CHANGE_PASSWORD_NOT_ALLOWED = 4,
    CHANGE_PASSWORD_DATABASE_ERROR = 5,
    CHANGE_PASSWORD_BUSY = 6,
};

void RegisterPasswordChange(CMessageRouter& router, ServerServices& services);
