#pragma once
// Registration messages between the registration program and its server: a
// captcha request and its picture, a registration request and its verdict.

#include <array>
#include <cstdint>
#include <string>

#include "qnp/protocolbase.h"

namespace qnp {

class CReqGVC : public CMessage<CReqGVC, PID_REQ_GVC> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t kind = 0;  // the registration program sends 4
};

class CRespGVC : public CMessage<CRespGVC, PID_RESP_GVC> {
public:
    static constexpr size_t MAX_PICTURE = 4096;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t captchaId = 0;  // sent back in CReqRegister::captchaId
    uint16_t length = 0;     // 0: no picture
    std::array<uint8_t, MAX_PICTURE> picture{};  // a complete PNG file
};

class CReqRegister : public CMessage<CReqRegister, PID_REQREGISTER> {
public:
    static constexpr size_t MAX_USER_NAME = 60;
    static constexpr size_t MAX_PASSWORD = 60;
    static constexpr size_t MAX_EMAIL = 150;
    static constexpr size_t MAX_QUESTION = 90;
    static constexpr size_t MAX_ANSWER = 90;
    static constexpr size_t MAX_REAL_NAME = 60;
    static constexpr size_t MAX_ID_CARD = 54;
    static constexpr size_t MAX_PHONE = 20;
    static constexpr size_t MAX_REFERRER = 60;
    static constexpr size_t MAX_MACHINE_ID = 50;
    static constexpr size_t MAX_EXTRA = 39;
    static constexpr size_t MAX_CAPTCHA_TEXT = 20;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t reserved = 0;
    std::string userName;
    std::string password;
    std::string email;
    uint8_t sex = 0;  // 1 male, 0 female
    std::string question;
    std::string answer;
    std::string realName;
    std::string idCard;
    std::string phone;
    std::string referrer;
    std::string machineId;
    std::string extra;
    uint32_t captchaId = 0;
    std::string captchaText;
};

class CRespRegister : public CMessage<CRespRegister, PID_RESPREGISTER> {
public:
    static constexpr size_t MAX_TEXT = 750;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t reserved = 0;
    uint8_t result = 0;  // 0 registered
    uint32_t reserved2 = 0;
    std::string text;    // shown for result 98
};

}  // namespace qnp
