/*
 * Stands in for a client connection in tests. Each call records a line, and SendProtocol
 * serializes the message into bytes kept in m_SentPackages. Setters such as Connect and SetState
 * store what the header's getters return. SendJSON builds a message and goes through SendProtocol,
 * so a JSON send shows up both as a package and in m_SentJson.
 */
#include "tests/client/support/CRecordingClientSocket.h"

#include "qnp/messages_control.h"

void CRecordingClientSocket::Connect(const std::string& host, uint16_t port)
{
    m_Host = host;
    m_Port = port;
    Record("Connect", host, port);
}

void CRecordingClientSocket::Close(bool notify)
{
    m_Connected = false;
    Record("Close", notify);
}

void CRecordingClientSocket::SetState(uint8_t state)
{
    m_State = state;
    Record("SetState", state);
}

void CRecordingClientSocket::SendCheckAct()
{
    Record("SendCheckAct");
}

bool CRecordingClientSocket::SendProtocol(const qnp::IProtocol& message)
{
    // Large enough for any message body (the frame limit is far below).
    std::vector<uint8_t> buffer(1 << 20);
    qnp::bostream out(buffer.data(), buffer.size());
    // The line is recorded before writing. A message whose write throws, or that m_SendResult
    // refuses, still leaves its line.
    Record("SendProtocol", message.id());
    try {
        out << message.id();
        message.write(out);
    } catch (...) {
        // A message that cannot be written is not sent, as on a connection.
        return false;
    }
    // Trims the buffer to the bytes actually written: the id, then the body.
    buffer.resize(static_cast<size_t>(out.tell()));
    // With m_SendResult false, the message is still written but is neither stored nor reported as
    // sent.
    if (!m_SendResult)
        return false;
    m_SentPackages.push_back(std::move(buffer));
    return true;
}

bool CRecordingClientSocket::SendJSON(uint16_t subId, const std::string& text)
{
    // An over-long text records its own line and never reaches SendProtocol. Otherwise only the
    // SendProtocol line is recorded.
    if (text.size() > qnp::CProtocolJSON::MAX_TEXT) {
        Record("SendJSON", subId, "(too long)");
        return false;
    }
    qnp::CProtocolJSON message;
    message.subId = subId;
    message.text = text;
    bool sent = SendProtocol(message);
    if (sent)
        m_SentJson.push_back(text);
    return sent;
}

bool CRecordingClientSocket::HandleCryptProtocol(uint16_t id, qnp::bistream&)
{
    return m_CryptIds.count(id) != 0;
}

void CRecordingClientSocket::PauseDispatch()
{
    Record("PauseDispatch");
}

void CRecordingClientSocket::ResumeDispatch()
{
    Record("ResumeDispatch");
}

void CRecordingClientSocket::SetCRC(bool crc)
{
    Record("SetCRC", crc);
}

void CRecordingClientSocket::SetCompressMode(int mode)
{
    Record("SetCompressMode", mode);
}

void CRecordingClientSocket::SetCompressLevel(int level)
{
    Record("SetCompressLevel", level);
}

void CRecordingClientSocket::SetCryptNegotiated(bool negotiated)
{
    Record("SetCryptNegotiated", negotiated);
}

void CRecordingClientSocket::SetAES(bool useAES)
{
    Record("SetAES", useAES);
}

std::vector<uint16_t> CRecordingClientSocket::SentIds() const
{
    std::vector<uint16_t> ids;
    for (const std::vector<uint8_t>& package : m_SentPackages)
        ids.push_back(static_cast<uint16_t>(package[0] | (package[1] << 8)));
    return ids;
}
