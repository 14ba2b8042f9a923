// CTableHall: what the lobby shows of a person at a table: the status code
// of the lobby list's mark and of the player menu, kept with the person's
// session (a newcomer's online list carries it) and told to everyone
// online as it changes (13050). The rank a hand's end changes is told the
// same way (13047).
#include "server/table_hall.h"

#include <memory>

#include "qnp/messages_lobby.h"
#include "server/lobby_presence.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hand.h"

namespace {

// The lobby's status codes used here.
constexpr uint8_t LOBBY_WAITING = 0;              // "等待对局": at no table, or seated and not ready
constexpr uint8_t LOBBY_PLAYING = 1;              // "牌局进行中": a hand with computers only
constexpr uint8_t LOBBY_CHALLENGE = 5;            // "挑战进行中"
constexpr uint8_t LOBBY_PLACEMENT = 6;            // "定级进行中"
constexpr uint8_t LOBBY_WATCHING = 7;             // "旁观"
constexpr uint8_t LOBBY_PLAYING_WITH_OTHERS = 14; // "正在桌上与他人对局"
constexpr uint8_t LOBBY_READY = 15;               // "桌上已举手"

}  // namespace

uint8_t CTableHall::LobbyStatusOf(const Table& table, int seat) const
{
    const Person& person = *table.people[static_cast<size_t>(seat)];
    if (!table.hand)
        return person.ready ? LOBBY_READY : LOBBY_WAITING;
    if (table.placement)
        return LOBBY_PLACEMENT;
    if (person.data.Get("cs") > 0 && person.data.Get("ca") > 0)
        return LOBBY_CHALLENGE;
    for (int other = 0; other < 4; ++other)
        if (other != seat && table.people[static_cast<size_t>(other)])
            return LOBBY_PLAYING_WITH_OTHERS;
    return LOBBY_PLAYING;
}

uint8_t CTableHall::LobbyStatusAway()
{
    return LOBBY_WAITING;
}

uint8_t CTableHall::LobbyStatusWatching()
{
    return LOBBY_WATCHING;
}

void CTableHall::TellLobbyStatuses(const Table& table)
{
    for (int seat = 0; seat < 4; ++seat) {
        const auto& person = table.people[static_cast<size_t>(seat)];
        if (person && person->sessionId != 0)
            TellLobbyStatus(person->sessionId, LobbyStatusOf(table, seat));
    }
}

void CTableHall::TellLobbyStatus(uint64_t sessionId, uint8_t status)
{
    CServerSession* session = m_Services.findSession(sessionId);
    if (!session || !session->IsLoggedIn() || session->Player().status == status)
        return;
    session->SetLobbyStatus(status);
    auto update = std::make_unique<qnp::CGameSingleUserStatus>();
    update->refresh = 1;
    update->count = 1;
    update->uids[0] = session->Player().uid;
    update->states[0] = status;
    m_Services.presence.Tell(*update);
}

void CTableHall::TellRank(uint32_t uid, uint32_t rank)
{
    auto update = std::make_unique<qnp::CGameSingleRanking>();
    update->refresh = 1;
    update->count = 1;
    update->uids[0] = uid;
    update->values[0] = rank;
    m_Services.presence.Tell(*update);
}
