#pragma once
// A captcha for the registration tests, fetched from a running server on a
// connection of its own as the registration program does, with its answer
// read from the server's captcha store.

#include <cstdint>
#include <string>

class CRunningServer;

struct Captcha {
    uint32_t id = 0;
    std::string answer;
    std::string replyBytes;  // the picture as it came
};

Captcha FetchCaptcha(CRunningServer& server);
