#pragma once
// Connection, login and account messages: the crypt change, the speed test,
// the lobby version exchange, the lobby login and the password change.

#include <array>
#include <cstdint>
#include <string>

#include "qnp/protocolbase.h"
#include "qnp/records.h"

namespace qnp {

// Configures CRC, compression and the negotiated cipher of the connection.
class CCryptChange : public CMessage<CCryptChange, PID_CRYPT_CHANGE> {
public:
    static constexpr size_t MAX_DATA = 16384;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t crc = 0;            // non-zero: packages carry the CRC from now on
    uint8_t compressMode = 0;   // 1 = LZ4
    uint8_t compressLevel = 0;
    uint8_t cipher = 0;         // 0 none, 1 the ICrypt, 2/3/4 AES-CTR key type 0/1/2
    // Send key, send counter, receive key, receive counter. A 192- or 256-bit
    // key runs on into the following block.
    std::array<std::array<uint8_t, 16>, 4> blocks{};
    uint16_t length = 0;        // bytes in data
    std::array<uint8_t, MAX_DATA> data{};
};

// One frame of a speed-test burst that the server sends and the client returns.
class CTestSpeed : public CMessage<CTestSpeed, PID_TEST_SPEED> {
public:
    static constexpr size_t MAX_PAYLOAD = 16384;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    // Kinds 0 and 1 carry a payload; the others neither read nor write one.
    bool HasPayload() const { return kind == 0 || kind == 1; }
    // The size the speed test counts for one frame: the 28 bytes before the
    // payload, the payload (kinds 0 and 1), the CRC when on, and the prefix
    // (2 fixed; else 1 below 255 and 5 from 255 on). The id is not counted.
    uint32_t GetFrameSize(bool crcOn, bool fixedPrefix) const;

    uint8_t kind = 0;
    uint8_t flag = 0;        // reset to 0 by the client when it returns the frame
    uint64_t stamp = 0;
    int64_t remaining = 0;   // bursts still to run
    uint32_t index = 0;      // frame number; index + 1 == count marks the last
    uint32_t count = 0;
    uint16_t length = 0;     // payload size
    std::array<uint8_t, MAX_PAYLOAD> payload{};
};

class CReqLobbyVersion : public CMessage<CReqLobbyVersion, PID_REQLOBBYVERSION> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t version = 0;  // the client's program version as one 32-bit value
    uint8_t option = 0;
};

class CRespLobbyVersion : public CMessage<CRespLobbyVersion, PID_RESPLOBBYVERSION> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t result = 0;
    uint32_t version = 0;
    uint32_t minVersion = 0;  // lowest client version the server accepts
};

class CReqLobbyLogin : public CMessage<CReqLobbyLogin, PID_REQLOBBYLOGIN> {
public:
    static constexpr size_t MAX_ACCOUNT = 60;
    static constexpr size_t MAX_PASSWORD = 60;
    static constexpr size_t MAX_MACHINE_ID = 50;
    static constexpr size_t MAX_EXTRA = 39;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t reserved = 0;
    uint8_t kind = 0;  // 2 account login, 3 guest login
    uint32_t reserved2 = 0;
    std::string account;
    std::string password;
    std::string machineId;
    std::string extra;
    uint32_t osVersion = 0;  // major << 24 + minor << 16 + build, 0 unknown
};

class CRespLobbyLogin : public CMessage<CRespLobbyLogin, PID_RESPLOBBYLOGIN> {
public:
    static constexpr size_t MAX_TEXT = 750;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t flag = 0;
    uint8_t result = 0;  // 0 success, 1 refusal with text, others fixed refusals
    std::array<uint8_t, 16> token{};
    uint32_t uid = 0;
    UserRecord user;
    uint16_t extraA = 0;
    uint16_t extraB = 0;
    std::string text;  // refusal text for result 1
};

class CReqChangePwd : public CMessage<CReqChangePwd, PID_REQCHANGEPWD> {
public:
    static constexpr size_t MAX_PASSWORD = 60;
    static constexpr size_t MAX_EXTRA1 = 50;
    static constexpr size_t MAX_EXTRA2 = 39;

    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t reserved = 0;
    uint32_t uid = 0;
    std::array<uint8_t, 16> token{};
    std::string oldPassword;
    std::string newPassword;
    std::string extra1;
    std::string extra2;
};

class CRespChangePwd : public CMessage<CRespChangePwd, PID_RESPCHANGEPWD> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t uid = 0;
    uint8_t result = 0;  // 0 to 6
};

}  // namespace qnp
