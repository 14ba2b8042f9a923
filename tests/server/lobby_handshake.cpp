/*
 * Runs the client's side of the lobby's way in. A version request opens it, and then either a
 * crypt change or an accepted version reply sends one login built from the settings.
 * TakeWayInPackage offers each received package to the socket's crypt exchange first and only then
 * to the handshake.
 */
#include "lobby_handshake.h"

#include <memory>

#include "qnp/messages_login.h"

namespace {

void SendLogin(CClientSocket& socket, const LoginSettings& settings)
{
    qnp::CReqLobbyLogin login;
    // The kind follows settings.guest alone; account and password are sent as given, even when
    // empty.
    login.kind = settings.guest ? 3 : 2;
    login.account = settings.account;
    login.password = settings.password;
    login.machineId = settings.machineId;
    socket.SendProtocol(login);
}

}  // namespace

void SendVersionRequest(CClientSocket& socket, const LoginSettings& settings)
{
    qnp::CReqLobbyVersion version;
    version.version = settings.version;
    socket.SendProtocol(version);
}

bool AnswerLobbyHandshake(CClientSocket& socket, uint16_t id, qnp::bistream& body, const LoginSettings& settings)
{
    if (id == qnp::PID_CRYPT_CHANGE) {
        auto change = std::make_unique<qnp::CCryptChange>();
        change->read(body);
        // CRC is turned on only when the change's crc field is nonzero.
        socket.SetCRC(change->crc != 0);
        socket.SetCompressMode(change->compressMode);
        socket.SetCompressLevel(change->compressLevel);
        SendLogin(socket, settings);
        return true;
    }
    if (id == qnp::PID_RESPLOBBYVERSION) {
        qnp::CRespLobbyVersion reply;
        reply.read(body);
        // An own version below the reply's minimum sends no login and returns false; for example,
        // 0x01000001 against a minimum of 0x01000002.
        if (settings.version < reply.minVersion)
            return false;
        SendLogin(socket, settings);
        return true;
    }
    // The login reply is not taken here: it only moves the socket into the login state and returns
    // false, so the caller reads it.
    if (id == qnp::PID_RESPLOBBYLOGIN)
        socket.SetState(SOCKSTATE_LOGIN);
    return false;
}

bool TakeWayInPackage(CClientSocket& socket, uint16_t id, const uint8_t* body, size_t length,
                      const LoginSettings& settings)
{
    qnp::bistream crypt(body, length);
    if (socket.HandleCryptProtocol(id, crypt))
        return true;
    // A fresh stream over the same bytes, so the handshake reads from the start whatever the crypt
    // handler consumed.
    qnp::bistream handshake(body, length);
    return AnswerLobbyHandshake(socket, id, handshake, settings);
}
