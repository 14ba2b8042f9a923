#pragma once
// A captcha for the registration tests, fetched from a running server on a
// connection of its own as the registration program does, with its answer
// read from the server's captcha store; and a registration with it.

#include <cstdint>
#include <string>

#include "qnp/messages_register.h"

class CRunningServer;

struct Captcha {
    uint32_t id = 0;
    std::string answer;
    std::string replyBytes;  // the picture as it came
};

Captcha FetchCaptcha(CRunningServer& server);

// A registration the server takes, with captcha (fetched from 127.0.0.1).
qnp::CReqRegister RegistrationRequest(const std::string& name, const std::string& phone, const Captcha& captcha);
// Sends request from 127.0.0.1 on a connection of its own; the reply.
qnp::CRespRegister Register(CRunningServer& server, const qnp::CReqRegister& request);
