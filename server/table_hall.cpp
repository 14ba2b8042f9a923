/*
 * Keeps the room tables and who sits at or watches each one, and sends every change to the
 * sessions concerned. Room tables are made at construction, and their ids are numbered room after
 * room so that an id is an index into m_Tables. A table with a negative id is a single game kept
 * in m_SingleGames. m_TableOfSession maps a session id to its table, and m_ListingRoom records
 * which room's listing each session views, which TellRoom keeps current. Sessions are looked up by
 * id at each send, so one that is gone by then is skipped. Leaving, by request or by a closed
 * session, goes through RemovePersonAt.
 */
#include "server/table_hall.h"

#include <algorithm>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "server/account_store.h"
#include "server/event_loop.h"
#include "server/hand_result.h"
#include "server/log_summary.h"
#include "server/popup_desk.h"
#include "server/running_single_games.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hand.h"
#include "server/table_onlookers.h"

namespace {

const char* const POPUP_TITLE = "提示";
constexpr uint32_t POPUP_STYLE = 0x40;  // OK button, information icon
constexpr uint32_t POPUP_TIMEOUT_MS = 10000;

const char* const SEAT_TAKEN_TEXT = "这个座位已经有人了，请选择其他座位。";
const char* const TABLE_PLAYING_TEXT = "这张桌子正在游戏中，请稍后再来。";

}  // namespace

// The id is room × tablesPerRoom + index. For example, with 10 tables a room, table 4 of room 2
// gets id 24.
CTableHall::CTableHall(ServerServices& services)
    : m_Services(services),
      m_Onlookers(std::make_unique<CTableOnlookers>(*this, services)),
      m_RunningSingles(std::make_unique<CRunningSingleGames>())
{
    const CServerOptions& options = services.options;
    for (int room = 0; room < options.rooms; ++room) {
        for (int index = 0; index < options.tablesPerRoom; ++index) {
            auto table = std::make_unique<Table>();
            table->id = room * options.tablesPerRoom + index;
            table->room = room;
            table->index = index;
            m_Tables.push_back(std::move(table));
        }
    }
    m_Levels = CKavrelLogic().GetLevels();
    m_DealSeed = options.dealSeed;
    // The deal bytes are the options' own when they are given, and fresh system random bytes
    // otherwise.
    m_DealBytes = options.dealRandomBytes ? options.dealRandomBytes : RandomBytes(SystemRandomBytes);
    std::string error;
    // When the running-singles store cannot be opened, the error is only logged and the hall still
    // starts.
    if (!options.dataFolder.empty() && !m_RunningSingles->Open(options.dataFolder + "/accounts.sqlite", error))
        Log(3, "%s; a lost single game is not told", error);
    // When the player answers the lost-single-game box, that uid's lost game is marked as told.
    if (services.popups)
        services.popups->OnAnswer(LOST_SINGLE_GAME_BOX_ID,
                                  [this](CServerSession& session) { m_RunningSingles->Told(session.Player().uid); });
    Log(6, "tables: %d rooms of %d", options.rooms, options.tablesPerRoom);
}

CTableHall::~CTableHall() = default;

// Only room tables are found here. Negative ids, such as those of single games, and ids past the
// last table give null.
CTableHall::Table* CTableHall::FindTable(int id)
{
    if (id < 0 || static_cast<size_t>(id) >= m_Tables.size())
        return nullptr;
    return m_Tables[static_cast<size_t>(id)].get();
}

// The map gives the table, and the seat is then looked up on it. A map entry whose table no longer
// seats this session gives null. seat is written only when the session is found.
CTableHall::Table* CTableHall::TableOf(uint64_t sessionId, int* seat)
{
    auto found = m_TableOfSession.find(sessionId);
    if (found == m_TableOfSession.end())
        return nullptr;
    for (int i = 0; i < 4; ++i) {
        const auto& person = found->second->people[static_cast<size_t>(i)];
        if (person && person->sessionId == sessionId) {
            if (seat)
                *seat = i;
            return found->second;
        }
    }
    return nullptr;
}

void CTableHall::SendTo(uint64_t sessionId, const Json::Value& command)
{
    if (CServerSession* session = m_Services.findSession(sessionId))
        session->SendJson(qnp::WriteJson(command));
}

void CTableHall::SendTo(uint64_t sessionId, const qnp::IProtocol& message)
{
    if (CServerSession* session = m_Services.findSession(sessionId))
        session->Send(message);
}

// The text is written once for all receivers. The ids are gathered first and each one is looked up
// at its own send.
void CTableHall::SendToTable(const Table& table, const Json::Value& command, uint64_t except)
{
    const std::string text = qnp::WriteJson(command);
    std::vector<uint64_t> receivers;
    for (const auto& person : table.people)
        if (person && person->sessionId != except)
            receivers.push_back(person->sessionId);
    for (const Onlooker& onlooker : table.onlookers)
        if (onlooker.sessionId != except)
            receivers.push_back(onlooker.sessionId);
    for (uint64_t id : receivers)
        if (CServerSession* session = m_Services.findSession(id))
            session->SendJson(text);
}

// Unlike the JSON form, this sends to everyone at the table with no exception.
void CTableHall::SendToTable(const Table& table, const qnp::IProtocol& message)
{
    std::vector<uint64_t> receivers;
    for (const auto& person : table.people)
        if (person)
            receivers.push_back(person->sessionId);
    for (const Onlooker& onlooker : table.onlookers)
        receivers.push_back(onlooker.sessionId);
    for (uint64_t id : receivers)
        SendTo(id, message);
}

qnp::CPopupMsgBox CTableHall::PopupBox(const std::string& text)
{
    qnp::CPopupMsgBox box;
    box.title = POPUP_TITLE;
    box.text = text;
    box.style = POPUP_STYLE;
    box.timeout = POPUP_TIMEOUT_MS;
    return box;
}

void CTableHall::SendPopup(CServerSession& session, const std::string& text)
{
    m_Services.popups->Ask(session, PopupBox(text));
}

// The address used is the named session's if it is still open, or else that of the first seated
// person whose session is open, or else "the tables".
std::string CTableHall::LogOrigin(const Table& table, uint64_t sessionId) const
{
    if (const CServerSession* session = sessionId ? m_Services.findSession(sessionId) : nullptr)
        return session->PeerAddress();
    for (const auto& person : table.people)
        if (const CServerSession* session = person ? m_Services.findSession(person->sessionId) : nullptr)
            return session->PeerAddress();
    return "the tables";
}

TableView CTableHall::ViewOf(const Table& table) const
{
    TableView view;
    view.id = table.id;
    // The table's shown text is ShownNumber of its index within the room, not its id.
    view.text = std::to_string(ShownNumber(table.index));
    view.playing = table.hand != nullptr;
    for (size_t seat = 0; seat < 4; ++seat) {
        if (table.people[seat]) {
            view.seats[seat].uid = table.people[seat]->uid;
            view.seats[seat].name = table.people[seat]->name;
        } else {
            // An empty seat shows its computer level, which may be 0.
            view.seats[seat].computerLevel = table.computerLevels[seat];
        }
    }
    return view;
}

void CTableHall::TellRoom(const Table& table)
{
    // Single games and tables with an invite type never appear in a room listing.
    if (table.id < 0 || !table.inviteType.empty())
        return;
    const std::string text = qnp::WriteJson(RoomTableUpdateJson(ViewOf(table)));
    std::vector<uint64_t> receivers;
    for (const auto& [sessionId, room] : m_ListingRoom)
        if (room == table.room)
            receivers.push_back(sessionId);
    for (uint64_t id : receivers)
        if (CServerSession* session = m_Services.findSession(id))
            session->SendJson(text);
}

// While a hand runs, every seated person shows as playing, whatever their ready flag says.
int CTableHall::TableStatusOf(const Table& table, const Person& person) const
{
    if (table.hand)
        return TABLE_STATUS_PLAYING;
    return person.ready ? TABLE_STATUS_READY : TABLE_STATUS_NOT_READY;
}

const qnp::CGameKavrelSingleLevel* CTableHall::LevelRow(int64_t level) const
{
    if (level < 0 || static_cast<size_t>(level) >= m_Levels.size())
        return nullptr;
    return &m_Levels[static_cast<size_t>(level)];
}

// The host is the first seated person in seat order. The computer levels come from the host's "dw"
// row, using the challenge columns when the host is in a challenge. The empty seat two places from
// the host gets the partner level and the other empty seats get the adversary level: with the host
// at seat 1, seat 3 is the partner and seats 0 and 2 are adversaries. An empty table gets all
// zeros. Returns the seats whose level changed.
std::vector<int> CTableHall::UpdateComputerLevels(Table& table, int onlySeat)
{
    std::array<int, 4> levels{};
    int first = -1;
    for (int seat = 0; seat < 4 && first < 0; ++seat)
        if (table.people[static_cast<size_t>(seat)])
            first = seat;
    if (first >= 0) {
        const Person& host = *table.people[static_cast<size_t>(first)];
        const qnp::CGameKavrelSingleLevel* row = LevelRow(host.data.Get("dw"));
        // A "dw" that is negative or past the end of the levels falls back to row 0. If even row 0
        // is missing, every level stays 0.
        if (!row)
            row = LevelRow(0);
        const bool challenge = StandingFromItems(host.data).inChallenge;
        for (int seat = 0; seat < 4; ++seat) {
            if (table.people[static_cast<size_t>(seat)] || !row)
                continue;
            const bool partner = (seat - first + 4) % 4 == 2;
            levels[static_cast<size_t>(seat)] =
                challenge ? (partner ? row->challenge_ai_self : row->challenge_ai_adversary)
                          : (partner ? row->ai_self : row->ai_adversary);
        }
    }
    // A placement table always takes the placement levels, whoever is host.
    if (table.placement)
        levels = PlacementComputerLevels();
    // With onlySeat set, every other seat keeps its current level, so a running hand's other
    // computers stay as they are.
    if (onlySeat >= 0)
        for (int seat = 0; seat < 4; ++seat)
            if (seat != onlySeat)
                levels[static_cast<size_t>(seat)] = table.computerLevels[static_cast<size_t>(seat)];
    std::vector<int> changed;
    for (int seat = 0; seat < 4; ++seat)
        if (levels[static_cast<size_t>(seat)] != table.computerLevels[static_cast<size_t>(seat)])
            changed.push_back(seat);
    table.computerLevels = levels;
    return changed;
}

CTableHall::Person CTableHall::PersonOf(CServerSession& session)
{
    const SessionPlayer& player = session.Player();
    Person person;
    person.sessionId = session.Id();
    person.uid = player.uid;
    person.guest = player.guest;
    person.name = player.record.username;
    // A guest's standing lives with its session; an account's in the store.
    person.data = CGameDataItems::FromText(player.guest ? player.gameDataText
                                                        : m_Services.accounts.GameDataText(player.uid));
    return person;
}

// The room shown is the one of the session's own table. Otherwise it is the first room with a free
// seat at some table, or room 0 when every seat is taken. The listing's parts are sent in order
// and stop at the first send that fails.
void CTableHall::OpenRoom(CServerSession& session)
{
    int room = 0;
    if (Table* table = TableOf(session.Id())) {
        room = table->room;
    } else {
        for (const auto& table : m_Tables) {
            const bool free =
                std::any_of(table->people.begin(), table->people.end(), [](const auto& p) { return !p; });
            if (free) {
                room = table->room;
                break;
            }
        }
    }
    m_ListingRoom[session.Id()] = room;
    std::vector<TableView> views;
    for (const auto& table : m_Tables)
        if (table->room == room)
            views.push_back(ViewOf(*table));
    for (const Json::Value& part : RoomTablesListing(views))
        if (!session.SendJson(qnp::WriteJson(part)))
            return;
}

void CTableHall::CloseRoom(CServerSession& session)
{
    m_ListingRoom.erase(session.Id());
}

void CTableHall::Sit(CServerSession& session, int tableId, int seat)
{
    Table* table = FindTable(tableId);
    // Every refusal is checked before the session leaves its current seat, so a refused sit keeps
    // it where it was.
    if (!table || seat < 0 || seat > 3) {
        LogSummarised(5, "a seat that does not exist asked for", session.PeerAddress(),
                      "%u asked for seat %d of table %d, which does not exist", session.Player().uid, seat, tableId);
        return;
    }
    int currentSeat = -1;
    Table* current = TableOf(session.Id(), &currentSeat);
    if (current == table && currentSeat == seat)
        return;
    if (table->hand)
        return SendPopup(session, TABLE_PLAYING_TEXT);
    if (table->people[static_cast<size_t>(seat)])
        return SendPopup(session, SEAT_TAKEN_TEXT);
    if (current)
        RemovePerson(session.Id(), false);
    // Sitting also ends any watching by this session.
    m_Onlookers->Stop(session.Id(), false);

    const Person person = PersonOf(session);
    table->people[static_cast<size_t>(seat)] = person;
    m_TableOfSession[person.sessionId] = table;
    // The computer levels are worked out before any send, since the newcomer may now be host.
    const std::vector<int> changed = UpdateComputerLevels(*table);

    // The newcomer: its room and table, everyone seated there, the computers.
    SendTo(session.Id(), JoinRoomJson(table->room));
    SendTo(session.Id(), JoinTableJson(table->index, seat, TableCaption(table->index)));
    for (int other = 0; other < 4; ++other) {
        const auto& seated = table->people[static_cast<size_t>(other)];
        // Computer seats are listed only when their level is above 0.
        if (seated)
            SendTo(session.Id(), TablePlayerJson(seated->uid, 1, other, seated->name, seated->data,
                                                 TableStatusOf(*table, *seated)));
        else if (table->computerLevels[static_cast<size_t>(other)] > 0)
            SendTo(session.Id(), TableComputerJson(other, table->computerLevels[static_cast<size_t>(other)]));
    }
    // Everyone else: the newcomer, and the computer seats that changed.
    SendToTable(*table, TablePlayerJson(person.uid, 1, seat, person.name, person.data, TABLE_STATUS_NOT_READY),
                session.Id());
    for (int changedSeat : changed)
        SendToTable(*table, TableComputerJson(changedSeat, table->computerLevels[static_cast<size_t>(changedSeat)]),
                    session.Id());
    LogSummarised(6, "sits at a table", session.PeerAddress(), "%u sits at table %d seat %d", person.uid, table->id,
                  seat);
    TellRoom(*table);
}

void CTableHall::Leave(CServerSession& session)
{
    // A watcher leaves by watching no one (uid 0), while a seated person leaves its seat and is
    // told so.
    if (m_Onlookers->Watches(session.Id()))
        return Look(session, 0);
    RemovePerson(session.Id(), true);
}

void CTableHall::OnSessionClosed(CServerSession& session)
{
    const uint64_t id = session.Id();
    // The closed session stops receiving room listings at once.
    m_ListingRoom.erase(id);
    // A seat to keep is kept at once (nothing is sent for it): the place it
    // holds among the logged-in players is never free between the close
    // and the hold.
    KeepSeatOf(id);
    // If the session was neither seated nor watching, nothing more is needed.
    if (!TableOf(id) && !m_Onlookers->Watches(id))
        return;
    // Not inside the send that may have closed it: on the loop's next round.
    m_Services.loop.Post([this, id] { OnSessionGone(id); });
}

void CTableHall::RemovePerson(uint64_t sessionId, bool tellLeaver)
{
    int seat = -1;
    Table* table = TableOf(sessionId, &seat);
    if (!table)
        return;
    RemovePersonAt(*table, seat, tellLeaver);
}

// The seat must be occupied. The person is copied before the seat is cleared because their data is
// used after it. A person with session id 0 has no map entry and is sent no lobby status.
void CTableHall::RemovePersonAt(Table& at, int seat, bool tellLeaver)
{
    Table* table = &at;
    // Watches of this seat end first, before the person is gone.
    m_Onlookers->EndWatchesOf(*table, seat);
    const Person person = *table->people[static_cast<size_t>(seat)];
    const uint64_t sessionId = person.sessionId;
    table->people[static_cast<size_t>(seat)].reset();
    if (sessionId != 0)
        m_TableOfSession.erase(sessionId);
    m_Holds.Release(person.uid);
    const std::string origin = LogOrigin(*table, sessionId);
    LogSummarised(6, "leaves a table", origin, "%u leaves table %d seat %d", person.uid, table->id, seat);
    if (sessionId != 0)
        TellLobbyStatus(sessionId, LobbyStatusAway());

    if (table->id < 0) {
        // A single game ends with its person; one who leaves it knows its
        // hand is gone (a closed session's is told at its next login: its
        // connection broke).
        if (table->hand && !person.guest) {
            if (m_Services.findSession(sessionId))
                m_RunningSingles->Clear(person.uid);
            else
                m_RunningSingles->LostWithConnection(person.uid);
        }
        auto found = std::find_if(m_SingleGames.begin(), m_SingleGames.end(),
                                  [&](const auto& single) { return single.get() == table; });
        if (found != m_SingleGames.end())
            m_SingleGames.erase(found);
        // After the single game is erased, nothing here uses the table again.
        return;
    }
    // A join message for table -1 tells the leaver it is at no table.
    if (tellLeaver)
        SendTo(sessionId, JoinTableJson(-1, 0, ""));
    // The second value is 0 here and 1 in Sit.
    SendToTable(*table, TablePlayerJson(person.uid, 0, seat, person.name, person.data, TABLE_STATUS_NOT_READY));

    const bool anyone = std::any_of(table->people.begin(), table->people.end(), [](const auto& p) { return !!p; });
    if (!anyone)
        table->nextLeader = -1;  // whoever sits down next starts a new game
    // When a hand runs and nobody is left, the hand is dropped and no computer plays it on.
    if (table->hand && !anyone) {
        LogSummarised(6, "the last person left a running hand", origin,
                      "table %d: the last person left, the hand is dropped", table->id);
        table->hand.reset();
    }
    // While a hand runs, only the vacated seat gets a new level, and the hand gives that seat to a
    // computer at that level. Without a hand, every level is worked out again because the host may
    // have changed: if the host at seat 0 leaves and seat 2 remains, seat 0 becomes seat 2's
    // partner.
    const std::vector<int> changed = UpdateComputerLevels(*table, table->hand ? seat : -1);
    if (table->hand)
        table->hand->SeatToComputer(seat, table->computerLevels[static_cast<size_t>(seat)]);
    for (int changedSeat : changed)
        SendToTable(*table, TableComputerJson(changedSeat, table->computerLevels[static_cast<size_t>(changedSeat)]));
    // After the leave, the room listing, the lobby statuses, the start check and the drop check
    // follow in this order.
    TellRoom(*table);
    TellLobbyStatuses(*table);
    StartIfAllReady(*table);
    DropTableIfEmpty(*table);
}
