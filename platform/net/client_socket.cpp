// CClientSocket: construction, connecting, the select events, TLS reads and
// writes, closing and the crypt exchange.

#include "platform/net/client_socket.h"

#include <algorithm>
#include <vector>

#include "platform/net/resolve_host.h"
#include "qnp/log.h"
#include "qnp/messages_control.h"
#include "util/ipv4.h"

namespace {

// Lets crypt read its key words from in, all or nothing: the cipher reads
// straight into its keys, so they are saved first and put back when the body
// ends early or does not read. False in that case.
bool ReadCipherKeys(qnp::ICrypt& crypt, qnp::bistream& in)
{
    std::vector<uint8_t> saved(PACKAGE_BUFFER_LEN);
    size_t savedLength = 0;
    try {
        qnp::bostream out(saved.data(), saved.size());
        crypt.write(out);
        savedLength = static_cast<size_t>(out.tell());
    } catch (...) {
        return false;
    }
    try {
        crypt.read(in);
        return true;
    } catch (...) {
        qnp::bistream back(saved.data(), savedLength);
        crypt.read(back);
        return false;
    }
}

}  // namespace

CClientSocket::CClientSocket(const std::wstring& name, HWND owner, qnp::ICrypt* crypt, int mode, int maxLength,
                             bool encrypt, bool varLength, IClock& clock)
    : m_Owner(owner),
      m_Crypt(crypt),
      m_MaxLength(maxLength),
      m_Name(name),
      m_Cipher(crypt),
      m_Received(m_Settings, &m_Cipher,
                 [this](const uint8_t* data, size_t length, size_t rawLength) { Deliver(data, length, rawLength); },
                 [this] { Close(true); }),
      m_Clock(clock)
{
    if (m_Crypt)
        m_Crypt->makeKeys(false);
    // Whatever mode and encrypt say: the crypt exchange is always answered and
    // the cipher step always off.
    m_Mode = 1;
    m_Cipher.m_Encrypt = false;
    m_Settings.varLength = varLength;
    if (!varLength && m_MaxLength > static_cast<int>(FIXED_PREFIX_LIMIT))
        m_MaxLength = static_cast<int>(FIXED_PREFIX_LIMIT);
}

CClientSocket::~CClientSocket()
{
    FreeTls(true);
    if (m_Socket != INVALID_SOCKET)
        CloseSocket(m_Socket);
}

void CClientSocket::FreeTls(bool shutdown)
{
    if (m_Tls && shutdown && m_HandshakeDone)
        SSL_shutdown(m_Tls.get());
    m_Tls.reset();
    m_HandshakeDone = false;
}

void CClientSocket::Connect(const std::string& host, uint16_t port)
{
    if (m_Socket != INVALID_SOCKET) {
        CloseSocket(m_Socket);
        m_Socket = INVALID_SOCKET;
    }
    // A fresh TLS object for every connect: a used one carries the old session's state.
    FreeTls(false);
    ++m_ConnectGeneration;
    m_TcpState = 0;

    // Empty queue and buffers, and dispatch on again: a pause the previous
    // connection left behind must not hold back this one's first replies.
    m_Received.Reset();
    m_Received.ShrinkBuffer(RETAINED_BUFFER_LEN);
    m_SendBuffer.Clear();
    m_SendBuffer.ShrinkTo(RETAINED_BUFFER_LEN);
    m_Cipher.m_Negotiated = false;
    m_Cipher.m_UseAES = false;
    m_Settings.crc = false;
    m_NotifyOnClose = true;
    m_Settings.compressMode = 0;
    m_Settings.compressLevel = 7;
    m_LastKeepAlive = m_Clock.GetTickCount();

    m_PeerName = host;
    m_Host = IsNumericHost(host) ? host : ResolveHost(host);
    m_Port = port;
    m_Socket = CreateTcpSocket();
    if (m_Socket == INVALID_SOCKET) {
        Log(3, "%s: no socket (error %d)", "CClientSocket::Connect", WSAGetLastError());
        return;
    }
    WSAAsyncSelect(m_Socket, m_Owner, WM_SOCKET_SELECT, FD_CONNECT | FD_CLOSE);
    // The TLS object comes when TCP is up (FD_CONNECT): the first connection
    // of the process loads the trusted certificates then, not while the
    // program is still starting, and a refused connection loads none.
    ConnectSocket(m_Socket, m_Host.c_str(), port);
}

void CClientSocket::Close(bool notify)
{
    CloseConnection(notify, CLOSE_NORMAL);
}

void CClientSocket::CloseOnBadInput(const char* why)
{
    if (m_Socket == INVALID_SOCKET)
        return;
    Log(3, "%s: %s from %s; connection closed", "CClientSocket", why, m_PeerName.c_str());
    CloseConnection(true, CLOSE_ERROR);
}

void CClientSocket::CloseConnection(bool notify, intptr_t reason)
{
    if (m_Socket == INVALID_SOCKET)
        return;
    m_State = SOCKSTATE_CLOSED;
    FreeTls(true);
    CloseSocket(m_Socket);
    m_Socket = INVALID_SOCKET;
    m_TcpState = 0;
    // Unread bytes stay until the next connect; memory beyond them goes back.
    m_Received.ShrinkBuffer(RETAINED_BUFFER_LEN);
    m_SendBuffer.ShrinkTo(RETAINED_BUFFER_LEN);
    if (notify)
        Notify(SOCKNOTIFY_CLOSED, {reason});
}

void CClientSocket::CloseOnError(intptr_t reason)
{
    FreeTls(false);
    if (m_Socket != INVALID_SOCKET)
        CloseSocket(m_Socket);
    m_Socket = INVALID_SOCKET;
    Notify(SOCKNOTIFY_CLOSED, {reason});
}

void CClientSocket::OnSelectEvent(WPARAM wParam, LPARAM lParam)
{
    if (wParam != m_Socket || m_Socket == INVALID_SOCKET)
        return;
    const WORD event = WSAGETSELECTEVENT(lParam);
    const WORD error = WSAGETSELECTERROR(lParam);
    const uint64_t generation = m_ConnectGeneration;
    // A handler may reconnect while this runs; then the new connection is left alone.
    auto unchanged = [&] { return generation == m_ConnectGeneration; };

    if (error != 0) {
        CloseOnError();
        return;
    }
    if (event & FD_READ) {
        if (!OnRead() && unchanged())
            Close(true);
    } else if (event & FD_WRITE) {
        if (!Flush() && unchanged())
            Close(true);
    } else if (event & FD_CONNECT) {
        m_TcpState = 1;
        // The process's shared context: the trusted certificates are loaded
        // once, not per connection, and a changed "TlsCaFile" applies from here on.
        m_Tls = CreateClientTls(SharedClientTlsContext().get(), m_Socket, m_PeerName);
        WSAAsyncSelect(m_Socket, m_Owner, WM_SOCKET_SELECT, FD_READ | FD_WRITE | FD_CLOSE);
        m_State = SOCKSTATE_CONNECTED;
        m_LastKeepAlive = m_Clock.GetTickCount();
    } else if (event & FD_CLOSE) {
        // What came before the close is read and delivered first, an event's
        // share at a time; the connection closes once it is all read.
        m_TcpState = 2;
        const ReadOutcome outcome = ReadAvailable();
        if (!unchanged())
            return;
        if (outcome == ReadOutcome::LimitReached)
            PostReadContinuation();
        else
            Close(m_NotifyOnClose);
    }
}

bool CClientSocket::PollHandshake()
{
    if (m_HandshakeDone)
        return true;
    if (m_TcpState == 0)
        return false;  // the handshake starts once TCP is up
    if (!m_Tls)
        return true;
    WSASetLastError(0);
    int result = SSL_do_handshake(m_Tls.get());
    if (result != 1) {
        // Fail closed: a handshake that cannot finish (certificate, name, protocol) ends the connection.
        int error = TlsLastError(m_Tls.get(), result);
        if (error != WSAEWOULDBLOCK) {
            const long verified = SSL_get_verify_result(m_Tls.get());
            Log(4, "%s: TLS handshake with %s failed (error %d, certificate check %ld)", "CClientSocket::PollHandshake",
                m_PeerName.c_str(), error, verified);
            CloseOnError(verified == X509_V_OK ? CLOSE_ERROR : CLOSE_CERTIFICATE);
        }
        return false;
    }
    m_HandshakeDone = true;
    m_State = SOCKSTATE_READY;
    m_Cipher.m_Negotiated = true;
    const uint64_t generation = m_ConnectGeneration;
    Notify(SOCKNOTIFY_READY);
    if (generation != m_ConnectGeneration || m_Socket == INVALID_SOCKET)
        return false;
    // What was sent during the handshake leaves now.
    if (m_SendBuffer.Size() > 0)
        Flush();
    return generation == m_ConnectGeneration && m_Socket != INVALID_SOCKET;
}

bool CClientSocket::OnRead()
{
    switch (ReadAvailable()) {
    case ReadOutcome::LimitReached:
        PostReadContinuation();
        return true;
    case ReadOutcome::Failed:
        return false;
    case ReadOutcome::Drained:
        break;
    }
    return true;
}

CClientSocket::ReadOutcome CClientSocket::ReadAvailable()
{
    if (!PollHandshake())
        return ReadOutcome::Drained;  // still handshaking; nothing to read yet
    const uint64_t generation = m_ConnectGeneration;
    size_t taken = 0;
    int result = 0;
    while (taken < READ_EVENT_LIMIT) {
        WSASetLastError(0);
        const size_t want = std::min(READ_CHUNK_LEN, READ_EVENT_LIMIT - taken);
        if (!m_Tls) {
            result = -1;
            break;
        }
        // TLS writes the bytes straight behind the receive buffer's data.
        result = SSL_read(m_Tls.get(), m_Received.ReceiveRoom(want), static_cast<int>(want));
        if (result <= 0)
            break;
        m_Received.CommitReceived(static_cast<size_t>(result));
        m_BytesReceived += static_cast<uint32_t>(result);
        taken += static_cast<size_t>(result);
        // Cut after every chunk: whole packages go out at once, and a length
        // prefix that announces too much is refused before more is buffered.
        const bool usable = m_Received.ParseReceived();
        if (generation != m_ConnectGeneration || m_Socket == INVALID_SOCKET)
            return ReadOutcome::Drained;  // a handler closed or reconnected meanwhile
        if (!usable) {
            CloseOnBadInput("package announced above the limit");
            return ReadOutcome::Failed;
        }
    }
    if (result > 0)
        return ReadOutcome::LimitReached;
    if (m_TcpState != 1)
        return ReadOutcome::Failed;  // the peer has closed
    if (result < 0) {
        int error = TlsLastError(m_Tls.get(), result);
        if (error == WSAENOTCONN)
            return ReadOutcome::Drained;
        if (error != WSAEWOULDBLOCK)
            return ReadOutcome::Failed;
    }
    return ReadOutcome::Drained;
}

void CClientSocket::PostReadContinuation()
{
    if (m_Socket == INVALID_SOCKET)
        return;
    const long event = m_TcpState == 1 ? FD_READ : FD_CLOSE;
    PostMessage(m_Owner, WM_SOCKET_SELECT, m_Socket, WSAMAKESELECTREPLY(event, 0));
}

bool CClientSocket::Flush()
{
    if (!PollHandshake())
        return true;
    while (m_SendBuffer.Size() > 0) {
        WSASetLastError(0);
        int result = m_Tls ? SSL_write(m_Tls.get(), m_SendBuffer.Data(), static_cast<int>(m_SendBuffer.Size())) : -1;
        if (result <= 0)
            return TlsLastError(m_Tls.get(), result) == WSAEWOULDBLOCK;
        m_SendBuffer.Pop(static_cast<size_t>(result));
        m_BytesSent += static_cast<uint32_t>(result);
    }
    return true;
}

void CClientSocket::FlushWait()
{
    if (!IsConnected())
        return;
    for (DWORD waited = 0; waited < FLUSH_WAIT_LIMIT_MS; waited += 10) {
        Sleep(10);
        if (!Flush() || m_SendBuffer.Size() == 0)
            return;
    }
    Log(4, "%s: peer not reading, %u bytes left unsent", "CClientSocket::FlushWait",
        static_cast<unsigned>(m_SendBuffer.Size()));
}

bool CClientSocket::IsConnected() const
{
    return m_TcpState == 1 && m_Socket != INVALID_SOCKET && m_HandshakeDone;
}

void CClientSocket::SendCheckAct()
{
    // Tick counts wrap; their unsigned difference does not mind.
    const DWORD now = m_Clock.GetTickCount();
    if (now - m_LastKeepAlive < KEEP_ALIVE_INTERVAL_MS || !m_AutoKeepAlive || !IsConnected() ||
        (m_State != SOCKSTATE_READY && m_State != SOCKSTATE_LOGIN))
        return;
    qnp::CCheckAct keepAlive;
    keepAlive.tick = now;
    SendProtocol(keepAlive);
    m_LastKeepAlive = now;
}

bool CClientSocket::HandleCryptProtocol(uint16_t id, qnp::bistream& in)
{
    if (m_Mode != 1)
        return false;
    if (id == qnp::PID_RESPCRYPTCODE) {
        // Key words still queued behind a version mismatch arrive after the
        // close; they must not report a closed connection ready again.
        if (m_State == SOCKSTATE_CLOSED)
            return true;
        if (m_Crypt && IsProtocolAllowed(*m_Crypt) && !ReadCipherKeys(*m_Crypt, in)) {
            CloseOnBadInput("key words cut short");
            return true;
        }
        m_State = SOCKSTATE_READY;
        m_Cipher.m_Negotiated = true;
        Notify(SOCKNOTIFY_READY);
        return true;
    }
    if (id == qnp::PID_RESPCRYPTVER) {
        // Read whole before anything changes: a body cut short closes the
        // connection and leaves no half-begun exchange behind.
        qnp::CRespCryptVer server;
        try {
            server.read(in);
        } catch (const qnp::biosexception&) {
            CloseOnBadInput("crypt version cut short");
            return true;
        }
        const uint16_t own = m_Crypt ? m_Crypt->version() : 0;
        m_State = SOCKSTATE_WAITCRYPT;
        if (server.version != own) {
            Notify(SOCKNOTIFY_CRYPTVER);
            Close(true);
        } else if (own == 0) {
            m_State = SOCKSTATE_READY;
            m_Cipher.m_Negotiated = true;
            Notify(SOCKNOTIFY_READY);
        }
        return true;
    }
    return false;
}

void CClientSocket::Notify(WPARAM code, std::initializer_list<intptr_t> params)
{
    const std::array<intptr_t, NOTIFY_PARAM_COUNT> outer = m_NotifyParams;
    std::copy(params.begin(), params.end(), m_NotifyParams.begin());
    SendMessage(m_Owner, WM_SOCKET_NOTIFY, code, reinterpret_cast<LPARAM>(this));
    m_NotifyParams = outer;
}

intptr_t CClientSocket::GetParam(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < NOTIFY_PARAM_COUNT ? m_NotifyParams[static_cast<size_t>(index)] : 0;
}
