#include "server/table_onlookers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "rules/card_codes.h"
#include "rules/kavrel_scoring.h"
#include "server/game_data_push.h"
#include "server/log_summary.h"
#include "server/player_values.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/standing_commands.h"
#include "server/table_hand.h"
#include "server/table_snapshot.h"
#include "util/format.h"

namespace {

constexpr int ONLOOKER_STATUS = 2;
constexpr int LEAVING_STATUS = 0;
// An onlooker's "sit": no seat, so that no client puts it at one.
constexpr int ONLOOKER_SIT = -1;
// The kind of a card list that is the play history, not a seat's cards.
constexpr uint8_t PLAY_HISTORY_KIND = 5;

const char* const LOOK_REFUSED_TEXT = "%s禁止旁观，您不能旁观这一桌。";

std::string LookAnswer()
{
    Json::Value answer(Json::objectValue);
    answer["proto"] = "resplook";
    return qnp::WriteJson(answer);
}

// The message's body read as T; nothing when it does not read.
template <typename T>
std::optional<T> ReadBody(const uint8_t* data, size_t length)
{
    try {
        T message;
        qnp::bistream body(data + 2, length - 2);
        message.read(body);
        return message;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

CTableOnlookers::CTableOnlookers(CTableHall& hall, ServerServices& services) : m_Hall(hall), m_Services(services)
{
}

int64_t CTableOnlookers::LookOnOf(const Table& table, const Person& watched) const
{
    const AltSettings alts = AltsOf(m_Services, watched.uid, watched.guest, watched.sessionId);
    return table.inviteType.empty() ? alts.lobbyLook : alts.tableLook;
}

std::vector<uint64_t> CTableOnlookers::WatchersOf(const Table& table, uint32_t uid)
{
    std::vector<uint64_t> watchers;
    for (const Onlooker& onlooker : table.onlookers)
        if (onlooker.watchedUid == uid)
            watchers.push_back(onlooker.sessionId);
    return watchers;
}

bool CTableOnlookers::SeesCards(const Table& table, int watchedSeat, int cardSeat) const
{
    const auto& watched = table.people[static_cast<size_t>(watchedSeat)];
    if (!watched || LookOnOf(table, *watched) != LOOK_ON_CARDS)
        return false;
    if (cardSeat == watchedSeat)
        return true;
    // What the watched person is shown of another seat: a person's cards
    // only as that person shows them to its own watchers.
    const auto& other = table.people[static_cast<size_t>(cardSeat)];
    return !other || LookOnOf(table, *other) == LOOK_ON_CARDS;
}

Json::Value CTableOnlookers::ListEntry(const Onlooker& onlooker, int status)
{
    return TablePlayerJson(onlooker.uid, status, ONLOOKER_SIT, onlooker.name, onlooker.data, TABLE_STATUS_NOT_READY);
}

void CTableOnlookers::ListTo(uint64_t sessionId, const Table& table)
{
    for (const Onlooker& onlooker : table.onlookers)
        if (onlooker.sessionId != sessionId)
            m_Hall.SendTo(sessionId, ListEntry(onlooker, ONLOOKER_STATUS));
}

CTableOnlookers::Table* CTableOnlookers::WatchedTable(uint64_t sessionId) const
{
    const auto found = m_TableOfWatcher.find(sessionId);
    return found == m_TableOfWatcher.end() ? nullptr : found->second;
}

void CTableOnlookers::Look(CServerSession& session, uint32_t uid)
{
    const uint64_t id = session.Id();
    if (uid == 0) {
        Stop(id, true);
        session.SendJson(LookAnswer());
        return;
    }
    int seat = -1;
    Table* table = m_Hall.TableOfUid(uid, &seat, true);
    if (!table || uid == session.Player().uid || m_Hall.TableOf(id) == table) {
        LogSummarised(6, "cannot watch: not at a table", session.PeerAddress(), "%u cannot watch %u: not at a table",
                      session.Player().uid, uid);
        session.SendJson(LookAnswer());
        return;
    }
    const Person& watched = *table->people[static_cast<size_t>(seat)];
    if (LookOnOf(*table, watched) == LOOK_ON_REFUSED) {
        LogSummarised(6, "may not watch", session.PeerAddress(), "%u may not watch %u", session.Player().uid, uid);
        m_Hall.SendPopup(session, FormatString(LOOK_REFUSED_TEXT, watched.name.c_str()));
        session.SendJson(LookAnswer());
        return;
    }
    // A person in a running hand stays there; one at a waiting table leaves it.
    if (CTableHall::Table* own = m_Hall.TableOf(id)) {
        if (own->hand)
            return;
        m_Hall.RemovePerson(id, false);
    }
    Stop(id, false);

    const Person self = m_Hall.PersonOf(session);
    Onlooker onlooker;
    onlooker.sessionId = id;
    onlooker.uid = self.uid;
    onlooker.name = self.name;
    onlooker.data = self.data;
    onlooker.watchedUid = uid;
    table->onlookers.push_back(onlooker);
    m_TableOfWatcher[id] = table;
    SendWatchedTable(id, *table, seat, uid);
    if (table->id >= 0)
        m_Hall.SendToTable(*table, ListEntry(onlooker, ONLOOKER_STATUS));
    // The hand as it stands from the watched seat; the relayed plays follow on.
    if (table->hand)
        m_Hall.SendSnapshotTo(id, *table, seat, self.data, uid, SeesCards(*table, seat, seat));
    session.SendJson(LookAnswer());
    m_Hall.TellLobbyStatus(id, CTableHall::LobbyStatusWatching());
    LogSummarised(6, "watches a table", session.PeerAddress(), "%u watches %u at table %d seat %d", onlooker.uid, uid,
                  table->id, seat);
}

void CTableOnlookers::SendWatchedTable(uint64_t sessionId, const Table& table, int seat, uint32_t watchedUid)
{
    if (table.id >= 0)
        return m_Hall.SendTableTo(sessionId, table, seat, watchedUid);
    // A single game is at no table for its person's client: the watcher's
    // shows it in the room view, with the person at the bottom, as the
    // person sees it.
    SendSingleGameStanding(sessionId, table, *table.people[static_cast<size_t>(seat)]);
    Json::Value join = JoinTableJson(-1, seat, "");
    join["lookuid"] = watchedUid;
    join["invite"] = false;
    join["play"] = table.hand != nullptr;
    m_Hall.SendTo(sessionId, join);
    m_Hall.TellComputers(sessionId, table);
}

void CTableOnlookers::SendSingleGameStanding(uint64_t sessionId, const Table& table, const Person& watched)
{
    qnp::CGameUserDataV2 standing;
    standing.refresh = 1;
    standing.uid = watched.uid;
    if (!watched.guest) {
        standing.jsonText = ToldGameDataText(m_Services, watched.uid);
    } else if (CServerSession* session = m_Services.findSession(watched.sessionId)) {
        standing.jsonText = session->Player().gameDataText;
    }
    m_Hall.SendTo(sessionId, standing);
    if (!table.placement)
        return;
    // Named as the watched person's, so that the watcher keeps its own.
    Json::Value match = PlacementInfoJson(m_Services);
    match["lookuid"] = watched.uid;
    m_Hall.SendTo(sessionId, match);
}

void CTableOnlookers::TellPlacementHand(const Table& table)
{
    const auto& person = table.people[0];
    if (!person)
        return;
    for (uint64_t watcher : WatchersOf(table, person->uid))
        SendSingleGameStanding(watcher, table, *person);
}

void CTableOnlookers::TellPlacementResult(const Table& table, const qnp::CGameKavrelResult& result)
{
    const auto& person = table.people[0];
    if (!person)
        return;
    for (uint64_t watcher : WatchersOf(table, person->uid))
        m_Hall.SendTo(watcher, result);
}

void CTableOnlookers::Stop(uint64_t sessionId, bool tellWatcher)
{
    End(sessionId, tellWatcher);
}

void CTableOnlookers::End(uint64_t sessionId, bool tellWatcher, const std::string& refusalName)
{
    const auto found = m_TableOfWatcher.find(sessionId);
    if (found == m_TableOfWatcher.end())
        return;
    Table& table = *found->second;
    m_TableOfWatcher.erase(found);
    const auto onlooker = std::find_if(table.onlookers.begin(), table.onlookers.end(),
                                       [&](const Onlooker& o) { return o.sessionId == sessionId; });
    if (onlooker == table.onlookers.end())
        return;
    const Onlooker gone = *onlooker;
    table.onlookers.erase(onlooker);
    if (tellWatcher)
        m_Hall.SendTo(sessionId, JoinTableJson(-1, 0, ""));
    m_Hall.TellLobbyStatus(sessionId, CTableHall::LobbyStatusAway());
    if (table.id >= 0)
        m_Hall.SendToTable(table, ListEntry(gone, LEAVING_STATUS));
    if (!refusalName.empty())
        if (CServerSession* session = m_Services.findSession(sessionId))
            m_Hall.SendPopup(*session, FormatString(LOOK_REFUSED_TEXT, refusalName.c_str()));
    LogSummarised(6, "no longer watches", m_Hall.LogOrigin(table, sessionId), "%u no longer watches %u at table %d",
                  gone.uid, gone.watchedUid, table.id);
}

void CTableOnlookers::EndWatchesOf(Table& table, int seat)
{
    const auto& person = table.people[static_cast<size_t>(seat)];
    if (!person)
        return;
    for (uint64_t id : WatchersOf(table, person->uid))
        End(id, true);
}

void CTableOnlookers::OnLookOnChanged(uint32_t uid)
{
    int seat = -1;
    Table* table = m_Hall.TableOfUid(uid, &seat, true);
    if (!table)
        return;
    const Person& watched = *table->people[static_cast<size_t>(seat)];
    const int64_t lookOn = LookOnOf(*table, watched);
    if (lookOn == LOOK_ON_REFUSED) {
        const std::string name = watched.name;
        for (uint64_t id : WatchersOf(*table, uid))
            End(id, true, name);
        return;
    }
    // Any other setting holds by itself from the next message on, as it is
    // read for each; but cards a watcher was shown stay on its screen unless
    // it is told they are gone.
    if (lookOn != LOOK_ON_CARDS)
        TurnCardsDown(*table, uid);
}

void CTableOnlookers::TurnCardsDown(const Table& table, uint32_t uid)
{
    if (!table.hand)
        return;
    const TableState state = table.hand->State();
    if (!state.playing)
        return;
    // Every hand face down with its count, as a watch begun now shows it;
    // the relayed plays go on from there.
    for (uint64_t watcher : WatchersOf(table, uid)) {
        for (int seat = 0; seat < 4; ++seat) {
            const CardRow27& row = state.hands[static_cast<size_t>(seat)];
            qnp::CPaiSendPai hidden;
            hidden.seat = static_cast<int16_t>(seat);
            hidden.turnSeat = -1;
            hidden.count = static_cast<uint8_t>(CountCards(row.data(), static_cast<int>(row.size())));
            hidden.hasCards = 0;  // read as face down
            m_Hall.SendTo(watcher, hidden);
        }
    }
}

void CTableOnlookers::TellSeat(const Table& table, int seat, const qnp::IProtocol& message, const uint8_t* data,
                               size_t length)
{
    const auto& watched = table.people[static_cast<size_t>(seat)];
    if (!watched || length < 2)
        return;
    const std::vector<uint64_t> watchers = WatchersOf(table, watched->uid);
    if (watchers.empty())
        return;

    const uint16_t id = message.id();
    if (SeesCards(table, seat, seat)) {
        // Everything the person is sent, another seat's cards as that seat shows them.
        std::optional<qnp::CPaiSendPai> cards;
        if (id == qnp::PID_PAI_SENDPAI && !(cards = ReadBody<qnp::CPaiSendPai>(data, length)))
            return;
        const bool masked = cards && cards->kind != PLAY_HISTORY_KIND && cards->seat >= 0 && cards->seat < 4 &&
                            cards->seat != seat && !SeesCards(table, seat, cards->seat);
        if (masked)
            std::fill(cards->cards.begin(), cards->cards.begin() + cards->count, kHiddenCard);
        for (uint64_t watcher : watchers)
            if (masked)
                m_Hall.SendTo(watcher, *cards);
            else
                m_Hall.SendTo(watcher, message);
        return;
    }
    if (id != qnp::PID_GAME_KAVREL_STARTPAI)
        return;
    std::optional<qnp::CGameKavrelStartPai> deal = ReadBody<qnp::CGameKavrelStartPai>(data, length);
    if (!deal)
        return;
    // Every card face down but the one the whole table sees.
    for (size_t i = 0; i < deal->cards.size(); ++i)
        if (!(deal->faceUp && i == deal->faceUpIndex))
            deal->cards[i] = kHiddenCard;
    for (uint64_t watcher : watchers)
        m_Hall.SendTo(watcher, *deal);
}

void CTableOnlookers::TellStart(const Table& table)
{
    // The plain start: the watcher's own standing takes no challenge's price.
    qnp::CGameClientStart start;
    start.uid = 0;
    start.option = kStartOrdinary;
    for (const Onlooker& onlooker : table.onlookers)
        m_Hall.SendTo(onlooker.sessionId, start);
}
