#include "server/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "qnp/log.h"
#include "server/admin_requests.h"
#include "server/card_analysis.h"
#include "server/certificate_authority.h"
#include "server/client_info.h"
#include "server/file_requests.h"
#include "server/energy_transfer.h"
#include "server/fly_message.h"
#include "server/game_area_list.h"
#include "server/heap_trim.h"
#include "server/invitation_desk.h"
#include "server/lobby_chat.h"
#include "server/lobby_login.h"
#include "server/log_summary.h"
#include "server/login_origins.h"
#include "server/password_change.h"
#include "server/prop_commands.h"
#include "server/saved_game_commands.h"
#include "server/shared_files.h"
#include "server/session_commands.h"
#include "server/single_levels.h"
#include "server/socket_addresses.h"
#include "server/speed_test.h"
#include "server/standing_commands.h"
#include "server/table_commands.h"
#include "server/update_role.h"
#include "server/usage_reports.h"
#include "util/files.h"

namespace {

constexpr int64_t SWEEP_INTERVAL_MS = 1000;
// Out of descriptors, a listener rests this long instead of waking the loop
// at once again.
constexpr int64_t ACCEPT_PAUSE_MS = 100;
// Connections accepted from one listener in one round of the loop.
constexpr int ACCEPTS_PER_ROUND = 64;
// A player away from its kept seat is looked for again this long after the
// hold's end (and after each later look while the seat is still kept): the
// table has let the seat go by then.
constexpr int64_t AWAY_LOOK_MS = 1000;

// Which sessions not logged in give way first to a newcomer
// (unlogged_sessions.h), lowest rank first:
// 0 one whose login was answered (it only waits for the client to close),
//   and one past its first round trips (accepted firstRoundTripsMs ago or
//   more) that has sent no package;
// 1 one past its first round trips that talks;
// 2 one in its first round trips whose peer has sent nothing yet: a bare
//   connection costs its peer nothing, so a flood of them makes its own
//   oldest give way, never a client that has begun its handshake;
// 3 one past its first round trips whose login waits for its password
//   check or that is being sent a file;
// 4 one in its first round trips that has begun its handshake: a client on
//   a distant line is not pushed out while its handshake and first
//   requests travel, however many newcomers a flood brings, until the
//   flood's own sessions of that age fill the table;
// 5 one in its first round trips whose login waits for its check or that
//   is being sent a file.
// A captcha picture raises nothing: any peer gets one by asking, and the
// user's captcha outlives the connection it came on (the registration
// program asks for it on a connection of its own and registers on another).
// One whose registration is being hashed (queued or running) never gives
// way: its user passed a captcha, and the registration would be lost with
// it.
int EvictionRank(const CServerSession& session, bool registering, int64_t firstRoundTripsEndMs)
{
    if (registering)
        return CUnloggedSessions::STAYS;
    if (session.m_LoginStarted && !session.m_LoginChecking)
        return 0;
    const bool waited = session.m_LoginChecking || session.SendsFile();
    if (session.AcceptedMs() > firstRoundTripsEndMs) {
        if (waited)
            return 5;
        return session.TlsBegun() ? 4 : 2;
    }
    if (waited)
        return 3;
    return session.BytesReceived() > 0 ? 1 : 0;
}

// A thousand sessions need more descriptors than the usual soft limit.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

CServer::CServer(CServerOptions options) : CServer(options, GateLimits(options)) {}

CServer::CServer(CServerOptions options, const LoginGateLimits& gateLimits)
    : m_Options(std::move(options)),
      m_Gate(gateLimits),
      m_Unlogged(m_Options.maxUnloggedSessions, m_Options.maxUnloggedPerAddress)
{
}

LoginGateLimits CServer::GateLimits(const CServerOptions& options)
{
    LoginGateLimits limits;
    limits.maxFailures = options.maxLoginFailures;
    limits.windowMs = options.loginFailureWindowMs;
    limits.freeGuesses = options.accountFreeGuesses;
    limits.firstWaitMs = options.accountFirstWaitMs;
    limits.longestWaitMs = options.accountLongestWaitMs;
    return limits;
}

CServer::~CServer()
{
    m_Hashing.reset();
    m_Sessions.clear();
    if (m_LobbyFd >= 0)
        close(m_LobbyFd);
    if (m_UpdateFd >= 0)
        close(m_UpdateFd);
    if (m_GameFd >= 0)
        close(m_GameFd);
}

bool CServer::Start(std::string& error)
{
    RaiseDescriptorLimit();
    // A write to a client that has gone must fail, not end the process.
    signal(SIGPIPE, SIG_IGN);
    if (!CreateFolders(m_Options.dataFolder)) {
        error = "cannot make the data folder " + m_Options.dataFolder;
        return false;
    }
    ServerCertificateFiles files;
    if (!EnsureServerCertificates(m_Options.dataFolder, m_Options.address, files, error))
        return false;
    m_CaFile = files.caFile;
    m_Tls = CreateServerTlsContext(files.certFile, files.keyFile, error);
    if (!m_Tls || !m_Accounts.Open(m_Options.dataFolder + "/accounts.sqlite", error))
        return false;
    if (!m_SavedGames.Open(m_Options.dataFolder + "/accounts.sqlite", error,
                           m_Options.dataFolder + "/saved_games.sqlite"))
        return false;
    // Once, before any player comes: a pass over every player's items.
    const int64_t rankingStart = CEventLoop::NowMs();
    if (!m_Accounts.LoadRanking())
        Log(3, "cannot read the players' ranking; it is read again when asked for");
    Log(6, "the players' ranking read in %d ms", static_cast<int>(CEventLoop::NowMs() - rankingStart));
    std::shared_ptr<const ServedSetup> setup;
    if (!m_Options.setupFile.empty() && !(setup = LoadServedSetup(m_Options.setupFile, error)))
        return false;

    m_Hashing = std::make_unique<CHashWorkers>(m_Options.hashThreads, m_Options.maxHashJobs,
                                               m_Options.maxHashJobsPerAddress);
    m_Services.reset(new ServerServices{m_Options, m_Loop, m_Accounts, *m_Hashing, m_Presence, m_Gate,
                                        [this](uint64_t id) { return FindSession(id); },
                                        HashPassword("decoy", m_Options.hashIterations)});
    m_Services->savedGames = &m_SavedGames;
    m_Services->loginOrigins = std::make_unique<CLoginOrigins>();
    m_Services->sharedFiles = std::make_unique<CSharedFiles>();
    if (!m_Services->loginOrigins->Open(m_Options.dataFolder + "/accounts.sqlite", error))
        return false;
    m_Services->setup = std::move(setup);
    m_Services->values = std::make_unique<CPlayerValues>();
    if (!m_Services->values->Open(m_Options.dataFolder + "/accounts.sqlite", error))
        return false;
    std::string settingsError;
    m_Services->gameSettings = LoadGameSettings(m_Options.gameSettingsFile, settingsError);
    if (!settingsError.empty())
        Log(4, "%s; the built-in game settings apply", settingsError);
    RegisterLoginHandlers(m_LobbyRouter, *m_Services);
    RegisterKeepAlive(m_LobbyRouter);
    RegisterQuitCommands(m_LobbyRouter, *m_Services);
    RegisterSpeedTest(m_LobbyRouter, m_Options);
    RegisterClientInfo(m_LobbyRouter);
    m_Registration = std::make_unique<CRegistrationDesk>(m_Accounts, m_Options.registrationLimits);
    RegisterRegistrationHandlers(m_LobbyRouter, *m_Services, *m_Registration);
    RegisterKeepAlive(m_UpdateRouter);
    RegisterUpdateHandlers(m_UpdateRouter, *m_Services);
    RegisterSetupPush(*m_Services);
    RegisterFileRequestHandlers(m_LobbyRouter, *m_Services);
    RegisterSavedGameHandlers(m_LobbyRouter, *m_Services);
    // Lobby life: levels and the login notice go to every newcomer.
    m_Services->popups = &m_Popups;
    RegisterSingleLevels(m_LobbyRouter, *m_Services);
    RegisterChatHandlers(m_LobbyRouter, *m_Services);
    RegisterPopupHandlers(m_LobbyRouter, *m_Services, m_Popups);
    RegisterPasswordChange(m_LobbyRouter, *m_Services);
    RegisterFlyMessage(m_LobbyRouter, *m_Services);
    m_Services->tables = std::make_unique<CTableHall>(*m_Services);
    RegisterTableHandlers(m_LobbyRouter, *m_Services);
    m_Services->invitations = std::make_unique<CInvitationDesk>(*m_Services);
    RegisterInvitationHandlers(m_LobbyRouter, *m_Services);
    RegisterStandingCommands(m_LobbyRouter, *m_Services);
    RegisterUsageReports(m_LobbyRouter, *m_Services);
    RegisterPropCommands(m_LobbyRouter, *m_Services);
    RegisterEnergyTransfer(m_LobbyRouter, *m_Services);
    RegisterCardAnalysis(m_LobbyRouter, *m_Services);
    m_Services->traffic = [this] { return Traffic(); };
    RegisterAdministration(m_LobbyRouter, *m_Services);

    if (!Listen(ServerRole::Lobby, m_Options.lobbyPort, m_LobbyFd, m_LobbyPort, error) ||
        !Listen(ServerRole::Lobby, m_Options.gamePort, m_GameFd, m_GamePort, error) ||
        !Listen(ServerRole::Update, m_Options.updatePort, m_UpdateFd, m_UpdatePort, error))
        return false;
    m_Services->ownGameAreas = [this](const CServerSession& session) { return OwnGameAreas(session); };
    m_Loop.SetRoundEnd([this] { EndRound(); });
    m_Loop.AddTimer(SWEEP_INTERVAL_MS, [this] { Sweep(); });
    // News of other players waits for one write to each online session;
    // what a socket does not take is flushed with the round's end.
    m_Presence.SetUnreadNewsLimit(m_Options.unreadNewsLimit);
    m_Presence.OnNewsWaiting([this](bool soon) {
        m_Loop.AddTimer(soon ? 0 : m_Presence.NewsDelay(), [this] { m_Presence.FlushNews(); });
    });

    if (!m_Options.portsFile.empty() &&
        !WriteFileReplacing(m_Options.portsFile, std::to_string(m_LobbyPort) + " " + std::to_string(m_UpdatePort) +
                                                     " " + std::to_string(m_GamePort) + "\n")) {
        error = "cannot write " + m_Options.portsFile;
        return false;
    }
    Log(6, "listening on %s: lobby %u, game %u, update %u", m_Options.address, unsigned{m_LobbyPort},
        unsigned{m_GamePort}, unsigned{m_UpdatePort});
    return true;
}

bool CServer::Listen(ServerRole role, uint16_t port, int& fd, uint16_t& bound, std::string& error)
{
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    if (!ResolveListenAddress(m_Options.address, port, address, addressLength)) {
        error = "cannot resolve the address " + m_Options.address;
        return false;
    }
    fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bool ok = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0 &&
              listen(fd, SOMAXCONN) == 0;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (!ok || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = "cannot listen on " + m_Options.address + " port " + std::to_string(port) + ": " +
                std::strerror(errno);
        return false;
    }
    bound = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(local).sin_port);
    m_ListensOnEveryAddress = IsUnspecifiedAddress(local);
    m_Loop.Watch(fd, EPOLLIN, [this, fd, role](uint32_t) { Accept(fd, role); });
    return true;
}

std::optional<std::string> CServer::OwnGameAreas(const CServerSession& session) const
{
    std::string host = m_Options.address;
    if (m_ListensOnEveryAddress) {
        auto reached = m_ReachedAddresses.find(session.Id());
        if (reached == m_ReachedAddresses.end())
            return std::nullopt;
        host = reached->second;
    }
    return MakeGameAreaList(host, {m_GamePort, m_LobbyPort, m_UpdatePort});
}

void CServer::Run()
{
    m_Loop.Run();
    // Stopped: the counts the log's summary still holds are written now.
    ServerLogSummary().FlushAll(CEventLoop::NowMs());
}

void CServer::Stop()
{
    m_Loop.Stop();
}

void CServer::Accept(int listenFd, ServerRole role)
{
    // The rest of a long backlog waits for the next round (the listener is
    // still readable then), so the sessions accepted now are read before
    // more newcomers than the cap in all could push them out.
    for (int taken = 0; taken < ACCEPTS_PER_ROUND; ++taken) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // Peers that hold many connections bring this on again and again.
                LogSummarised(4, "out of descriptors", "the listeners", "out of descriptors, not accepting for a while");
                m_Loop.Unwatch(listenFd);
                m_Loop.AddTimer(ACCEPT_PAUSE_MS, [this, listenFd, role] {
                    m_Loop.Watch(listenFd, EPOLLIN, [this, listenFd, role](uint32_t) { Accept(listenFd, role); });
                });
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                LogSummarised(4, "accept failed", "the listeners", "accept failed: %s", std::strerror(errno));
            }
            return;
        }
        std::string address = AddressText(peer);
        std::string origin = AddressOrigin(peer);
        if (!MayAcceptUnlogged(address, origin)) {
            close(fd);
            continue;
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL* tls = SSL_new(m_Tls.get());
        if (!tls || SSL_set_fd(tls, fd) != 1) {
            SSL_free(tls);
            close(fd);
            continue;
        }
        SSL_set_accept_state(tls);
        uint64_t id = m_NextSessionId++;
        auto session = std::make_unique<CServerSession>(id, fd, tls, address, origin, role, m_Loop, *this);
        if (!session->Start())
            continue;
        CServerSession& accepted = *m_Sessions.emplace(id, std::move(session)).first->second;
        if (role == ServerRole::Update && m_ListensOnEveryAddress)
            RecordReachedAddress(id, fd);
        m_Unlogged.Add(origin, id);
        m_Deadlines.Add(id, CSessionDeadlines::Kind::Login, accepted.AcceptedMs() + m_Options.loginTimeoutMs);
        // A client's first handshake message usually comes with the
        // connection: taken now, it ranks the session above those that sent
        // nothing before the next connection in the backlog may evict it.
        accepted.OnEvents(EPOLLIN);
    }
}

void CServer::RecordReachedAddress(uint64_t sessionId, int fd)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        m_ReachedAddresses[sessionId] = AddressText(local);
}

void CServer::OnSessionReady(CServerSession& session)
{
    if (session.Role() == ServerRole::Lobby)
        OnLobbySessionReady(session, *m_Services);
}

bool CServer::MayAcceptUnlogged(const std::string& address, const std::string& origin)
{
    // Sessions accepted after this are in their first round trips.
    const int64_t firstRoundTripsEndMs = CEventLoop::NowMs() - m_Options.firstRoundTripsMs;
    auto rankOf = [this, firstRoundTripsEndMs](uint64_t id) {
        const CServerSession* session = FindSession(id);
        return session ? EvictionRank(*session, m_Registration->IsHashing(id), firstRoundTripsEndMs) : 0;
    };
    // A session whose password check runs stays; a queued one is dropped with it.
    auto evict = [this](uint64_t id) {
        if (!m_Hashing->Cancel(id))
            return false;
        if (CServerSession* session = FindSession(id))
            session->CloseForError("not logged in, making room for a newcomer");
        return true;
    };
    if (m_Unlogged.Admit(origin, rankOf, evict))
        return true;
    LogSummarised(5, "connection refused: too many sessions not logged in", address,
                  "too many sessions not logged in (%u in all, %u from %s): connection from %s refused",
                  static_cast<unsigned>(m_Unlogged.Count()), static_cast<unsigned>(m_Unlogged.CountFrom(origin)),
                  origin, address);
    return false;
}

void CServer::OnSessionLoggedIn(CServerSession& session)
{
    m_Unlogged.Remove(session.Origin(), session.Id());
    // Its login deadline no longer applies; the time it may stay silent does.
    m_Deadlines.Add(session.Id(), CSessionDeadlines::Kind::Silence,
                    session.LastActivityMs() + m_Options.idleTimeoutMs);
}

const CMessageRouter& CServer::RouterOf(const CServerSession& session) const
{
    return session.Role() == ServerRole::Lobby ? m_LobbyRouter : m_UpdateRouter;
}

void CServer::OnPackage(CServerSession& session, uint16_t id, qnp::bistream& body)
{
    RouterOf(session).Dispatch(session, id, body);
}

bool CServer::AnswersOversizedPackage(const CServerSession& session, uint16_t id)
{
    return RouterOf(session).RefusesOversized(session, id);
}

void CServer::OnOversizedPackage(CServerSession& session, uint16_t id, qnp::bistream& head)
{
    RouterOf(session).RefuseOversized(session, id, head);
}

void CServer::OnSessionOutput(CServerSession& session)
{
    m_Dirty.insert(&session);
}

void CServer::OnSessionDeferredOutput(CServerSession& session)
{
    if (m_Deferred.empty()) {
        m_Loop.AddTimer(PRESENCE_FLUSH_MS, [this] {
            // Flushed with the round's end, which runs right after the timers.
            m_Dirty.insert(m_Deferred.begin(), m_Deferred.end());
            m_Deferred.clear();
        });
    }
    m_Deferred.insert(&session);
}

void CServer::OnSessionClosed(CServerSession& session)
{
    if (m_Services && m_Services->tables)
        m_Services->tables->OnSessionClosed(session);
    if (m_Services && m_Services->invitations)
        m_Services->invitations->OnSessionClosed(session);
    if (session.IsLoggedIn())
        LeaveLobby(session);
    else
        m_Unlogged.Remove(session.Origin(), session.Id());
    // Its password check, if still queued, is not worth running any more.
    m_Hashing->Cancel(session.Id());
    m_ReachedAddresses.erase(session.Id());
    m_ClosedTraffic.received += session.BytesReceived();
    m_ClosedTraffic.sent += session.BytesSent();
    m_Dirty.erase(&session);
    m_Deferred.erase(&session);
    m_Closed.push_back(session.Id());
}

void CServer::OnSessionReadWaiting(CServerSession& session)
{
    m_ReadWaiting.push_back(session.Id());
}

void CServer::LeaveLobby(CServerSession& session)
{
    const SessionPlayer& player = session.Player();
    if (player.guest || !m_Services || !m_Services->tables || !m_Services->tables->KeepsRunningSeatFor(player.uid))
        return m_Presence.Leave(session);
    m_Presence.StepAside(session);
    AwaitReturn(player.uid, m_Options.seatHoldMs + AWAY_LOOK_MS);
}

void CServer::AwaitReturn(uint32_t uid, int64_t delayMs)
{
    m_Loop.AddTimer(delayMs, [this, uid] {
        if (m_Presence.FindByUid(uid))
            return;
        if (m_Services->tables->KeepsRunningSeatFor(uid))
            return AwaitReturn(uid, AWAY_LOOK_MS);
        m_Presence.Depart(uid);
    });
}

void CServer::EndRound()
{
    // A flush may close a session, which then leaves m_Dirty; flushing a
    // departure's broadcast may dirty further sessions, so repeat.
    while (!m_Dirty.empty()) {
        std::vector<CServerSession*> dirty(m_Dirty.begin(), m_Dirty.end());
        m_Dirty.clear();
        for (CServerSession* session : dirty)
            if (!session->IsClosed())
                session->Flush();
    }
    // Posted now, the resumption runs in the next round after its socket
    // events, so the others' requests read there go first.
    if (!m_ReadWaiting.empty()) {
        m_Loop.Post([this, waiting = std::move(m_ReadWaiting)] {
            for (uint64_t id : waiting)
                if (CServerSession* session = FindSession(id))
                    session->ResumeReading();
        });
        m_ReadWaiting.clear();
    }
    if (m_Closed.empty())
        return;
    for (uint64_t id : m_Closed)
        m_Sessions.erase(id);
    m_Closed.clear();
    TrimHeapWhenDue(m_Loop);
}

void CServer::Sweep()
{
    const int64_t now = CEventLoop::NowMs();
    std::vector<CServerSession*> silent, late, stalled;
    for (const CSessionDeadlines::Deadline& deadline : m_Deadlines.TakePassed(now)) {
        CServerSession* session = FindSession(deadline.sessionId);
        if (!session)
            continue;
        if (deadline.kind == CSessionDeadlines::Kind::Login) {
            // A session that logged in meanwhile has its silence deadline.
            if (session->IsLoggedIn())
                continue;
            // A download that goes on is not cut: the session stays until
            // its socket has taken nothing of a file for the login time-out.
            const int64_t stallsAt = session->FileTakenMs() + m_Options.loginTimeoutMs;
            if (session->FileTakenMs() == 0)
                late.push_back(session);
            else if (stallsAt < now)
                stalled.push_back(session);
            else
                m_Deadlines.Add(deadline.sessionId, CSessionDeadlines::Kind::Login, stallsAt);
            continue;
        }
        const int64_t silentUntil = session->LastActivityMs() + m_Options.idleTimeoutMs;
        if (silentUntil < now)
            silent.push_back(session);
        else
            m_Deadlines.Add(deadline.sessionId, CSessionDeadlines::Kind::Silence, silentUntil);
    }
    for (CServerSession* session : silent)
        session->CloseForError("silent for too long");
    for (CServerSession* session : late)
        session->CloseForError("not logged in in time");
    for (CServerSession* session : stalled)
        session->CloseForError("not logged in in time, nor taking a file");
    ServerLogSummary().Flush(now);
    m_Loop.AddTimer(SWEEP_INTERVAL_MS, [this] { Sweep(); });
}

void CServer::SendPopup(uint32_t uid, const qnp::CPopupMsgBox& box)
{
    m_Loop.Post([this, uid, box] {
        if (CServerSession* session = m_Presence.FindByUid(uid))
            m_Popups.Ask(*session, box);
    });
}

TrafficCount CServer::Traffic() const
{
    TrafficCount total = m_ClosedTraffic;
    for (const auto& [id, session] : m_Sessions) {
        if (session->IsClosed())
            continue;
        total.received += session->BytesReceived();
        total.sent += session->BytesSent();
    }
    return total;
}

void CServer::VisitSessions(const std::function<void(const CServerSession& session)>& visit) const
{
    for (const auto& [id, session] : m_Sessions)
        if (!session->IsClosed())
            visit(*session);
}

CServerSession* CServer::FindSession(uint64_t id)
{
    auto found = m_Sessions.find(id);
    return found == m_Sessions.end() || found->second->IsClosed() ? nullptr : found->second.get();
}
