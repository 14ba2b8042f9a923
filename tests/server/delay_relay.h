#pragma once
// A relay on loopback between clients and a server port, for clients on a
// distant line: it accepts any number of connections on a port of its own,
// connects each to the server from one source address (so the server sees
// each client at that address), and passes the bytes of each direction on
// delayMs after it read them. While held, it passes nothing of what a
// client sends after its first bytes (a TLS client's hello): the rest waits
// in the relay, in order, so the client's handshake stops half-way; what
// the server sends passes. When one side ends its sending, the other side's socket is
// told so once what came before has passed; a side that resets ends both.
//
// Each connection has two threads of its own; the destructor ends them all.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDelayRelay {
public:
    CDelayRelay(uint16_t serverPort, std::string sourceAddress, int delayMs, bool held = false);
    ~CDelayRelay();
    CDelayRelay(const CDelayRelay&) = delete;
    CDelayRelay& operator=(const CDelayRelay&) = delete;

    // The port clients connect to on 127.0.0.1 (0 when it could not listen).
    uint16_t Port() const { return m_Port; }
    // Connections the relay has accepted and connected to the server.
    int Connected() const { return m_Connected; }
    // Waits (with a hang guard of 20 s) until count connections are
    // connected, or until bytes the server sent have passed.
    bool WaitForConnected(int count);
    bool WaitForServerBytes();
    // Passes on what the clients sent and send from now on.
    void Release();

private:
    struct Pair;
    void AcceptLoop();
    void Pass(int from, int to, bool fromClient);

    const uint16_t m_ServerPort;
    const std::string m_SourceAddress;
    const int m_DelayMs;
    int m_ListenFd = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<int> m_Connected{0};
    std::atomic<bool> m_ServerSent{false};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Held = false;
    std::vector<std::unique_ptr<Pair>> m_Pairs;
    std::vector<std::thread> m_Threads;
    std::thread m_Acceptor;
};
