#pragma once
// How the lobby-login reply starts the login again after a refusal (the
// start-up login family implements it).

class ILoginRestart {
public:
    virtual ~ILoginRestart() = default;
    // The server refused the login: ask again. A refused login-file account
    // is not tried again; the login dialog asks instead.
    virtual void LoginAgainAfterRefusal() = 0;

protected:
    ILoginRestart() = default;
    ILoginRestart(const ILoginRestart&) = default;
    ILoginRestart& operator=(const ILoginRestart&) = default;
};
