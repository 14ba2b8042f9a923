#pragma once
// CClientSocket: one client connection to a server. TCP through the
// WinSock-style sockets of winsock.h, TLS on top (tls_transport.h), and the
// package frame of qnp/frame.h inside TLS.
//
// Life of a connection:
//   Connect       socket open, connect running; the state byte keeps its value
//   FD_CONNECT    SOCKSTATE_CONNECTED; the TLS handshake runs on the next events
//   handshake     SOCKSTATE_READY and SOCKNOTIFY_READY (the owner sends its first request)
//   crypt exchange (optional, from the server): id 2 with the server's crypt
//                 version -> SOCKSTATE_WAITCRYPT; equal non-zero versions wait
//                 for id 4 with the six key words -> SOCKSTATE_READY and a
//                 second SOCKNOTIFY_READY; both 0 -> ready at once; different
//                 -> SOCKNOTIFY_CRYPTVER, then closed
//   Close         SOCKSTATE_CLOSED; SOCKNOTIFY_CLOSED with CLOSE_NORMAL when asked
//   error event   only the socket closes (and its TLS object is freed);
//                 SOCKNOTIFY_CLOSED with CLOSE_ERROR; the state byte stays
//                 until the next connect event
//   bad input     a package announced above MAX_PACKAGE_LEN, or a crypt
//                 exchange message too short to read: SOCKSTATE_CLOSED and
//                 SOCKNOTIFY_CLOSED with CLOSE_ERROR
// A TLS handshake that fails for good (certificate, name, protocol) ends like
// an error event, with CLOSE_CERTIFICATE when the server's certificate did
// not pass the check (not trusted, expired, another name). Every connect starts with dispatch enabled, whatever the
// previous connection left paused.
//
// Reading: one read event takes at most READ_EVENT_LIMIT bytes from TLS,
// cutting and delivering the whole packages after every chunk, so an
// oversized announcement is refused with at most one chunk buffered. When
// the limit ends an event, the connection posts itself the next one (bytes
// held inside TLS wake no socket notifier), and the event loop runs what
// else waits in between.
//
// Keep-alive: SendCheckAct, called about once a second, sends CCheckAct when
// 40 seconds have passed since the last one (or the connect) in
// SOCKSTATE_READY or SOCKSTATE_LOGIN. The interval is measured on the
// clock's tick count, which only moves forward; calendar time may be set back.
//
// Thread affinity: the UI thread. Notifications are sent synchronously, so
// the owner's handlers run inside OnSelectEvent, SendProtocol, PollHandshake
// or DispatchQueue; they may send, close or reconnect this connection, never
// destroy it.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/win32.h"
#include "platform/net/IClientSocket.h"
#include "platform/net/socket_notify.h"
#include "platform/net/tls_transport.h"
#include "platform/net/winsock.h"
#include "qnp/aes.h"
#include "qnp/cipher_step.h"
#include "qnp/datastream.h"
#include "qnp/frame.h"
#include "qnp/icrypt.h"
#include "qnp/receive_queue.h"

// Longest FlushWait before it gives up on a peer that stopped reading.
constexpr DWORD FLUSH_WAIT_LIMIT_MS = 2000;
constexpr DWORD KEEP_ALIVE_INTERVAL_MS = 40000;
// Most bytes one read event takes from TLS.
constexpr size_t READ_EVENT_LIMIT = 64 * 1024;
// Buffer memory a closed or fresh connection keeps.
constexpr size_t RETAINED_BUFFER_LEN = 64 * 1024;

class CClientSocket : public IClientSocket {
public:
    // crypt is owned from here on. mode is always 1 and encrypt always off,
    // whatever is passed; without the variable-length prefix maxLength is
    // capped at FIXED_PREFIX_LIMIT. clock must outlive the connection.
    CClientSocket(const std::wstring& name, HWND owner, qnp::ICrypt* crypt, int mode, int maxLength, bool encrypt,
                  bool varLength, IClock& clock = SystemClock());
    ~CClientSocket() override;
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // Transport.
    void Connect(const std::string& host, uint16_t port) override;
    void Close(bool notify) override;
    void OnSelectEvent(WPARAM wParam, LPARAM lParam);
    bool OnRead();
    bool Flush();
    bool PollHandshake();
    void FlushWait() override;
    bool IsConnected() const override;
    void SendCheckAct() override;
    bool HandleCryptProtocol(uint16_t id, qnp::bistream& in) override;
    uint8_t GetState() const override { return m_State; }
    void SetState(uint8_t state) override { m_State = state; }
    std::string GetHost() const override { return m_Host; }
    uint16_t GetPort() const override { return m_Port; }
    SOCKET GetSocket() const { return m_Socket; }
    const std::wstring& GetName() const override { return m_Name; }

    // Frame, send and receive.
    bool SendProtocol(const qnp::IProtocol& message) override;
    bool SendJSON(uint16_t subId, const std::string& text) override;
    bool AppendSend(const uint8_t* bytes, size_t n);
    PackageLength ParseLength(const uint8_t* bytes, size_t count) const;
    bool ParseReceived() { return m_Received.ParseReceived(); }
    void DispatchQueue() { m_Received.DispatchQueue(); }
    void ClearQueue() { m_Received.ClearQueue(); }
    void PauseDispatch() override { m_Received.PauseDispatch(); }
    void ResumeDispatch() override { m_Received.ResumeDispatch(); }
    // Valid only during a WM_SOCKET_NOTIFY call; index 0 may carry a pointer.
    intptr_t GetParam(int index) const override;
    bool IsVarLength() const override { return m_Settings.varLength; }
    bool IsCRC() const override { return m_Settings.crc; }
    void SetCRC(bool crc) override { m_Settings.crc = crc; }
    void SetCompressMode(int mode) override { m_Settings.compressMode = mode; }
    void SetCompressLevel(int level) override { m_Settings.compressLevel = level; }
    void SetCryptNegotiated(bool negotiated) override { m_Cipher.m_Negotiated = negotiated; }
    void SetAES(bool useAES) override { m_Cipher.m_UseAES = useAES; }
    AesContext* GetSendAES() override { return &m_Cipher.m_SendAES; }
    AesContext* GetRecvAES() override { return &m_Cipher.m_RecvAES; }
    bool IsProtocolAllowed(const qnp::IProtocol& message) const override;

    // Statistics.
    uint32_t GetBytesSent() const { return m_BytesSent; }
    uint32_t GetBytesReceived() const { return m_BytesReceived; }
    uint32_t GetPackagesSent() const { return m_PackagesSent; }
    uint32_t GetPackagesReceived() const { return m_Received.PackagesReceived(); }
    size_t GetPendingSendSize() const { return m_SendBuffer.Size(); }
    size_t GetReceiveCapacity() const { return m_Received.BufferCapacity(); }
    // The TLS context of the current connection's TLS object, null without one.
    const SSL_CTX* GetTlsContext() const { return m_Tls ? SSL_get_SSL_CTX(m_Tls.get()) : nullptr; }

private:
    enum class ReadOutcome {
        Drained,       // TLS has nothing more for now (or a handler closed or reconnected)
        LimitReached,  // READ_EVENT_LIMIT bytes taken; more may be waiting
        Failed,        // the read failed or the peer has closed
    };
    // Reads and cuts up to READ_EVENT_LIMIT bytes. A stream announcing an
    // oversized package is closed here with CLOSE_ERROR (and reads as Failed).
    ReadOutcome ReadAvailable();
    // Posts the event that carries on reading where the limit stopped this
    // one. It is posted whatever the socket notifier may report as well: a
    // read event that finds nothing costs one empty TLS read.
    void PostReadContinuation();
    // Closes for input the connection cannot use: SOCKSTATE_CLOSED and
    // CLOSE_ERROR. Nothing happens when the socket is already closed.
    void CloseOnBadInput(const char* why);
    // Close with the given reason when notify is set.
    void CloseConnection(bool notify, intptr_t reason);

    // Sends code to the owner with the given leading parameters. A handler may
    // run a nested message loop that delivers further notifications; the
    // parameters in place before this one come back afterwards, so an outer
    // handler still reads its own through GetParam.
    void Notify(WPARAM code, std::initializer_list<intptr_t> params = {});
    void Deliver(const uint8_t* data, size_t length, size_t rawLength);
    // Closes only the socket and its TLS object and reports reason.
    void CloseOnError(intptr_t reason = CLOSE_ERROR);
    void FreeTls(bool shutdown);

    HWND m_Owner;
    SOCKET m_Socket = INVALID_SOCKET;
    std::unique_ptr<qnp::ICrypt> m_Crypt;
    int m_Mode = 1;
    int m_MaxLength;
    std::wstring m_Name;
    uint8_t m_State = SOCKSTATE_CLOSED;
    CDataStream m_SendBuffer{256};
    std::unique_ptr<uint8_t[]> m_SendWork;  // PACKAGE_WORK_LEN bytes, made at the first send
    FrameSettings m_Settings;
    CCipherStep m_Cipher;
    CReceiveQueue m_Received;
    bool m_NotifyOnClose = true;
    int m_TcpState = 0;  // 0 not connected, 1 connected, 2 closed by the peer
    bool m_AutoKeepAlive = true;
    DWORD m_LastKeepAlive = 0;  // tick count of the last keep-alive or connection event
    static constexpr size_t NOTIFY_PARAM_COUNT = 11;
    std::array<intptr_t, NOTIFY_PARAM_COUNT> m_NotifyParams{};
    std::string m_Host;      // dotted address after resolution
    std::string m_PeerName;  // what the caller gave: the name the certificate must carry
    uint16_t m_Port = 0;
    uint32_t m_BytesSent = 0;
    uint32_t m_BytesReceived = 0;
    uint32_t m_PackagesSent = 0;
    TlsPtr m_Tls;  // holds its own reference to the shared client context
    bool m_HandshakeDone = false;
    IClock& m_Clock;
    // Counts connects, so a caller can tell that a handler reconnected meanwhile.
    uint64_t m_ConnectGeneration = 0;
};
