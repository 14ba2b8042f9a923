#include "qnp/json_helpers.h"

#include <limits>
#include <memory>
#include <sstream>

namespace qnp {

namespace {

const Json::Value& NullValue()
{
    static const Json::Value null;
    return null;
}

const Json::Value& EmptyArray()
{
    static const Json::Value empty(Json::arrayValue);
    return empty;
}

const Json::Value& EmptyObject()
{
    static const Json::Value empty(Json::objectValue);
    return empty;
}

// The strict reader of the calling thread, built on its first parse and
// reused by every later one: building a reader costs about as much as
// parsing a short message. A reader is not safe to share between threads,
// hence one per thread. It resets its whole state at the start of each parse,
// also after a parse that ended in an exception.
Json::CharReader& ThreadReader()
{
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        // Bounds the recursion on hostile nesting; the reader throws past it.
        builder.settings_["stackLimit"] = 256;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}

}  // namespace

bool ParseJson(std::string_view text, Json::Value& document, std::string* error)
{
    std::string errors;
    bool parsed = false;
    try {
        parsed = ThreadReader().parse(text.data(), text.data() + text.size(), &document, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
    }
    if (!parsed) {
        document = Json::Value();
        if (error)
            *error = errors;
    }
    return parsed;
}

std::string WriteJson(const Json::Value& value)
{
    // The calling thread's writer and stream, built on its first write and
    // reused, as the reader is: the builder, the writer and the stream's locale
    // cost more than writing a short message. The writer resets its state at
    // the start of each write and the stream is emptied here, so a write that
    // ended in an exception leaves nothing behind.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    thread_local std::ostringstream stream;
    stream.str(std::string());
    stream.clear();
    writer->write(value, &stream);
    return stream.str();
}

const Json::Value& JsonMember(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return NullValue();
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    return member ? *member : NullValue();
}

bool JsonIsInteger(const Json::Value& value)
{
    if (value.type() == Json::intValue)
        return true;
    return value.type() == Json::uintValue &&
           value.asUInt64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
}

int64_t JsonInt64(const Json::Value& object, const char* key, int64_t fallback)
{
    const Json::Value& member = JsonMember(object, key);
    return JsonIsInteger(member) ? member.asInt64() : fallback;
}

double JsonDouble(const Json::Value& object, const char* key, double fallback)
{
    const Json::Value& member = JsonMember(object, key);
    return member.isNumeric() && !member.isBool() ? member.asDouble() : fallback;
}

bool JsonBool(const Json::Value& object, const char* key, bool fallback)
{
    const Json::Value& member = JsonMember(object, key);
    return member.isBool() ? member.asBool() : fallback;
}

std::string JsonString(const Json::Value& object, const char* key, const std::string& fallback)
{
    const Json::Value& member = JsonMember(object, key);
    return member.isString() ? member.asString() : fallback;
}

const Json::Value& JsonArray(const Json::Value& object, const char* key)
{
    const Json::Value& member = JsonMember(object, key);
    return member.isArray() ? member : EmptyArray();
}

const Json::Value& JsonObject(const Json::Value& object, const char* key)
{
    const Json::Value& member = JsonMember(object, key);
    return member.isObject() ? member : EmptyObject();
}

}  // namespace qnp
