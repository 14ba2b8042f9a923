#pragma once
// A loopback TLS server for the connection tests. It listens on 127.0.0.1 at
// a free port and serves one connection per Serve call in a thread of its
// own: the TLS handshake, then the test's script with blocking reads and
// writes of packages (variable-length prefix). Reads give up after a few
// seconds so a broken test ends instead of hanging.

#include <openssl/ssl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qnp/frame.h"
#include "qnp/openssl_ptr.h"

using Bytes = std::vector<uint8_t>;

// The server side of one accepted connection.
class CPeerConnection {
public:
    explicit CPeerConnection(SSL* tls) : m_Tls(tls) {}

    // Both false when the stream failed before all was written.
    bool SendPackage(uint16_t id, const Bytes& body);
    bool SendRaw(const Bytes& bytes);
    // The next package's id and body; false when the stream ends first.
    bool ReadPackage(uint16_t& id, Bytes& body);
    FrameSettings m_Settings;

private:
    SSL* m_Tls;  // owned by CTlsTestPeer's serving thread
    Bytes m_Pending;
};

class CTlsTestPeer {
public:
    CTlsTestPeer(const std::string& certFile, const std::string& keyFile);
    ~CTlsTestPeer();
    CTlsTestPeer(const CTlsTestPeer&) = delete;
    CTlsTestPeer& operator=(const CTlsTestPeer&) = delete;

    uint16_t Port() const { return m_Port; }
    // Accepts the next connection; when its handshake succeeds, runs script
    // and closes the connection (close_notify, then the socket) afterwards.
    void Serve(std::function<void(CPeerConnection&)> script);
    // Waits for the connection being served to finish; whether the handshake succeeded.
    bool Finish();

private:
    TlsContextPtr m_Context;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::thread m_Thread;
    bool m_HandshakeSucceeded = false;
};

// A port on 127.0.0.1 on which nothing listens.
uint16_t RefusingPort();
