/*
 * Turns each kind of argument into the text form the recorder writes into a call line, one
 * overload per kind, and picks recorded lines by call name. A null C string gives empty text, a
 * RichEdit value outside the three known ones gives "?", and floats use default stream formatting,
 * so 0.5 reads "0.5".
 */
#include "tests/client/support/CallRecorder.h"

#include "qnp/json_helpers.h"
#include "util/textconv.h"

namespace callrecorder {

std::string Text(const std::wstring& value)
{
    return WideToUtf8(value);
}

std::string Text(const std::string& value)
{
    return value;
}

std::string Text(const char* value)
{
    return value ? value : "";
}

std::string Text(bool value)
{
    return value ? "1" : "0";
}

std::string Text(const Json::Value& value)
{
    return qnp::WriteJson(value);
}

std::string Text(RichEdit value)
{
    switch (value) {
    case RichEdit::reChatLobby:
        return "reChatLobby";
    case RichEdit::reChatTable:
        return "reChatTable";
    case RichEdit::RichEditMain:
        return "RichEditMain";
    }
    return "?";
}

std::string Text(float value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

}  // namespace callrecorder

std::vector<std::string> CCallRecorder::CallsOf(const std::string& name) const
{
    std::vector<std::string> calls;
    for (const std::string& line : m_Calls)
        if (line.compare(0, name.size() + 1, name + "(") == 0)
            calls.push_back(line);
    return calls;
}
