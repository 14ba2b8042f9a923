#pragma once
// The message base class. Every message that crosses a connection is an
// object of a class derived from IProtocol: one class per message id, its
// body read from a bistream and written to a bostream in wire order. The
// connection frames the 16-bit id and the body; the receiver reads the id,
// makes the class of that id (CreateMessage, protocol_registry.h) and lets
// it read the body.
//
// Body conventions shared by every message class:
// - Integers are little-endian; strings carry a 1-, 3- or 7-byte length
//   prefix and no terminator (streams.h).
// - A string longer than its field's limit throws protocolexception 2 on
//   read before the string is consumed, and on write before it is written.
// - A count is read, then compared with its limit (protocolexception 2; the
//   count has been consumed, the elements have not). Writers compare counts
//   before anything of the message is written.
// - A body that ends early throws biosexception 1.
// - Every field starts zeroed, including array slots beyond a count.

#include <cstdint>
#include <memory>
#include <string>

#include "qnp/protocol_ids.h"
#include "qnp/streams.h"

namespace qnp {

class IProtocol {
public:
    virtual ~IProtocol() = default;

    virtual uint16_t id() const = 0;
    virtual uint8_t stateMask() const { return 8; }
    // Whether the connection may compress the body; false for every class.
    virtual bool compressible() const { return false; }
    // A new default instance of the same class.
    virtual std::unique_ptr<IProtocol> create() const { return nullptr; }
    // Deletes an object that came from create() and that no owner holds any more.
    virtual void destroy() { delete this; }
    virtual void read(bistream& in) = 0;
    virtual void write(bostream& out) const = 0;
    virtual int reserved1() { return 0; }
    virtual int reserved2() { return 0; }
    virtual std::string className() const { return "undefined"; }
    virtual std::string pidName() const { return "undefined"; }
    virtual std::string dataName() const { return {}; }
    // Messages have no JSON form of their own: both throw CException.
    virtual void parse(const std::string& json);
    virtual std::string json() const;
    // Makes this message a copy of other (same id) by writing other into a
    // buffer and reading this back from it. Logs at level 3 and returns false
    // on a null or mismatched message or a failed write or read; this message
    // is changed only on success.
    virtual bool copy(const IProtocol* other);

protected:
    IProtocol() = default;
    IProtocol(const IProtocol&) = default;
    IProtocol& operator=(const IProtocol&) = default;
};

// True when id has a row in the id table. It compares ids only: GCC's
// -fsanitize=undefined instruments a pointer compared with null, so a test on
// FindMessageInfo's result is no constant expression there.
constexpr bool IsMessageId(uint16_t id)
{
    for (const MessageInfo& info : MESSAGE_TABLE)
        if (info.id == id)
            return true;
    return false;
}

// Gives a message class its id, names, state mask (from the id table) and
// create(). Base is IProtocol, or an interface derived from it.
template <class Derived, uint16_t Id, class Base = IProtocol>
class CMessage : public Base {
    static_assert(IsMessageId(Id), "message id missing from QNP_MESSAGE_TABLE");

public:
    static constexpr uint16_t ID = Id;

    uint16_t id() const override { return Id; }
    uint8_t stateMask() const override { return FindMessageInfo(Id)->stateMask; }
    std::unique_ptr<IProtocol> create() const override { return std::make_unique<Derived>(); }
    std::string className() const override { return std::string(FindMessageInfo(Id)->className); }
    std::string pidName() const override { return std::string(FindMessageInfo(Id)->pidName); }
};

}  // namespace qnp

// Copies source into target (same id) through a package-sized buffer, like
// IProtocol::copy but silently: false for a null or mismatched message or a
// failed write or read, and then target is unchanged. Never throws.
bool CopyProtocol(qnp::IProtocol* target, const qnp::IProtocol* source);
