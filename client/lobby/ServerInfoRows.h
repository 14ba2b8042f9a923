#pragma once
// The rows of the server-information window, made from the last two
// "sinfo" answers: item name, value, and the change since the previous
// answer. A "data" element { "n": name, "t": "n" | "s", "v": value } gives
// one row:
//   "n"  the value as a 64-bit integer with grouped digits; with a previous
//        answer also the change (value - previous value - adjustment), where
//        the byte counters are adjusted by what this client's own request
//        (received bytes, 39) and the last answer's package (sent bytes) add;
//   "s"  the value's text, no change;
//   any other type: name only.
// A value that is not an integer reads as 0; a row missing from the
// previous answer has a previous value of 0.

#include <json/value.h>

#include <cstdint>
#include <string>

struct ServerInfoRow {
    std::string m_Name;    // UTF-8
    std::string m_Value;   // UTF-8
    std::string m_Change;  // UTF-8; empty without a previous answer
};

// Row index of current's "data"; previous null for none. An index outside
// "data" gives an empty row.
ServerInfoRow MakeServerInfoRow(const Json::Value& current, const Json::Value* previous, uint32_t packageLength,
                                int index);
