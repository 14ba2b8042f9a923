#pragma once
// A loopback TCP relay that stands between a client and a server and cuts
// the connection in the middle: it forwards both ways until it has passed
// cutAfter bytes from the server to the client, then closes both ends at
// once (no TLS close_notify reaches the client), as a link that breaks or
// a server that goes would. It serves one connection, on a thread of its
// own, and stops with the object.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

class CCuttingRelay {
public:
    CCuttingRelay(uint16_t serverPort, size_t cutAfter);
    ~CCuttingRelay();
    CCuttingRelay(const CCuttingRelay&) = delete;
    CCuttingRelay& operator=(const CCuttingRelay&) = delete;

    // The port on 127.0.0.1 the client connects to; 0 when it could not listen.
    uint16_t Port() const { return m_Port; }
    // It has cut the connection.
    bool Cut() const { return m_Cut; }

private:
    void Run(uint16_t serverPort, size_t cutAfter);

    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Cut{false};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
