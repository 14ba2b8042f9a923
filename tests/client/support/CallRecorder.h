#pragma once
// Turns a call and its arguments into one line of text, so a test compares
// what a fake saw with a list of expected lines: "Name(a,b,c)". Wide text is
// written as UTF-8, booleans as 1 and 0, JSON compact.

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <json/value.h>

#include "client/main/RichEdit.h"

namespace callrecorder {

std::string Text(const std::wstring& value);
std::string Text(const std::string& value);
std::string Text(const char* value);
std::string Text(bool value);
std::string Text(const Json::Value& value);
std::string Text(RichEdit value);
std::string Text(float value);
template <typename T>
    requires std::is_integral_v<T>
std::string Text(T value)
{
    return std::to_string(value);
}

}  // namespace callrecorder

class CCallRecorder {
public:
    template <typename... Arguments>
    void Record(const char* name, const Arguments&... arguments)
    {
        std::string line = name;
        line += '(';
        bool first = true;
        ((line += (first ? "" : ","), line += callrecorder::Text(arguments), first = false), ...);
        line += ')';
        m_Calls.push_back(line);
    }
    // The calls whose line starts with name followed by '('.
    std::vector<std::string> CallsOf(const std::string& name) const;
    void ClearCalls() { m_Calls.clear(); }

    std::vector<std::string> m_Calls;
};
