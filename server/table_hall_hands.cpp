// CTableHall: readiness, the start of a hand with each person's start
// option, the plays, and the hand's end scored per person, stored and told.
#include "server/table_hall.h"

#include <ctime>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "qnp/messages_lobby.h"
#include "rules/card_codes.h"
#include "server/account_store.h"
#include "server/event_loop.h"
#include "server/hand_result.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/running_single_games.h"
#include "server/saved_game_store.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hand.h"
#include "server/table_onlookers.h"

namespace {

// The popup RefuseHand shows to each seated person when no deal could be drawn.
const char* const DEAL_FAILED_TEXT = "服务器发牌失败，本局没有开始，请稍后再点开始。";

// A message the table engine serialised: its id and body as they are.
class CEngineMessage : public qnp::IProtocol {
public:
    // The id is the first two bytes, low byte first: bytes 0xBF 0x37 give 0x37BF. The body is only
    // a pointer into the engine's buffer, so the message must be sent before the engine's callback
    // returns. The caller drops buffers shorter than two bytes.
    CEngineMessage(const uint8_t* data, size_t length)
        : m_Id(static_cast<uint16_t>(data[0] | data[1] << 8)), m_Body(data + 2), m_Length(length - 2)
    {
    }
    uint16_t id() const override { return m_Id; }
    // Never read: these messages only go out.
    void read(qnp::bistream&) override {}
    void write(qnp::bostream& out) const override { out.write(m_Body, m_Length); }

private:
    uint16_t m_Id;
    const uint8_t* m_Body;
    size_t m_Length;
};

// StartRefusal::None maps to an empty text.
std::string RefusalText(StartRefusal refusal)
{
    switch (refusal) {
    case StartRefusal::NotQualified:
        return "您现在不能挑战：积分不够，或者已经在挑战中，或者已是最高等级。";
    case StartRefusal::CannotPay:
        return "您的内力不足，不能用内力挑战。";
    case StartRefusal::NoChallenge:
        return "您没有正在进行的挑战，无需认输。";
    case StartRefusal::None:
        break;
    }
    return {};
}

// A well-mixed 32-bit seed for hand number `hand` of table `table`: the
// repeatable deals of a fixed seed (tests).
uint32_t HandSeed(uint64_t seed, int table, uint32_t hand)
{
    // The table id fills the high 32 bits and the hand number the low ones. With seed 1, table 2
    // and hand 3, x starts as 0x200000002. A single game's id -1 becomes 0xFFFFFFFF, so every
    // single game at the same hand count gets the same seeded deal.
    uint64_t x = seed ^ (static_cast<uint64_t>(static_cast<uint32_t>(table)) << 32) ^ hand;
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(x ^ (x >> 31));
}

// Copies the turn-time and computer pacing options. StartHand sets personTurnLimits itself, for
// each table.
TableHandSettings HandSettings(const CServerOptions& options)
{
    TableHandSettings settings;
    settings.firstTurnMs = options.turnTimeFirstMs;
    settings.turnMs = options.turnTimeMs;
    settings.timeoutsBeforeShort = options.turnTimeoutsBeforeShort;
    settings.shortTurnMs = options.turnTimeShortMs;
    settings.computerMoveDelayTenths = options.computerMoveDelayTenths;
    settings.computerDealDelayTenths = options.computerDealDelayTenths;
    settings.tickMs = options.tableTickMs;
    return settings;
}

// The option a start is echoed with: the ones the server applies, any
// other value (a placement status id, which this server does not run) as a
// plain start.
uint8_t AppliedOption(uint8_t option)
{
    // For example, a placement status id that reaches here starts as kStartOrdinary.
    return option == kStartChallengePoints || option == kStartChallengeEnergy || option == kStartResign
               ? option
               : kStartOrdinary;
}

}  // namespace

std::optional<DealSource> CTableHall::DealSourceFor(const Table& table) const
{
    // handsPlayed counts finished hands, so each hand of a table gets its own seed, and a rerun
    // gives the same sequence of deals. The drawn source may yield nothing, and StartHand then
    // refuses the hand.
    if (m_DealSeed != 0)
        return SeededDealSource(HandSeed(m_DealSeed, table.id, table.handsPlayed));
    // No deal follows from another or from a seed: each is drawn anew, and never logged.
    return DrawnDealSource(m_DealBytes, table.id);
}

std::optional<std::string> CTableHall::CheckOption(const Person& person, uint8_t option) const
{
    // Only checks the option here: the new standing and energy cost are discarded. StartHand
    // applies the option again, to the standing as it is then.
    StartDecision decision =
        ApplyStartOption(m_Levels, StandingFromItems(person.data), option, person.data.Get("en"));
    if (decision.Accepted())
        return std::nullopt;
    return RefusalText(decision.refusal);
}

void CTableHall::Ready(CServerSession& session, uint8_t option)
{
    int seat = -1;
    Table* table = TableOf(session.Id(), &seat);
    // An onlooker with no seat is ignored. Otherwise the placement match gets the first chance,
    // then a session at no table starts a single game of its own.
    if (!table && m_Onlookers->Watches(session.Id()))
        return;  // onlookers do not play
    if (StartPlacement(session, option))
        return;
    if (!table)
        return StartSingleGame(session, option);
    // A 13503 during a running hand is ignored.
    if (table->hand)
        return;
    Person& person = *table->people[static_cast<size_t>(seat)];
    if (std::optional<std::string> refusal = CheckOption(person, option))
        return SendPopup(session, *refusal);
    person.ready = true;
    person.option = AppliedOption(option);
    qnp::CGameClientStart sign;
    sign.uid = person.uid;
    // The ready sign carries the seat in its option field.
    sign.option = static_cast<uint8_t>(seat);
    SendToTable(*table, sign);
    SendToTable(*table, UserTableStatusJson(person.uid, TABLE_STATUS_READY));
    StartIfAllReady(*table);
    // Runs after the start attempt, so a hand that just started is reported as playing.
    TellLobbyStatuses(*table);
}

// Empty seats do not count. With seats 0 and 2 ready and seats 1 and 3 empty, the hand starts. A
// table with nobody seated never starts.
void CTableHall::StartIfAllReady(Table& table)
{
    if (table.hand)
        return;
    bool anyone = false;
    for (const auto& person : table.people) {
        if (person && !person->ready)
            return;
        anyone = anyone || person.has_value();
    }
    if (anyone)
        StartHand(table);
}

void CTableHall::StartSingleGame(CServerSession& session, uint8_t option)
{
    Person person = PersonOf(session);
    if (std::optional<std::string> refusal = CheckOption(person, option))
        return SendPopup(session, *refusal);
    person.ready = true;
    person.option = AppliedOption(option);
    auto table = std::make_unique<Table>();
    // Id -1 keeps the table out of m_Tables and so out of the rooms' listings. Seats 1 to 3 stay
    // empty and are played by computers.
    table->id = -1;
    table->people[0] = person;
    // Registered so that Play, Leave and later readiness find this table by session.
    m_TableOfSession[person.sessionId] = table.get();
    // Levels are set before TellComputers, so the client is told the levels the hand will use.
    UpdateComputerLevels(*table);
    TellComputers(session.Id(), *table);
    // The reference stays valid after the move, because only the unique_ptr moves, not the Table.
    Table& started = *table;
    m_SingleGames.push_back(std::move(table));
    StartHand(started);
}

void CTableHall::TellComputers(uint64_t sessionId, const Table& table)
{
    for (int seat = 1; seat < 4; ++seat)
        SendTo(sessionId, TableComputerJson(seat, table.computerLevels[static_cast<size_t>(seat)]));
}

// Every person must send 13503 again. The not-ready status goes only to room and invited tables
// (id 0 or more); a single game's person gets just the popup.
void CTableHall::RefuseHand(Table& table)
{
    for (auto& person : table.people) {
        if (!person)
            continue;
        person->ready = false;
        if (table.id >= 0)
            SendToTable(table, UserTableStatusJson(person->uid, TABLE_STATUS_NOT_READY));
        if (CServerSession* session = m_Services.findSession(person->sessionId))
            SendPopup(*session, DEAL_FAILED_TEXT);
    }
    TellLobbyStatuses(table);
}

bool CTableHall::StartHand(Table& table)
{
    // Drawn first: a deal that cannot be drawn changes nobody's standing.
    std::optional<DealSource> deal = DealSourceFor(table);
    if (!deal) {
        RefuseHand(table);
        return false;
    }
    // Each person's start option changes its standing now: a challenge is
    // paid, a resign ends the running one. All of it in one transaction.
    std::vector<CAccountStore::GameDataWrite> writes;
    std::array<std::optional<CGameDataItems>, 4> started;
    // An option that is now refused, for example because the standing changed since Ready, falls
    // back to a plain hand without telling anyone. A start that changes neither standing nor
    // energy writes nothing. A guest's change is kept in memory but never stored.
    for (size_t seat = 0; seat < 4; ++seat) {
        if (!table.people[seat])
            continue;
        Person& person = *table.people[seat];
        StartDecision decision =
            ApplyStartOption(m_Levels, StandingFromItems(person.data), person.option, person.data.Get("en"));
        if (!decision.Accepted()) {
            person.option = kStartOrdinary;
            continue;
        }
        if (decision.standing == StandingFromItems(person.data) && decision.energyCost == 0)
            continue;
        CGameDataItems data = person.data;
        PutStanding(data, decision.standing);
        // Energy drops by the cost: "en" 30 with a cost of 10 leaves 20.
        data.Set("en", data.Get("en") - decision.energyCost);
        started[seat] = data;
        if (!person.guest)
            for (const char* code : {"dw", "jf", "cs", "ca", "en"})
                writes.push_back({person.uid, code, data.Get(code)});
    }
    // If the write fails, every person starts plainly and no in-memory standing changes, so memory
    // and store still agree.
    if (!writes.empty() && !m_Services.accounts.SetGameDataItems(writes)) {
        Log(3, "table %d: the start could not be stored; the hand starts plainly", table.id);
        for (auto& person : table.people)
            if (person)
                person->option = kStartOrdinary;
    } else {
        for (size_t seat = 0; seat < 4; ++seat)
            if (table.people[seat] && started[seat])
                table.people[seat]->data = *started[seat];
    }

    // Only seats whose computer level changed are announced again.
    const std::vector<int> changed = UpdateComputerLevels(table);
    for (int seat : changed)
        SendToTable(table, TableComputerJson(seat, table.computerLevels[static_cast<size_t>(seat)]));
    std::array<SeatRole, 4> roles;
    for (size_t seat = 0; seat < 4; ++seat)
        roles[seat] = table.people[seat] ? SeatRole{true, 0} : SeatRole{false, table.computerLevels[seat]};

    TableHandSettings settings = HandSettings(m_Services.options);
    // A single game's client counts no own turn down: none runs out here.
    settings.personTurnLimits = table.id >= 0;
    // The engine's callbacks reach the table through this pointer. Tables live behind unique_ptr,
    // so their address stays fixed when the containers grow.
    Table* at = &table;
    table.hand = std::make_unique<CTableHand>(
        m_Services.loop, settings, roles, std::move(*deal),
        [this, at](int recipient, const uint8_t* data, size_t length) {
            // A buffer without a two-byte id is dropped.
            if (length < 2)
                return;
            CEngineMessage message(data, length);
            if (recipient == kAllSeats)
                return SendToTable(*at, message);
            if (recipient < 0 || recipient > 3)
                return;
            // A seat-addressed message goes to that seat's person, if any. TellSeat then decides,
            // from the same raw bytes, which onlookers of that seat also get it.
            if (const auto& person = at->people[static_cast<size_t>(recipient)])
                SendTo(person->sessionId, message);
            m_Onlookers->TellSeat(*at, recipient, message, data, length);
        },
        [this, at](const HandEndReport& report) { OnHandEnd(*at, report); });
    // Wall-clock seconds; later saved as the hand's start time.
    table.handStartTime = static_cast<uint32_t>(std::time(nullptr));
    NoteSingleGameRunning(table, true);

    // Each person gets {0, its option}. Readiness is cleared at once, so the next hand needs a
    // fresh 13503.
    for (auto& person : table.people) {
        if (!person)
            continue;
        qnp::CGameClientStart start;
        start.uid = 0;
        start.option = person->option;
        SendTo(person->sessionId, start);
        person->ready = false;
    }
    // Onlookers, statuses, room listing and the deal sound are all told before the engine starts
    // dealing. The afterDeal hooks run after Start, so they see the dealt hand.
    m_Onlookers->TellStart(table);
    for (const auto& person : table.people)
        if (person)
            SendToTable(table, UserTableStatusJson(person->uid, TABLE_STATUS_PLAYING));
    TellRoom(table);
    TellLobbyStatuses(table);
    TellDeal(table);
    TellPlacementHand(table);
    // For a table's first hand nextLeader is -1, and the leader is drawn.
    table.hand->Start(table.nextLeader);
    for (const auto& hook : afterDeal)
        hook(table);
    return true;
}

void CTableHall::Play(CServerSession& session, const qnp::CPaiOutPai& play)
{
    int seat = -1;
    Table* table = TableOf(session.Id(), &seat);
    // A play from a session with no seat, or sent between hands, is logged in the summary and
    // dropped. Otherwise the engine gets the session's own seat, whatever the message says.
    if (!table || !table->hand) {
        LogSummarised(6, "a play at no running hand dropped", session.PeerAddress(),
                      "a play from %u at no running hand is dropped", session.Player().uid);
        return;
    }
    table->hand->Play(seat, play);
}

void CTableHall::NoteSingleGameRunning(const Table& table, bool running)
{
    // Only a non-guest's single game is marked or cleared. Room tables, invited tables and guests
    // are left alone.
    if (table.id >= 0 || !table.people[0] || table.people[0]->guest)
        return;
    if (running)
        m_RunningSingles->Mark(table.people[0]->uid);
    else
        m_RunningSingles->Clear(table.people[0]->uid);
}

void CTableHall::NoteHandEnd(Table& table, const HandEndReport& report)
{
    // If nobody went out, the leader stays as it was. Marking afterHand on every person keeps
    // their seats over a drop until the next start.
    if (report.seatsOut > 0)
        table.nextLeader = report.finishOrder[0];
    for (auto& person : table.people)
        if (person)
            person->afterHand = true;
    NoteSingleGameRunning(table, false);
}

SavedGameHand CTableHall::SavedHandOf(const Table& table, const CTableHand& hand, const HandEndReport& report) const
{
    SavedGameHand record = hand.Record();
    record.startTime = table.handStartTime;
    record.time = static_cast<uint32_t>(std::time(nullptr));
    for (size_t i = 0; i < 4; ++i)
        record.finishOrder = static_cast<uint8_t>(record.finishOrder << 2 | (report.finishOrder[i] & 3));
    for (size_t seat = 0; seat < 4; ++seat) {
        const auto& person = table.people[seat];
        if (!person) {
            record.levels[seat] = static_cast<uint8_t>(table.computerLevels[seat]);
            continue;
        }
        record.uids[seat] = person->uid;
        record.names[seat] = person->name;
    }
    return record;
}

void CTableHall::OnHandEnd(Table& table, const HandEndReport& report)
{
    // Runs before the placement branch, so placement hands also pass on the leader and the kept
    // seats.
    NoteHandEnd(table, report);
    if (table.placement)
        return EndPlacementHand(table, report);
    // The hand leaves the table now, so the table is between hands even if storing fails.
    // handsPlayed then already counts this hand, and the log reports it as handsPlayed - 1.
    std::unique_ptr<CTableHand> hand = std::move(table.hand);
    ++table.handsPlayed;
    SavedGameHand record = SavedHandOf(table, *hand, report);

    std::array<std::optional<PersonHandResult>, 4> results;
    std::vector<CAccountStore::GameDataWrite> writes;
    for (size_t seat = 0; seat < 4; ++seat) {
        const auto& person = table.people[seat];
        if (!person)
            continue;
        // Scored from the standing the start option left in person->data.
        results[seat] = ScorePersonHand(m_Levels, person->data, report.SeatWon(static_cast<int>(seat)),
                                        report.resultKind);
        if (!person->guest)
            for (const char* code : HAND_RESULT_CODES)
                writes.push_back({person->uid, code, results[seat]->after.Get(code)});
        record.levels[seat] = static_cast<uint8_t>(results[seat]->after.Get("dw"));
        record.points[seat] = results[seat]->after.Get("jf");
    }
    // The standing and the saved game in one transaction: both or neither.
    if (m_Services.savedGames->SaveHand(record, writes) == 0) {
        Log(3, "table %d: the hand's results could not be stored", table.id);
        for (const auto& person : table.people)
            if (person)
                if (CServerSession* session = m_Services.findSession(person->sessionId))
                    SendPopup(*session, "本局结果未能保存，积分没有变化。");
        TellRoom(table);
        TellLobbyStatuses(table);
        return;
    }

    for (size_t seat = 0; seat < 4; ++seat) {
        auto& person = table.people[seat];
        if (!person)
            continue;
        // The in-memory standing changes only after the store accepted it. A person whose session
        // cannot be found, such as a held seat, is updated here but told nothing.
        person->data = results[seat]->after;
        SendTo(person->sessionId, results[seat]->message);
        if (CServerSession* session = m_Services.findSession(person->sessionId)) {
            SessionPlayer player = session->Player();
            player.gameDataText = person->data.MergeInto(player.gameDataText);
            const uint32_t rankBefore = player.rank;
            // A guest's rank is not re-read, and a rank change is announced only when it differs
            // from before.
            if (!player.guest)
                player.rank = m_Services.accounts.Rank(player.uid);
            session->SetLoggedIn(player);
            qnp::CGameUserDataV2 lobbyData;
            lobbyData.refresh = 1;
            lobbyData.uid = player.uid;
            lobbyData.jsonText = player.gameDataText;
            m_Services.presence.Tell(lobbyData);
            if (player.rank != rankBefore)
                TellRank(player.uid, player.rank);
        }
    }
    for (const auto& person : table.people)
        if (person)
            SendToTable(table, TablePlayerUpdateJson(person->uid, person->data, TABLE_STATUS_NOT_READY));
    TellScore(table, report);
    LogSummarised(6, "a hand ended", LogOrigin(table), "table %d hand %u ended: kind %d, side %d won", table.id,
                  table.handsPlayed - 1, report.resultKind, report.winningSide);
    TellRoom(table);
    TellLobbyStatuses(table);
    for (const auto& hook : afterHandEnd)
        hook(table, report);
}
