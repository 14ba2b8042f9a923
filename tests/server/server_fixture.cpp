/*
 * Starts a CServer in-process on a thread of its own and gives tests ways to look into it and
 * steer it. Each query (ShowsTheLobby, the unsent and hold readers) runs its lambda on the
 * server's loop through OnLoop and waits up to 20 seconds for it. CWorkerHold blocks a password
 * worker with a job that waits on a shared future until Open. TestDataFolder builds one data
 * folder and CA the first time it is called, and every later TestServerOptions and AddTestAccount
 * call reuses it.
 */
#include "server_fixture.h"

#include <chrono>
#include <future>
#include <memory>

#include "net_test_support.h"
#include "server/account_store.h"
#include "server/certificate_authority.h"
#include "server/server_session.h"
#include "util/settings.h"

const std::string& TestDataFolder()
{
    // A function-local static, so the folder, the certificates and the TlsCaFile setting are made
    // once per test program, even when servers start from several threads.
    static const std::string folder = [] {
        EnsureApplication();
        std::string made = MakeTempFolder("server");
        ServerCertificateFiles files;
        std::string error;
        EnsureServerCertificates(made, "127.0.0.1", files, error);
        WriteSetting("TlsCaFile", files.caFile);
        return made;
    }();
    return folder;
}

CServerOptions TestServerOptions()
{
    CServerOptions options;
    options.lobbyPort = 0;
    options.updatePort = 0;
    options.gamePort = 0;
    options.dataFolder = TestDataFolder();
    options.updateFolder = MakeTempFolder("update");
    // Few iterations on one thread keep the password checks in tests fast.
    options.hashIterations = 1000;
    options.hashThreads = 1;
    return options;
}

CRunningServer::CRunningServer(CServerOptions options) : CRunningServer(options, CServer::GateLimits(options)) {}

CRunningServer::CRunningServer(CServerOptions options, const LoginGateLimits& gateLimits)
    : m_Server(std::move(options), gateLimits)
{
    std::string error;
    // Run goes on a thread only when Start succeeded; otherwise Started() reports false and the
    // destructor finds nothing to join.
    m_Started = m_Server.Start(error);
    if (m_Started)
        m_Thread = std::thread([this] { m_Server.Run(); });
}

CRunningServer::~CRunningServer()
{
    // Stop comes before the join, which waits for Run to return on the server's thread.
    m_Server.Stop();
    if (m_Thread.joinable())
        m_Thread.join();
}

// m_Release is declared before m_Released, so it exists when its future is taken here.
CWorkerHold::CWorkerHold(CServer& server, Start start, HashLane lane) : m_Released(m_Release.get_future().share())
{
    // The promise sits in a shared_ptr so the job stays copyable and the promise outlives this
    // constructor.
    auto running = std::make_shared<std::promise<void>>();
    m_Ran = running->get_future().share();
    m_Held = server.Hashing().Submit(
        0, "test",
        [running, released = m_Released] {
            running->set_value();
            // The worker blocks here until Open sets m_Release.
            released.wait();
        },
        lane);
    // A worker that has not woken yet may take a job submitted after the
    // hold first: the hold holds only once it runs.
    if (m_Held && start == Start::Running)
        m_Held = Runs();
}

bool CWorkerHold::Runs() const
{
    return m_Ran.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

void CWorkerHold::Open()
{
    // A second set_value would throw, so a hold opened by hand can still be opened again by the
    // destructor.
    if (!m_Opened)
        m_Release.set_value();
    m_Opened = true;
}

bool CRunningServer::OnLoop(const std::function<void(CServer&)>& task)
{
    // The promise is shared with the posted job, so it stays alive if the wait below times out
    // before the job runs.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    m_Server.Loop().Post([this, task, done] {
        task(m_Server);
        done->set_value();
    });
    return ran.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

bool ShowsTheLobby(CRunningServer& server, uint32_t uid)
{
    bool shows = false;
    server.OnLoop([&](CServer& running) {
        const CServerSession* session = running.Presence().FindByUid(uid);
        // Stays false when the loop did not run in time or uid has no session.
        shows = session && session->ShowsLobby();
    });
    return shows;
}

std::vector<size_t> UnsentWhileReadingHeld(CRunningServer& server)
{
    std::vector<size_t> unsent;
    server.OnLoop([&](CServer& running) {
        running.VisitSessions([&](const CServerSession& session) {
            if (session.ReadingHeld())
                unsent.push_back(session.UnsentBytes());
        });
    });
    return unsent;
}

std::vector<SessionHold> SessionsOnceReadOrHeld(CRunningServer& server, uint64_t sentBytes)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Polls with no pause; each round waits for one loop turn.
    while (std::chrono::steady_clock::now() < end) {
        std::vector<SessionHold> sessions;
        uint64_t read = 0;
        bool allHeld = true;
        server.OnLoop([&](CServer& running) {
            running.VisitSessions([&](const CServerSession& session) {
                sessions.push_back(
                    {session.UnsentBytes(), session.FilesWaiting(), session.ReadingHeld(), session.BytesReceived()});
                read += session.BytesReceived();
                allHeld = allHeld && session.ReadingHeld();
            });
        });
        // For example, with sentBytes 1000 and sessions that read 600 and 400, this returns. The
        // non-empty test stops an empty list from counting as all held.
        if (read == sentBytes || (allHeld && !sessions.empty()))
            return sessions;
    }
    return {};
}

std::vector<size_t> UnsentOnceReadOrHeld(CRunningServer& server, uint64_t sentBytes)
{
    std::vector<size_t> unsent;
    for (const SessionHold& session : SessionsOnceReadOrHeld(server, sentBytes))
        unsent.push_back(session.unsent);
    return unsent;
}

int SendUntilReadingHeld(CRunningServer& server, size_t sessions, int most, const std::function<bool(int index)>& send)
{
    // Small packages, 20 between two looks: well within the few KiB a
    // socket takes unread.
    constexpr int BETWEEN_LOOKS = 20;
    int sent = 0;
    // Looks only every BETWEEN_LOOKS sends: with most = 50, it sends 20, looks, 20, looks, then 10
    // and stops at 50.
    while (sent < most && UnsentWhileReadingHeld(server).size() < sessions)
        for (int i = 0; i < BETWEEN_LOOKS && sent < most; ++i, ++sent)
            if (!send(sent))
                return -1;
    return sent;
}

uint32_t AddTestAccount(const std::string& name, const std::string& password)
{
    CAccountStore store;
    std::string error;
    uint32_t uid = 0;
    // Returns 0 when the store cannot be opened; otherwise uid holds what AddAccount wrote into
    // it.
    if (!store.Open(TestDataFolder() + "/accounts.sqlite", error))
        return 0;
    store.AddAccount(name, password, 1000, &uid);
    return uid;
}
