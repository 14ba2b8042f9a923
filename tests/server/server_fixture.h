#pragma once
// A CServer run in-process on its own thread, on ports the system picks,
// with a data folder shared by the whole test program (so one CA, trusted
// through the client's "TlsCaFile" setting, serves every server started).

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/server.h"

// The data folder of this test program; made on first use, with the CA
// written and set as the clients' trusted CA file.
const std::string& TestDataFolder();

// Settings for a test server: free ports, cheap password hashes, the
// shared data folder, and an update folder of the test's own.
CServerOptions TestServerOptions();

class CRunningServer {
public:
    explicit CRunningServer(CServerOptions options = TestServerOptions());
    CRunningServer(CServerOptions options, const LoginGateLimits& gateLimits);
    ~CRunningServer();
    CRunningServer(const CRunningServer&) = delete;
    CRunningServer& operator=(const CRunningServer&) = delete;

    bool Started() const { return m_Started; }
    uint16_t LobbyPort() const { return m_Server.LobbyPort(); }
    uint16_t UpdatePort() const { return m_Server.UpdatePort(); }
    uint16_t GamePort() const { return m_Server.GamePort(); }
    // Only its thread-safe parts may be used while it runs (the password workers).
    CServer& Server() { return m_Server; }
    // Runs task on the server's thread at its loop's next round and waits
    // for it (with a hang guard); false when it did not run.
    bool OnLoop(const std::function<void(CServer&)>& task);

private:
    CServer m_Server;
    bool m_Started = false;
    std::thread m_Thread;
};

// Whether the online player uid is being shown the whole lobby and its
// socket has not taken it all yet (false when it is not online).
bool ShowsTheLobby(CRunningServer& server, uint32_t uid);

// What the server keeps unsent (CServerSession::UnsentBytes) for each
// session whose reading is held.
std::vector<size_t> UnsentWhileReadingHeld(CRunningServer& server);
// What a session holds back and how far it has read, as the tests of its
// bounds judge it.
struct SessionHold {
    size_t unsent = 0;        // CServerSession::UnsentBytes
    size_t filesWaiting = 0;  // files not yet written whole
    bool readingHeld = false;
    uint64_t bytesReceived = 0;  // inside TLS
};
// Each of the server's sessions once it has read all that their peers sent
// (sentBytes inside TLS in all) or holds reading for every one of them;
// empty when neither came within the hang guard.
std::vector<SessionHold> SessionsOnceReadOrHeld(CRunningServer& server, uint64_t sentBytes);
// What the server keeps unsent for each of them then.
std::vector<size_t> UnsentOnceReadOrHeld(CRunningServer& server, uint64_t sentBytes);
// Sends with send (the index counting from 0) a few KiB at a time, which the
// kernel's buffers take however little the server reads, until the server
// holds reading for sessions sessions or most were sent; how many were
// sent, or -1 when a send failed.
int SendUntilReadingHeld(CRunningServer& server, size_t sessions, int most, const std::function<bool(int index)>& send);

// Holds the server's only password worker until opened (at the latest when
// it goes, so the server's workers can stop). A hold that must hold at once
// returns when its job runs, so no job submitted after it can run before
// it; one queued behind the jobs waiting (in the lane given) returns when it
// is submitted.
class CWorkerHold {
public:
    enum class Start { Running, Queued };
    explicit CWorkerHold(CServer& server, Start start = Start::Running, HashLane lane = HashLane::Clean);
    ~CWorkerHold() { Open(); }
    CWorkerHold(const CWorkerHold&) = delete;
    CWorkerHold& operator=(const CWorkerHold&) = delete;

    // Submitted, and running when it had to.
    bool Held() const { return m_Held; }
    // Waits (with a hang guard) until the hold's job runs; false when it did not.
    bool Runs() const;
    void Open();

private:
    std::promise<void> m_Release;
    std::shared_future<void> m_Released;
    std::shared_future<void> m_Ran;
    bool m_Held = false;
    bool m_Opened = false;
};

// Adds an account to the shared data folder; returns its user id (0 on failure).
uint32_t AddTestAccount(const std::string& name, const std::string& password);
