#pragma once
// Typed reads of one key of a server command for a field the command sets.
// A missing (or null) key reads as 0 or the empty text, as the commands
// define; a key of the wrong kind (a string for a number, a fraction, a
// negative value for an unsigned field, a number outside the field's range)
// gives nullopt: the caller leaves that field as it is and applies the rest
// of the command. Nothing here throws.

#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

// A signed integer key (64 bits).
std::optional<int64_t> CommandInteger(const Json::Value& command, const char* key);
// An unsigned key: 0 .. 4 294 967 295.
std::optional<uint32_t> CommandUnsigned(const Json::Value& command, const char* key);
// A text key (UTF-8 as received).
std::optional<std::string> CommandText(const Json::Value& command, const char* key);

// Stores a present value into field (cut to the field's width, as the
// commands keep 64-bit integers in 32 bits); false when the key was skipped.
template <typename Field, typename Value>
bool StoreField(Field& field, const std::optional<Value>& value)
{
    if (!value)
        return false;
    field = static_cast<Field>(*value);
    return true;
}
