/*
 * Runs a loopback test client. The constructor routes the socket's notifications to OnNote, which
 * answers the lobby handshake and speed-test bursts; the owner keeps the notes. The wait calls
 * pump events until a check over those notes holds. The read calls scan the notes in arrival
 * order, skip packets consumed by the crypt layer, and decode the index-th match. Set m_Login
 * before connecting, since the handshake reads it once the socket is ready.
 */
#include "lobby_test_client.h"

#include "qnp/json_helpers.h"
#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_login.h"
#include "server_fixture.h"

TestEnvironmentReady::TestEnvironmentReady()
{
    TestDataFolder();
}

CLobbyTestClient::CLobbyTestClient()
    : m_Socket(L"GameSocket", m_Owner.Window(), new qnp::CCryptV1, 1, 61440, true, true)
{
    m_Owner.m_Socket = &m_Socket;
    m_Owner.m_OnNotify = [this](const Notification& note) { OnNote(note); };
}

void CLobbyTestClient::Connect(uint16_t port)
{
    m_Socket.Connect("127.0.0.1", port);
}

qnp::CRespLobbyLogin CLobbyTestClient::ConnectAndLogIn(uint16_t port)
{
    Connect(port);
    qnp::CRespLobbyLogin reply;
    // The online list is waited for first, then the first recorded login reply is read; if either
    // fails, a default reply comes back.
    if (!WaitForPackage(qnp::PID_GAME_USERONLINE) || !ReadPackage(qnp::PID_RESPLOBBYLOGIN, reply))
        return {};
    return reply;
}

uint32_t CLobbyTestClient::LogInAs(uint16_t port, const std::string& account, const std::string& password)
{
    m_Login.account = account;
    m_Login.password = password;
    return ConnectAndLogIn(port).uid;
}

void CLobbyTestClient::OnNote(const Notification& note)
{
    if (note.code == SOCKNOTIFY_READY) {
        SendVersionRequest(m_Socket, m_Login);
        return;
    }
    if (note.code != SOCKNOTIFY_PACKET || note.consumedByCrypt)
        return;
    qnp::bistream in(note.body.data(), note.body.size());
    // Each true answer from the handshake helper is counted, and Logins() reports that count.
    if (AnswerLobbyHandshake(m_Socket, note.id, in, m_Login)) {
        ++m_LoginsSent;
    } else if (note.id == qnp::PID_TEST_SPEED && m_AnswerSpeedTest) {
        auto frame = std::make_unique<qnp::CTestSpeed>();
        frame->read(in);
        // Only the last frame of a burst is answered: with count 4, only index 3 goes on.
        if (frame->index + 1 != frame->count)
            return;
        frame->kind = 0;
        frame->flag = 0;
        frame->index = 0;
        // The echo carries one less remaining; once that reaches 0, e.g. from 1, nothing is sent
        // and the exchange ends.
        if (frame->remaining > 0)
            --frame->remaining;
        if (frame->remaining > 0)
            m_Socket.SendProtocol(*frame);
    }
}

bool CLobbyTestClient::WaitForPackage(uint16_t id, int count)
{
    // The count covers every matching package recorded so far, including those that came before
    // this call, not only new arrivals.
    return PumpUntil([&] { return CountPackages(id) >= count; });
}

bool CLobbyTestClient::WaitForClose()
{
    return PumpUntil([&] { return m_Owner.Count(SOCKNOTIFY_CLOSED) > 0; });
}

int CLobbyTestClient::CountPackages(uint16_t id) const
{
    int count = 0;
    for (const Notification& note : m_Owner.m_Notes)
        count += note.code == SOCKNOTIFY_PACKET && !note.consumedByCrypt && note.id == id;
    return count;
}

bool CLobbyTestClient::ReadPackage(uint16_t id, qnp::IProtocol& message, int index) const
{
    for (const Notification& note : m_Owner.m_Notes) {
        // index is only decremented on matching packets, so index 2 decodes the third match.
        if (note.code != SOCKNOTIFY_PACKET || note.consumedByCrypt || note.id != id || index-- > 0)
            continue;
        try {
            qnp::bistream in(note.body.data(), note.body.size());
            message.read(in);
            return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

std::vector<uint16_t> CLobbyTestClient::PackageIds() const
{
    std::vector<uint16_t> ids;
    for (const Notification& note : m_Owner.m_Notes)
        if (note.code == SOCKNOTIFY_PACKET && !note.consumedByCrypt)
            ids.push_back(note.id);
    return ids;
}

bool CLobbyTestClient::ReadJson(const std::string& proto, std::string& text, int index) const
{
    for (int i = 0; i < CountPackages(qnp::PID_PROTOCOL_JSON); ++i) {
        qnp::CProtocolJSON json;
        Json::Value command;
        if (ReadPackage(qnp::PID_PROTOCOL_JSON, json, i) && qnp::ParseJson(json.text, command) &&
            qnp::JsonString(command, "proto") == proto && index-- == 0) {
            text = json.text;
            return true;
        }
    }
    return false;
}

void CLobbyTestClient::Send(const Json::Value& command)
{
    m_Socket.SendJSON(0, qnp::WriteJson(command));
}

void CLobbyTestClient::Send(const qnp::IProtocol& message)
{
    m_Socket.SendProtocol(message);
}

int CLobbyTestClient::CountJson(const std::string& proto) const
{
    int count = 0;
    std::string text;
    // Reads index 0, 1, 2 and so on until one is missing, rescanning every package on each read.
    while (ReadJson(proto, text, count))
        ++count;
    return count;
}

Json::Value CLobbyTestClient::Json(const std::string& proto, int index)
{
    std::string text;
    // On timeout, text stays empty and the failure names the proto and index.
    EXPECT_TRUE(PumpUntil([&] { return ReadJson(proto, text, index); })) << proto << " " << index;
    Json::Value command;
    qnp::ParseJson(text, command);
    return command;
}
