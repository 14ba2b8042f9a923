#pragma once
// CMessageRouter: the handler tables of one server role. Binary messages are
// routed by their 16-bit id; JSON commands (id 8, CProtocolJSON) by their
// "proto" value. Each message family registers its handlers in its own file
// (lobby_login.cpp, lobby_presence.cpp, session_commands.cpp,
// speed_test.cpp, update_role.cpp, ...).
//
// Before a handler runs, the router checks that the message belongs to the
// session's state (its state mask from the id table against the session's
// state bit) and, for JSON commands, whether the command needs a login. A
// body that ends early or breaks a field limit drops that package only;
// where a message has a refusal for a broken limit (every request whose
// sender waits for its answer), that runs instead, given the body from its
// start. A package too long for a frame (package_io.h) whose message has a
// refusal gets it too, given the head of its body. The drops are logged
// through the log's summary (log_summary.h).

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include <json/json.h>

#include "qnp/streams.h"

class CServerSession;

class CMessageRouter {
public:
    using PacketHandler = std::function<void(CServerSession& session, qnp::bistream& body)>;
    using JsonHandler = std::function<void(CServerSession& session, const Json::Value& command)>;
    // Answers a message whose body breaks a field limit; body reads it from
    // its start (broken_limits.h tells which field broke).
    using RefusalHandler = std::function<void(CServerSession& session, qnp::bistream& body)>;

    void On(uint16_t id, PacketHandler handler, RefusalHandler onBrokenLimit = {});
    void OnJson(const std::string& proto, JsonHandler handler, bool needsLogin = true);

    // Runs the handler of id (or, for id 8, of the command's "proto").
    // Unknown ids and commands are ignored.
    void Dispatch(CServerSession& session, uint16_t id, qnp::bistream& body) const;
    // Whether a package of id that is too long for a frame gets a refusal
    // in the session's state, so that its bytes are read past.
    bool RefusesOversized(const CServerSession& session, uint16_t id) const;
    // Refuses such a package once read past; head: the start of its body.
    void RefuseOversized(CServerSession& session, uint16_t id, qnp::bistream& head) const;

private:
    void DispatchJson(CServerSession& session, qnp::bistream& body) const;
    // Runs a refusal; one that cannot read what it needs answers nothing.
    static void Refuse(const RefusalHandler& refusal, CServerSession& session, qnp::bistream body);

    struct PacketRoute {
        PacketHandler handler;
        RefusalHandler onBrokenLimit;
    };
    struct JsonRoute {
        JsonHandler handler;
        bool needsLogin;
    };
    std::unordered_map<uint16_t, PacketRoute> m_Packets;
    std::unordered_map<std::string, JsonRoute> m_Json;
};
