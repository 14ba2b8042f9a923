/*
 * Serialises an outgoing JSON document with WriteJson and appends the terminating line feed.
 */
#include "client/main/JsonToString.h"

#include "qnp/json_helpers.h"

std::string JsonToString(const Json::Value& document)
{
    return qnp::WriteJson(document) + "\n";
}
