#pragma once
// Control and text messages: the crypt-version exchange, the keep-alive and
// the three text carriers (plain text, JSON, XML).

#include <cstdint>
#include <string>

#include "qnp/protocolbase.h"
#include "qnp/wire_fields.h"

namespace qnp {

// Request of the crypt version; defined for the exchange, not sent by the client.
class CReqCryptVer : public CMessage<CReqCryptVer, PID_REQCRYPTVER> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint8_t option = 0;
    uint16_t version = 0;
};

// The server's crypt version, consumed by the connection itself.
class CRespCryptVer : public CMessage<CRespCryptVer, PID_RESPCRYPTVER> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint16_t version = 0;
};

// Keep-alive.
class CCheckAct : public CMessage<CCheckAct, PID_CHECKACT> {
public:
    void read(bistream& in) override;
    void write(bostream& out) const override;

    uint32_t tick = 0;  // the sender's millisecond tick count at sending
};

// A 16-bit sub-id and one text of at most MaxText bytes.
template <class Derived, uint16_t Id, size_t MaxText>
class CProtocolText : public CMessage<Derived, Id> {
public:
    static constexpr size_t MAX_TEXT = MaxText;

    void read(bistream& in) override
    {
        in >> subId;
        ReadText(in, text, MaxText);
    }
    void write(bostream& out) const override
    {
        out << subId;
        WriteText(out, text, MaxText);
    }

    uint16_t subId = 0;
    std::string text;
};

class CProtocolStr : public CProtocolText<CProtocolStr, PID_PROTOCOL_STR, 59999> {};

// One JSON document as UTF-8 text; every JSON command travels in it (sub-id 0).
class CProtocolJSON : public CProtocolText<CProtocolJSON, PID_PROTOCOL_JSON, 0x7FFF> {
public:
    bool compressible() const override { return false; }
};

class CProtocolXML : public CProtocolText<CProtocolXML, PID_PROTOCOL_XML, 59999> {};

}  // namespace qnp
