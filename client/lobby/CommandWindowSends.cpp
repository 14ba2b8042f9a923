/*
 * Turns command-window input into what goes out. A command line becomes a lobby-scope chat message
 * whose stamp carries the caller's value. A Lua script is trimmed and wrapped in a JSON request
 * with an id from the wrapping counter.
 */
#include "client/lobby/CommandWindowSends.h"

#include "platform/net/IClientSocket.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_lobby.h"

#include <json/value.h>

namespace {

constexpr uint8_t LobbyScope = 3;  // as the main chat input sends to the lobby

}  // namespace

int NextCommandId(int& counter)
{
    // Example: counter 5 gives 6; counter 2000000000 gives 1, so ids stay positive.
    counter = counter >= LargestCommandId ? 1 : counter + 1;
    return counter;
}

std::string CommandLineText(const std::string& line)
{
    if (line.empty())
        return {};
    // "kick" becomes "/kick"; "/kick" stays as it is.
    std::string text = line.front() == '/' ? line : "/" + line;
    if (text.size() > LargestCommandLineBytes)
        text.resize(LargestCommandLineBytes);
    return text;
}

bool SendCommandLine(IClientSocket* connection, uint32_t uid, const std::string& line, int value)
{
    const std::string text = CommandLineText(line);
    if (text.empty() || !connection)
        return false;
    qnp::CChatMsg message;
    message.channel = 0;
    message.flagB = 0;
    message.flagC = 0;
    message.scope = LobbyScope;
    // The int is sign-extended first, so -1 becomes a stamp with all 64 bits set rather than
    // 0xFFFFFFFF.
    message.stamp = static_cast<uint64_t>(static_cast<int64_t>(value));
    message.value = 0;
    message.fromUid = uid;
    message.toUid = 0;
    message.text = text;
    return connection->SendProtocol(message);
}

std::string TrimLuaScript(const std::string& script)
{
    const size_t first = script.find_first_not_of(' ');
    // An empty script or one of spaces only gives an empty text.
    if (first == std::string::npos)
        return {};
    const size_t last = script.find_last_not_of(' ');
    // Example: "  a b  " has first 2 and last 4, giving "a b".
    return script.substr(first, last - first + 1);
}

std::string LuaRequestText(const std::string& script, int id)
{
    Json::Value request(Json::objectValue);
    request["proto"] = "req_exec_lua";
    request["lua"] = script;
    request["id"] = id;
    return qnp::WriteJson(request);
}
