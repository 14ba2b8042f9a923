#pragma once
// A captcha for the registration tests, fetched from a running server on a
// connection of its own as the registration program does (or asked for
// again until one comes, as its user would), with its answer read from the
// server's captcha store; and a registration with it. Both connect from a
// loopback address, 127.0.0.1 unless told.

#include <cstdint>
#include <string>

#include "qnp/messages_register.h"

class CRunningServer;

struct Captcha {
    uint32_t id = 0;
    std::string answer;
    std::string replyBytes;  // the picture as it came
};

Captcha FetchCaptcha(CRunningServer& server, const std::string& from = "127.0.0.1");
// FetchCaptcha asked again, every 50 ms, until a picture comes; one with
// id 0 when none came within timeoutMs.
Captcha FetchCaptchaWithin(CRunningServer& server, const std::string& from, int timeoutMs);

// A registration the server takes, with captcha (from the address it was
// fetched from).
qnp::CReqRegister RegistrationRequest(const std::string& name, const std::string& phone, const Captcha& captcha);
// Sends request on a connection of its own; the reply.
qnp::CRespRegister Register(CRunningServer& server, const qnp::CReqRegister& request,
                            const std::string& from = "127.0.0.1");
