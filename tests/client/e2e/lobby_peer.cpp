/*
 * Logs one lobby peer in over its own socket. The owner window's callback passes select events to
 * the socket. On a ready notice it sends the version request. On a packet it splits off the
 * two-byte id and calls OnPackage, which gives crypt packages to the socket unrecorded, records
 * the rest, answers the handshake, keeps the login reply and hands anything else to OnMessage.
 */
#include "lobby_peer.h"

#include "platform/net/socket_notify.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_login.h"
#include "qnp/streams.h"

CLobbyPeer::CLobbyPeer(const std::string& account, const std::string& password)
{
    m_Login.account = account;
    m_Login.password = password;
    // Until m_Socket is assigned below, the null check makes the callback ignore every message.
    m_Owner = CreateWindowHandle([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_SOCKET_SELECT && m_Socket && wParam == static_cast<WPARAM>(m_Socket->GetSocket())) {
            m_Socket->OnSelectEvent(wParam, lParam);
        } else if (message == WM_SOCKET_NOTIFY && m_Socket && lParam == reinterpret_cast<LPARAM>(m_Socket)) {
            if (wParam == SOCKNOTIFY_READY) {
                SendVersionRequest(*m_Socket, m_Login);
            } else if (wParam == SOCKNOTIFY_PACKET) {
                const auto* data = reinterpret_cast<const uint8_t*>(m_Socket->GetParam(0));
                const auto length = static_cast<size_t>(m_Socket->GetParam(1));
                if (data && length >= 2)
                    OnPackage(static_cast<uint16_t>(data[0] | data[1] << 8), data + 2, length - 2);
            }
        }
        return 0;
    });
    m_Socket = new CClientSocket(L"GameSocket", m_Owner, new qnp::CCryptV1, 1, 61440, true, true);
}

CLobbyPeer::~CLobbyPeer()
{
    // The window is destroyed before the socket is deleted, so its callback never reaches a freed
    // socket.
    m_Socket->Close(false);
    DestroyWindow(m_Owner);
    delete m_Socket;
}

void CLobbyPeer::Connect(uint16_t port)
{
    m_Socket->Connect("127.0.0.1", port);
}

void CLobbyPeer::OnPackage(uint16_t id, const uint8_t* body, size_t length)
{
    {
        qnp::bistream in(body, length);
        if (m_Socket->HandleCryptProtocol(id, in))
            return;
    }
    // Recording comes before the handshake answer, so CountPackages also counts handshake and
    // login replies.
    m_Packages.push_back({id, std::vector<uint8_t>(body, body + length)});
    try {
        qnp::bistream in(body, length);
        if (AnswerLobbyHandshake(*m_Socket, id, in, m_Login))
            return;
        if (id == qnp::PID_RESPLOBBYLOGIN) {
            qnp::bistream reply(body, length);
            qnp::CRespLobbyLogin login;
            login.read(reply);
            m_LoginResult = login.result;
            // A refusal sets m_LoginResult but leaves m_Uid at 0, so LoggedIn stays false.
            if (login.result == 0)
                m_Uid = login.uid;
            return;
        }
        qnp::bistream message(body, length);
        OnMessage(id, message);
    } catch (...) {
        // A package the peer cannot read is only recorded.
    }
}

int CLobbyPeer::CountPackages(uint16_t id) const
{
    int count = 0;
    for (const Package& package : m_Packages)
        count += package.m_Id == id;
    return count;
}

void CLobbyPeer::SendCommandLine(const std::string& text, uint64_t stamp)
{
    qnp::CChatMsg line;
    line.scope = 3;
    line.stamp = stamp;
    line.fromUid = m_Uid;
    line.text = text;
    Send(line);
}
