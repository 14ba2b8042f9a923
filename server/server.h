#pragma once
// CServer: the stand-in server. It owns the event loop, the three listeners
// (lobby and game, one service on two ports, and update), the TLS context, the
// sessions, the account store, the password workers and the lobby presence,
// and it routes each session's packages to the handler table of its role.
//
// Start prepares everything on the calling thread (folders, CA and
// certificates, database, listening sockets); Run then serves until Stop,
// which any thread may call. Ports given as 0 are chosen by the system and
// read back with LobbyPort, GamePort and UpdatePort.
//
// Each round of the loop ends with the flush of every session that framed
// bytes during it, and then frees the sessions closed during it. News of
// other players (arrivals, departures) waits for the presence flush
// (NewsDelayMs, lobby_presence.h), so that a busy lobby writes to each
// online session once per interval rather than once per login. A sweep
// every second closes logged-in sessions silent for too long and sessions
// not logged in by their deadline, which runs from the accept (keep-alives
// do not extend it); it looks only at the sessions whose deadline has
// passed (session_deadlines.h), not at every session open.
//
// Sessions not logged in are held in all and per peer address
// (unlogged_sessions.h); a connection beyond the address's limit, or beyond
// the limit in all while its address holds as many as any other, is closed
// as soon as it is accepted, before any TLS work is spent on it. Past the
// limit in all, a newcomer takes the place of a session that sent nothing
// or has not finished TLS before one that sent its login, and never of one
// whose password check runs or whose registration is being hashed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/account_store.h"
#include "server/event_loop.h"
#include "server/hash_workers.h"
#include "server/lobby_presence.h"
#include "server/login_gate.h"
#include "server/message_router.h"
#include "server/popup_desk.h"
#include "server/registration.h"
#include "server/saved_game_store.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/session_deadlines.h"
#include "server/tls_server.h"
#include "server/unlogged_sessions.h"

class CServer : public ISessionHost {
public:
    explicit CServer(CServerOptions options);
    // With the login gate's limits given in full (tests bound its records
    // more tightly than the options can).
    CServer(CServerOptions options, const LoginGateLimits& gateLimits);
    ~CServer() override;
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    bool Start(std::string& error);
    void Run();
    void Stop();

    // The login gate's limits that the options set.
    static LoginGateLimits GateLimits(const CServerOptions& options);

    uint16_t LobbyPort() const { return m_LobbyPort; }
    uint16_t UpdatePort() const { return m_UpdatePort; }
    uint16_t GamePort() const { return m_GamePort; }
    const std::string& CaFile() const { return m_CaFile; }
    // The password workers; valid after Start.
    CHashWorkers& Hashing() { return *m_Hashing; }
    // The registration handlers' state; valid after Start. Its captcha
    // store may be read from any thread (the tests read answers there).
    CRegistrationDesk& Registration() { return *m_Registration; }
    // Any thread: sends box to the online player uid (nothing when offline),
    // on the loop's thread at its next round.
    void SendPopup(uint32_t uid, const qnp::CPopupMsgBox& box);
    // The pop-ups' answers; RecentAnswers may be read from any thread.
    const CPopupDesk& Popups() const { return m_Popups; }
    // For tests: the loop, whose Post runs a task on its thread, and the
    // lobby presence, which only such a task may look at.
    CEventLoop& Loop() { return m_Loop; }
    const CLobbyPresence& Presence() const { return m_Presence; }
    CLobbyPresence& Presence() { return m_Presence; }
    // For tests, on the loop's thread: each live session.
    void VisitSessions(const std::function<void(const CServerSession& session)>& visit) const;

    // ISessionHost
    void OnSessionReady(CServerSession& session) override;
    void OnSessionLoggedIn(CServerSession& session) override;
    void OnPackage(CServerSession& session, uint16_t id, qnp::bistream& body) override;
    bool AnswersOversizedPackage(const CServerSession& session, uint16_t id) override;
    void OnOversizedPackage(CServerSession& session, uint16_t id, qnp::bistream& head) override;
    void OnSessionOutput(CServerSession& session) override;
    void OnSessionDeferredOutput(CServerSession& session) override;
    void OnSessionClosed(CServerSession& session) override;
    void OnSessionReadWaiting(CServerSession& session) override;

private:
    bool Listen(ServerRole role, uint16_t port, int& fd, uint16_t& bound, std::string& error);
    void Accept(int listenFd, ServerRole role);
    // The address an update session reached this server on, kept while the
    // server listens on every address (read from the session's socket fd).
    void RecordReachedAddress(uint64_t sessionId, int fd);
    // The game-area list served to session when none is configured
    // (game_area_list.h); none when the address it reached is not known.
    std::optional<std::string> OwnGameAreas(const CServerSession& session) const;
    void EndRound();
    void Sweep();
    CServerSession* FindSession(uint64_t id);
    const CMessageRouter& RouterOf(const CServerSession& session) const;
    // Every session's bytes since the start: the closed ones' and the live ones'.
    TrafficCount Traffic() const;
    // Whether one more session not logged in may come from address, counted
    // by its origin; closes the session whose place it takes.
    bool MayAcceptUnlogged(const std::string& address, const std::string& origin);
    // A logged-in session's departure from the lobby: told at once, or, while
    // its seat is kept for a new login, only when it has not come back once
    // the hold is over (AwaitReturn checks after delayMs).
    void LeaveLobby(CServerSession& session);
    void AwaitReturn(uint32_t uid, int64_t delayMs);

    CServerOptions m_Options;
    CEventLoop m_Loop;
    CAccountStore m_Accounts;
    CSavedGameStore m_SavedGames;
    CLobbyPresence m_Presence;
    CLoginGate m_Gate;
    CPopupDesk m_Popups;
    TlsContextPtr m_Tls;
    std::string m_CaFile;
    int m_LobbyFd = -1;
    int m_UpdateFd = -1;
    int m_GameFd = -1;
    uint16_t m_LobbyPort = 0;
    uint16_t m_UpdatePort = 0;
    uint16_t m_GamePort = 0;
    // Bound to 0.0.0.0 or ::, which no client can connect to: the area list
    // names the address each update session reached instead.
    bool m_ListensOnEveryAddress = false;
    std::unordered_map<uint64_t, std::string> m_ReachedAddresses;
    uint64_t m_NextSessionId = 1;
    std::unordered_map<uint64_t, std::unique_ptr<CServerSession>> m_Sessions;
    std::unordered_set<CServerSession*> m_Dirty;
    // Sessions holding news of other players, flushed together by one timer.
    std::unordered_set<CServerSession*> m_Deferred;
    std::vector<uint64_t> m_Closed;
    // Sessions to resume reading in the next round (OnSessionReadWaiting).
    std::vector<uint64_t> m_ReadWaiting;
    CSessionDeadlines m_Deadlines;
    TrafficCount m_ClosedTraffic;
    CUnloggedSessions m_Unlogged;
    CMessageRouter m_LobbyRouter;
    CMessageRouter m_UpdateRouter;
    std::unique_ptr<CRegistrationDesk> m_Registration;
    // Declared last: destroyed first, so no password job outlives the loop
    // it posts to.
    std::unique_ptr<CHashWorkers> m_Hashing;
    std::unique_ptr<ServerServices> m_Services;
};
