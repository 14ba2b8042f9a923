#pragma once
// The client's side of the lobby's way in, as the main window runs it on the
// game connection: on ready the version request; a crypt change configures
// the connection's CRC and compression, a version reply is checked against
// the own version, and either sends one login. Shared by the loopback tests
// and the load benchmark.

#include <cstdint>
#include <string>

#include "platform/net/client_socket.h"
#include "qnp/streams.h"

struct LoginSettings {
    std::string account;
    std::string password;
    std::string machineId = "0123456789abcdef0123456789abcdef";
    bool guest = false;
    uint32_t version = 0x01000001;
};

void SendVersionRequest(CClientSocket& socket, const LoginSettings& settings);
// Handles id when it belongs to the way in; true when it sent the login.
bool AnswerLobbyHandshake(CClientSocket& socket, uint16_t id, qnp::bistream& body, const LoginSettings& settings);
// A received package run through the connection's crypt exchange, then the
// way in; true when either took it (nothing more is read of it then).
bool TakeWayInPackage(CClientSocket& socket, uint16_t id, const uint8_t* body, size_t length,
                      const LoginSettings& settings);
