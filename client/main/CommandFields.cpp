/*
 * Reads one command key as a checked integer, unsigned or text value, mapping a missing key to its
 * zero value and a wrong kind to nullopt.
 */
#include "client/main/CommandFields.h"

#include <limits>

#include "qnp/json_helpers.h"

std::optional<int64_t> CommandInteger(const Json::Value& command, const char* key)
{
    const Json::Value& member = qnp::JsonMember(command, key);
    if (member.isNull())
        return 0;
    if (!qnp::JsonIsInteger(member))
        return std::nullopt;
    return member.asInt64();
}

std::optional<uint32_t> CommandUnsigned(const Json::Value& command, const char* key)
{
    const std::optional<int64_t> value = CommandInteger(command, key);
    // The range check works on the 64-bit read: -1 or 4 294 967 296 give nullopt, while 4 294 967
    // 295 passes.
    if (!value || *value < 0 || *value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<std::string> CommandText(const Json::Value& command, const char* key)
{
    const Json::Value& member = qnp::JsonMember(command, key);
    if (member.isNull())
        return std::string();
    if (!member.isString())
        return std::nullopt;
    return member.asString();
}
