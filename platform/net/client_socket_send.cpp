// CClientSocket: the send path, from a message object to bytes queued for TLS,
// and the delivery of received packages to the owner.

#include <memory>

#include "platform/net/client_socket.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"

bool CClientSocket::SendProtocol(const qnp::IProtocol& message)
{
    if (m_Socket == INVALID_SOCKET || !IsProtocolAllowed(message))
        return false;
    // The connection's one work buffer: a package is copied out of it into the
    // send buffer before anything runs that could send again (Flush may notify).
    if (!m_SendWork)
        m_SendWork.reset(new uint8_t[PACKAGE_WORK_LEN]);
    uint8_t* work = m_SendWork.get();
    const size_t offset = PackageIdOffset(m_Settings);
    size_t written = 0;
    // A message that cannot write itself sends nothing; no exception leaves here.
    try {
        qnp::bostream out(work + offset, PACKAGE_BUFFER_LEN - offset);
        out << message.id();
        message.write(out);
        written = static_cast<size_t>(out.tell());
    } catch (const qnp::biosexception& error) {
        Log(3, "%s: message %d does not fit (biosexception %d)", "CClientSocket::SendProtocol", message.id(), error.code);
        return false;
    } catch (const qnp::protocolexception& error) {
        Log(3, "%s: message %d breaks a limit (protocolexception %d)", "CClientSocket::SendProtocol", message.id(),
            error.code);
        return false;
    } catch (...) {
        Log(3, "%s: message %d failed to write", "CClientSocket::SendProtocol", message.id());
        return false;
    }
    std::span<const uint8_t> package = SealPackage(work, written, message.compressible(), m_Settings, &m_Cipher);
    bool sent = AppendSend(package.data(), package.size());
    ++m_PackagesSent;
    return sent;
}

bool CClientSocket::SendJSON(uint16_t subId, const std::string& text)
{
    if (text.size() >= 0x8000)
        return false;
    qnp::CProtocolJSON message;
    message.subId = subId;
    message.text = text;
    return SendProtocol(message);
}

bool CClientSocket::AppendSend(const uint8_t* bytes, size_t n)
{
    m_SendBuffer.Append(bytes, n);
    return Flush();
}

PackageLength CClientSocket::ParseLength(const uint8_t* bytes, size_t count) const
{
    return ::ParseLength(bytes, count, m_Settings.varLength);
}

bool CClientSocket::IsProtocolAllowed(const qnp::IProtocol&) const
{
    return true;
}

void CClientSocket::Deliver(const uint8_t* data, size_t length, size_t rawLength)
{
    Notify(SOCKNOTIFY_PACKET,
           {reinterpret_cast<intptr_t>(data), static_cast<intptr_t>(length), static_cast<intptr_t>(rawLength)});
}
