#pragma once
// Requests as a client that ignores the fields' limits would write them:
// every text goes out as it is, however long. (The messages' own writers
// refuse a text beyond its limit.)

#include <string>

#include "qnp/messages_files.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"

class COverlongLogin : public qnp::CReqLobbyLogin {
public:
    void write(qnp::bostream& out) const override
    {
        out << reserved << kind << reserved2;
        for (const std::string* text : {&account, &password, &machineId, &extra})
            out.writeStr(*text);
        out << osVersion;
    }
};

class COverlongRegister : public qnp::CReqRegister {
public:
    void write(qnp::bostream& out) const override
    {
        out << reserved;
        for (const std::string* text : {&userName, &password, &email})
            out.writeStr(*text);
        out << sex;
        for (const std::string* text : {&question, &answer, &realName, &idCard, &phone, &referrer, &machineId, &extra})
            out.writeStr(*text);
        out << captchaId;
        out.writeStr(captchaText);
    }
};

class COverlongChangePwd : public qnp::CReqChangePwd {
public:
    void write(qnp::bostream& out) const override
    {
        out << reserved << uid;
        out.write(token.data(), token.size());
        for (const std::string* text : {&oldPassword, &newPassword, &extra1, &extra2})
            out.writeStr(*text);
    }
};

// A file request (CReqFileInfo or CReqFileData).
template <class Request>
class COverlongFileRequest : public Request {
public:
    void write(qnp::bostream& out) const override
    {
        out << this->requestId;
        out.writeStr(this->path);
    }
};
