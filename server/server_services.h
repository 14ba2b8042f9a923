#pragma once
// What the message families of the server share: the settings, the event
// loop, the account store, the password workers, the lobby presence and the
// login gate, and a lookup of live sessions by id (a password check that
// comes back from a worker finds its session this way, or learns that it
// is gone). All of it is owned by CServer and used on the loop's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/game_settings.h"
#include "server/password_hash.h"
#include "server/player_values.h"

class CAccountStore;
class CEventLoop;
class CHashWorkers;
class CLobbyPresence;
class CLoginGate;
class CLoginOrigins;
class CPopupDesk;
class CSavedGameStore;
class CSharedFiles;
class CTableHall;
class CUsageReports;
class CInvitationDesk;
class CServerSession;
struct CServerOptions;
struct ServedSetup;

// Bytes of frames received and sent (inside TLS, length prefixes included).
struct TrafficCount {
    uint64_t received = 0;
    uint64_t sent = 0;
};

struct ServerServices {
    const CServerOptions& options;
    CEventLoop& loop;
    CAccountStore& accounts;
    CHashWorkers& hashing;
    CLobbyPresence& presence;
    CLoginGate& gate;
    // Null when the session is gone or closed.
    std::function<CServerSession*(uint64_t id)> findSession;
    // Checked against the password of an unknown account, so that the answer
    // takes as long as for a known one.
    PasswordHash decoyHash;
    // Where each account logged in from (login_origins.h); set by
    // CServer::Start.
    std::unique_ptr<CLoginOrigins> loginOrigins;
    // Guests are numbered from 1 on; the number is in their name and user id.
    uint32_t lastGuestNumber = 0;
    // Files from the servers (saved_game_store.h, update_role.h): the saved
    // games, never null once the server has started; the signed setup of
    // --setup, null when none is served.
    CSavedGameStore* savedGames = nullptr;
    std::shared_ptr<const ServedSetup> setup = nullptr;
    // The files on disk sent to many sessions, one copy each
    // (shared_files.h); set by CServer::Start.
    std::unique_ptr<CSharedFiles> sharedFiles;
    // The game-area list served to an update session when none is
    // configured, naming the ports bound and the address the server listens
    // on, or the one the session reached it on when it listens on every
    // address (game_area_list.h); none when that address is not known. Set
    // by CServer::Start once it listens.
    std::function<std::optional<std::string>(const CServerSession& session)> ownGameAreas;
    // Lobby life (chat, pop-ups, levels): run in order for each player right
    // after its login reply, before the lobby presence.
    std::vector<std::function<void(CServerSession& session)>> afterLogin;
    // Pop-up boxes to a session (popup_desk.h); never null once started.
    CPopupDesk* popups = nullptr;
    // The rooms and tables (table_hall.h); set by CServer::Start.
    std::unique_ptr<CTableHall> tables;
    // Invitations (invitation_desk.h); set by CServer::Start.
    std::unique_ptr<CInvitationDesk> invitations;
    // Standing, props and balances (player_values.h): opened by
    // CServer::Start before any family registers; the game settings file
    // (game_settings.h) as read at start.
    std::unique_ptr<CPlayerValues> values;
    GameSettings gameSettings;
    // The usage reports (usage_reports.h); set by CServer::Start. After
    // values: it writes what waits there when it goes.
    std::unique_ptr<CUsageReports> usageReports;
    // Administration (admin_requests.h): every session's traffic since the
    // start (set by CServer::Start), and the hook the lobby chat offers each
    // "/" line to; true when it ran as an administrator's command.
    std::function<TrafficCount()> traffic;
    std::function<bool(CServerSession& session, const std::string& text, uint64_t stamp)> adminLine;
};
