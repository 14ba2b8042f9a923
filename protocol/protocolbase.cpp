#include "qnp/protocolbase.h"

#include <new>
#include <vector>

#include "qnp/exception.h"
#include "qnp/frame.h"
#include "qnp/log.h"

namespace {

enum class CopyFailure { None, NoBuffer, BiosRead, BiosOther, Protocol, Other };

// Writes source into a zeroed buffer of the connection's package length (the
// largest body a message can have, so every copy fits) and reads target back
// from the whole buffer. The read goes into a fresh instance first, so target
// is only changed once the body is known to read cleanly.
CopyFailure CopyThroughBuffer(qnp::IProtocol& target, const qnp::IProtocol& source)
{
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(PACKAGE_BUFFER_LEN);
    } catch (const std::bad_alloc&) {
        return CopyFailure::NoBuffer;
    }
    try {
        qnp::bostream out(buffer.data(), buffer.size());
        source.write(out);
        if (std::unique_ptr<qnp::IProtocol> trial = target.create()) {
            qnp::bistream probe(buffer.data(), buffer.size());
            trial->read(probe);
        }
        qnp::bistream in(buffer.data(), buffer.size());
        target.read(in);
        return CopyFailure::None;
    } catch (const qnp::biosexception& e) {
        return (e.code == 1 || e.code == 3) ? CopyFailure::BiosRead : CopyFailure::BiosOther;
    } catch (const qnp::protocolexception&) {
        return CopyFailure::Protocol;
    } catch (...) {
        return CopyFailure::Other;
    }
}

}  // namespace

namespace qnp {

void IProtocol::parse(const std::string& json)
{
    throw CException("Iqnp::parse()",
                     "parse() not implementation, pid = " + std::to_string(id()) + ", json = " + json);
}

std::string IProtocol::json() const
{
    throw CException("Iqnp::json()", "json() not implementation, pid = " + std::to_string(id()));
}

bool IProtocol::copy(const IProtocol* other)
{
    if (!other)
        return false;
    if (other->id() != id()) {
        Log(3, "%s %s p->id()[%d] != id()[%d]", "..\\..\\..\\include\\protocolbase", "IProtocol::copy",
            static_cast<int>(other->id()), static_cast<int>(id()));
        return false;
    }
    switch (CopyThroughBuffer(*this, *other)) {
    case CopyFailure::None:
        return true;
    case CopyFailure::BiosRead:
        Log(3, "Protocol invalid @ biosexception @ IProtocol::copy.");
        break;
    case CopyFailure::BiosOther:
        Log(3, "receive package error! @ CopyProtocol.");
        break;
    case CopyFailure::Protocol:
        Log(3, "Protocol invalid @ protocolexception @ IProtocol::copy.");
        break;
    case CopyFailure::Other:
        Log(3, "Other error @ IProtocol::copy.");
        break;
    case CopyFailure::NoBuffer:
        break;
    }
    return false;
}

}  // namespace qnp

bool CopyProtocol(qnp::IProtocol* target, const qnp::IProtocol* source)
{
    if (!target || !source || target->id() != source->id())
        return false;
    return CopyThroughBuffer(*target, *source) == CopyFailure::None;
}
