#pragma once
// CJsonDispatcher: the JSON commands. Most of what the server says after the
// login arrives as JSON text in message 8 (qnp::CProtocolJSON): an object
// whose "proto" names the command. A batch {"proto":"protos","list":[...]}
// carries several commands, each element dispatched in list order (a batch
// may hold a batch).
//
// What is dispatched:
//   - only sub-id 0; another sub-id is dropped;
//   - only text that parses whole (strict reader); anything else is dropped,
//     so a truncated command never acts;
//   - only objects with a string "proto" that is not empty; a "list" that is
//     not an array, a non-string "proto", or an element that is no object
//     does nothing;
//   - a name without a handler is logged (once per name, for at most
//     MaxLoggedUnknown names) and dropped.
// Every handler gets the raw text of the whole message (inside a batch: the
// whole batch) and its own command's document. A handler that needs its
// command as text serialises that document; it never re-parses the raw text,
// which inside a batch is the batch.
//
// Each command (each batch element apart) runs under its own guard: a stream
// or protocol exception is dropped silently, any other exception (jsoncpp's
// included) is logged and the command dropped; the rest of the batch, the
// connection and the program go on.
//
// UI thread only. Handlers may run nested message loops.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <json/value.h>

#include "qnp/streams.h"

class CPacketSwitch;
class IClientSocket;

// rawText: the whole received text; document: this command; connection: the
// one the text came on, null when it did not come from a connection.
using JsonHandler =
    std::function<void(const std::string& rawText, const Json::Value& document, IClientSocket* connection)>;
// The same for a handler that changes its document: it gets its own copy.
using JsonCopyHandler =
    std::function<void(const std::string& rawText, Json::Value& document, IClientSocket* connection)>;

class CJsonDispatcher {
public:
    static constexpr const char* BATCH_PROTO = "protos";
    // The most names the logged-once set keeps; further names are dropped
    // without a line.
    static constexpr size_t MaxLoggedUnknown = 64;

    // False (nothing registered) for an empty name, "protos", a name that
    // already has a handler, or an empty handler.
    // Both replace a pending entry.
    bool Register(const std::string& proto, JsonHandler handler);
    bool RegisterOwnCopy(const std::string& proto, JsonCopyHandler handler);
    // A command whose family has no handler registered: logged once, naming that
    // family, and dropped. False when the name is empty, "protos" or has an
    // entry already.
    bool RegisterPending(const std::string& proto, const std::string& family);
    bool IsRegistered(const std::string& proto) const;
    bool IsPending(const std::string& proto) const { return m_Pending.count(proto) != 0; }
    size_t LoggedUnknownCount() const { return m_LoggedUnknown.size(); }
    // Registers OnProtocolJSON for message 8.
    bool RegisterWith(CPacketSwitch& packetSwitch);

    // The packet-switch handler of message 8: reads the message, takes the
    // text up to its first zero byte and passes it on.
    void OnProtocolJSON(IClientSocket* connection, qnp::bistream& body);
    // Also used for a downloaded "proto/json" file.
    void OnJsonText(uint16_t subId, IClientSocket* connection, std::string text);
    void DispatchJson(const std::string& rawText, const Json::Value& document, IClientSocket* connection);

private:
    struct Entry {
        JsonHandler m_Handler;
        JsonCopyHandler m_CopyHandler;
        bool m_OwnCopy = false;
    };

    void RunCommand(const Entry& entry, const std::string& name, const std::string& rawText,
                    const Json::Value& document, IClientSocket* connection);

    bool CanRegister(const std::string& proto) const;

    std::map<std::string, Entry> m_Handlers;
    std::set<std::string> m_Pending;
    std::set<std::string> m_LoggedUnknown;
};
