#pragma once
// A client for the loopback tests: a CClientSocket with its owner window,
// doing what the main window does on the game connection: on ready it sends
// the version request; a crypt change configures the connection and a
// version reply is checked, and either sends the login (kind 2, or 3 for a
// guest). Every package is recorded.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "lobby_handshake.h"
#include "net_test_support.h"
#include "platform/net/client_socket.h"
#include "qnp/messages_login.h"
#include "qnp/protocolbase.h"

// Makes the Qt application and the trusted CA before the connection reads its settings.
struct TestEnvironmentReady {
    TestEnvironmentReady();
};

class CLobbyTestClient : private TestEnvironmentReady {
public:
    CLobbyTestClient();

    // Used when the server's answer to the version request comes.
    LoginSettings m_Login;
    // Set: the client answers speed-test bursts as the main window does.
    bool m_AnswerSpeedTest = true;

    void Connect(uint16_t port);
    // Connects with m_Login and waits for the lobby's online list; the
    // login reply (uid 0 when none came).
    qnp::CRespLobbyLogin ConnectAndLogIn(uint16_t port);
    // ConnectAndLogIn as account with password; the uid (0: no reply).
    uint32_t LogInAs(uint16_t port, const std::string& account, const std::string& password = "pw");
    bool WaitForPackage(uint16_t id, int count = 1);
    bool WaitForClose();
    int CountPackages(uint16_t id) const;
    // The body of the index-th package with that id read into message.
    bool ReadPackage(uint16_t id, qnp::IProtocol& message, int index = 0) const;
    // Ids of the received packages in order.
    std::vector<uint16_t> PackageIds() const;
    // The JSON command of the index-th JSON package with that "proto".
    bool ReadJson(const std::string& proto, std::string& text, int index = 0) const;
    int Logins() const { return m_LoginsSent; }

    void Send(const Json::Value& command);
    void Send(const qnp::IProtocol& message);
    // How many commands of that proto arrived.
    int CountJson(const std::string& proto) const;
    // The index-th command of that proto, waited for.
    Json::Value Json(const std::string& proto, int index = 0);
    // The index-th package with that id, waited for.
    template <typename Message>
    Message Read(uint16_t id, int index = 0)
    {
        Message message;
        EXPECT_TRUE(WaitForPackage(id, index + 1)) << id;
        EXPECT_TRUE(ReadPackage(id, message, index)) << id;
        return message;
    }

    CTestOwner m_Owner;
    CClientSocket m_Socket;

private:
    void OnNote(const Notification& note);
    int m_LoginsSent = 0;
};
