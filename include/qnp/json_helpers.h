#pragma once
// JSON from outside (messages, pages, files) is parsed with the strict reader
// and read through typed helpers: a missing key, a value of the wrong type or
// a member of something that is not an object reads as missing, and the
// helper gives its fallback. Nothing here throws. Outgoing JSON is written
// compact, with UTF-8 text kept as it is.

#include <cstdint>
#include <string>
#include <string_view>

#include <json/json.h>

namespace qnp {

// Parses text with the calling thread's strict reader (built once per thread
// and reused). On any error the document is null, the reason goes to error
// (when given) and the result is false.
bool ParseJson(std::string_view text, Json::Value& document, std::string* error = nullptr);

// The compact text of a value, non-ASCII UTF-8 kept unescaped, written by
// the calling thread's writer (built once per thread and reused).
std::string WriteJson(const Json::Value& value);

// The member key of an object; a null value when object is not an object or
// has no such member.
const Json::Value& JsonMember(const Json::Value& object, const char* key);

// An integer is a JSON number written without fraction or exponent and
// below 2^63.
bool JsonIsInteger(const Json::Value& value);

int64_t JsonInt64(const Json::Value& object, const char* key, int64_t fallback = 0);
// Any JSON number.
double JsonDouble(const Json::Value& object, const char* key, double fallback = 0);
bool JsonBool(const Json::Value& object, const char* key, bool fallback = false);
std::string JsonString(const Json::Value& object, const char* key, const std::string& fallback = {});
// The member when it is an array (an object); an empty array (object)
// otherwise, so a loop over it simply runs zero times.
const Json::Value& JsonArray(const Json::Value& object, const char* key);
const Json::Value& JsonObject(const Json::Value& object, const char* key);

}  // namespace qnp
