#pragma once
// Another player in the lobby for the end-to-end tests: a CClientSocket with
// an owner window of its own that logs in as the main window does (version
// request, crypt change, login) and records every package it receives.

#include <cstdint>
#include <string>
#include <vector>

#include "lobby_handshake.h"
#include "platform/core/win32.h"
#include "platform/net/client_socket.h"
#include "qnp/protocolbase.h"
#include "qnp/streams.h"

class CLobbyPeer {
public:
    CLobbyPeer(const std::string& account, const std::string& password);
    virtual ~CLobbyPeer();
    CLobbyPeer(const CLobbyPeer&) = delete;
    CLobbyPeer& operator=(const CLobbyPeer&) = delete;

    void Connect(uint16_t port);
    // The login reply arrived with result 0.
    bool LoggedIn() const { return m_Uid != 0; }
    // The login reply's result; -1 while none arrived.
    int LoginResult() const { return m_LoginResult; }
    uint32_t Uid() const { return m_Uid; }
    bool Send(const qnp::IProtocol& message) { return m_Socket->SendProtocol(message); }
    // A command line as the command window sends it: lobby scope, the
    // command id in the stamp.
    void SendCommandLine(const std::string& text, uint64_t stamp);
    void Close() { m_Socket->Close(false); }
    int CountPackages(uint16_t id) const;

protected:
    // A package other than the handshake's, after it was recorded.
    virtual void OnMessage(uint16_t id, qnp::bistream& body) {}
    CClientSocket& Socket() { return *m_Socket; }

private:
    struct Package {
        uint16_t m_Id;
        std::vector<uint8_t> m_Body;
    };
    void OnPackage(uint16_t id, const uint8_t* body, size_t length);

    LoginSettings m_Login;
    HWND m_Owner = nullptr;
    CClientSocket* m_Socket = nullptr;  // owned here; freed after the owner window
    std::vector<Package> m_Packages;
    uint32_t m_Uid = 0;
    int m_LoginResult = -1;
};
