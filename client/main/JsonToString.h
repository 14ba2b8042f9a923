#pragma once
// The one serialiser of outgoing JSON: compact, one line, members of each
// object in ascending byte order of their keys, UTF-8 kept as it is, ended
// by one line feed, which is part of the text sent.

#include <string>

#include <json/value.h>

std::string JsonToString(const Json::Value& document);
