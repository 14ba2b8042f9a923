#pragma once
// A lobby peer for the end-to-end tests that keeps every JSON command it
// receives (batches taken apart) and every command-window line, and sends
// JSON commands: an administrator's or a normal account's client beside the
// main window.

#include "lobby_peer.h"
#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_lobby.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr uint8_t CommandWindowChannel = 7;

class CCommandPeer : public CLobbyPeer {
public:
    using CLobbyPeer::CLobbyPeer;

    void SendJson(const Json::Value& command) { Socket().SendJSON(0, qnp::WriteJson(command) + "\n"); }

    // The first command named proto for which match holds; null when none.
    const Json::Value* Find(const std::string& proto, const std::function<bool(const Json::Value&)>& match) const
    {
        for (const Json::Value& command : m_Commands) {
            if (qnp::JsonString(command, "proto") == proto && match(command))
                return &command;
        }
        return nullptr;
    }
    const Json::Value* FindId(const std::string& proto, int64_t id) const
    {
        return Find(proto, [id](const Json::Value& command) { return qnp::JsonInt64(command, "id", -1) == id; });
    }
    bool HasLine(const std::string& text) const
    {
        for (const std::string& line : m_ConsoleLines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<Json::Value> m_Commands;
    std::vector<std::string> m_ConsoleLines;

protected:
    void OnMessage(uint16_t id, qnp::bistream& body) override
    {
        if (id == qnp::PID_PROTOCOL_JSON) {
            qnp::CProtocolJSON message;
            message.read(body);
            Json::Value document;
            if (qnp::ParseJson(message.text.c_str(), document))
                Keep(document);
        } else if (id == qnp::PID_CHATMSG) {
            qnp::CChatMsg line;
            line.read(body);
            if (line.channel == CommandWindowChannel)
                m_ConsoleLines.push_back(line.text);
        }
    }

private:
    void Keep(const Json::Value& document)
    {
        if (qnp::JsonString(document, "proto") == "protos") {
            for (const Json::Value& element : qnp::JsonArray(document, "list"))
                Keep(element);
            return;
        }
        m_Commands.push_back(document);
    }
};
