// Feeds arbitrary bytes to the body reader of every registered message class
// and to the JSON reader.
//
// Input: a 16-bit little-endian selector, then the body. A selector that is
// a registered id picks that class; any other picks a class by index.
//
// Beyond "no crash, no sanitizer report" it checks what every message must
// keep: whatever a read leaves behind can be written; a body that reads
// cleanly writes back to bytes that read again to the same bytes; and a
// parsed JSON document writes text that parses again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qnp/exception.h"
#include "qnp/frame.h"
#include "qnp/json_helpers.h"
#include "qnp/protocol_registry.h"

namespace {

const qnp::MessageInfo& SelectClass(uint16_t selector)
{
    if (const qnp::MessageInfo* info = qnp::FindMessageInfo(selector))
        return *info;
    auto table = qnp::MessageTable();
    return table[selector % table.size()];
}

std::vector<uint8_t> WriteBody(const qnp::IProtocol& message)
{
    std::vector<uint8_t> buffer(PACKAGE_BUFFER_LEN);
    qnp::bostream out(buffer.data(), buffer.size());
    try {
        message.write(out);
    } catch (...) {
        __builtin_trap();  // a message left by a read must always be writable
    }
    buffer.resize(out.tell());
    return buffer;
}

void FuzzBody(uint16_t id, const uint8_t* body, size_t size)
{
    auto message = qnp::CreateMessage(id);
    bool clean = false;
    try {
        qnp::bistream in(body, size);
        message->read(in);
        clean = true;
    } catch (const qnp::biosexception&) {
    } catch (const qnp::protocolexception&) {
    }
    std::vector<uint8_t> written = WriteBody(*message);
    if (!clean)
        return;

    auto again = qnp::CreateMessage(id);
    try {
        qnp::bistream in(written.data(), written.size());
        again->read(in);
        if (in.tell() != static_cast<int>(written.size()))
            __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }
    if (WriteBody(*again) != written)
        __builtin_trap();
    if (!qnp::CreateMessage(id)->copy(message.get()))
        __builtin_trap();
}

void FuzzJson(uint16_t id, std::string_view text)
{
    try {
        qnp::CreateMessage(id)->parse(std::string(text));
    } catch (const CException&) {
    }
    Json::Value document;
    if (!qnp::ParseJson(text, document))
        return;
    qnp::JsonInt64(document, "uid");
    qnp::JsonString(document, "proto");
    qnp::JsonBool(document, "self");
    qnp::JsonDouble(document, "time");
    for (const Json::Value& element : qnp::JsonArray(document, "list"))
        qnp::JsonString(element, "name");
    Json::Value reparsed;
    if (!qnp::ParseJson(qnp::WriteJson(document), reparsed))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint16_t selector = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint16_t id = SelectClass(selector).id;
    FuzzBody(id, data + 2, size - 2);
    FuzzJson(id, std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    return 0;
}
