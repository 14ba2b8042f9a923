// CTableHall: the placement match at a person's single table
// (placement_match.h): its start, the hand information before each deal,
// and each hand's end, scored by the match instead of the level table,
// kept as a saved game and told to the person and its watchers.
#include "server/table_hall.h"

#include <ctime>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/account_store.h"
#include "server/game_data_push.h"
#include "server/lobby_presence.h"
#include "server/log_summary.h"
#include "server/player_values.h"
#include "server/saved_game_store.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/standing_commands.h"
#include "server/table_hand.h"
#include "server/table_onlookers.h"

namespace {

constexpr const char* PLACEMENT_BUSY = "当前正在对局中，不能参加定级赛，请在对局结束后再试。";
constexpr const char* PLACEMENT_DONE = "您已经有等级了，不能再参加定级赛。";
constexpr const char* PLACEMENT_GUEST = "游客不能参加定级赛。";
constexpr const char* PLACEMENT_NO_ENERGY = "您没有足够的内力参加定级赛";
constexpr const char* PLACEMENT_NOT_STORED = "定级赛结果未能保存，请稍后再试。";

}  // namespace

std::array<int, 4> CTableHall::PlacementComputerLevels() const
{
    const PlacementSettings& settings = m_Services.gameSettings.placement;
    // The person sits at seat 0: its partner at 2, the adversaries at 1 and 3.
    return {0, settings.aiAdversary, settings.aiSelf, settings.aiAdversary};
}

bool CTableHall::StartPlacement(CServerSession& session, uint8_t option)
{
    const PlacementSettings& settings = m_Services.gameSettings.placement;
    const uint8_t free = static_cast<uint8_t>(settings.statusId);
    const uint8_t paid = static_cast<uint8_t>(settings.statusId + 1);
    const SessionPlayer& player = session.Player();
    Table* table = TableOf(session.Id());
    // A match that runs goes on with the next start at no room table: the
    // client reads it from the told counters and sends a plain start.
    const std::optional<PlacementRun> running =
        player.guest || (table && table->id != -1) ? std::nullopt : RunningPlacement(m_Services, player.uid);
    if (option != free && !(settings.energy > 0 && option == paid) && !(running && option == kStartOrdinary))
        return false;
    if (player.guest) {
        SendPopup(session, PLACEMENT_GUEST);
        return true;
    }
    if ((table && (table->id != -1 || table->hand)) || m_Onlookers->Watches(session.Id())) {
        SendPopup(session, PLACEMENT_BUSY);
        return true;
    }
    if (!NeedsPlacement(m_Services, player.uid)) {
        SendPopup(session, PLACEMENT_DONE);
        return true;
    }
    if (!running) {
        const auto paidFor = m_Services.values->BeginPlacement(player.uid, settings.energy);
        if (paidFor != CPlayerValues::Purchase::Done) {
            SendPopup(session, paidFor == CPlayerValues::Purchase::NotEnough ? PLACEMENT_NO_ENERGY
                                                                            : PLACEMENT_NOT_STORED);
            return true;
        }
    }
    if (!table) {
        auto single = std::make_unique<Table>();
        single->id = -1;
        single->people[0] = PersonOf(session);
        m_TableOfSession[session.Id()] = single.get();
        table = single.get();
        m_SingleGames.push_back(std::move(single));
    }
    table->placement = running.value_or(PlacementRun{});
    Person& person = *table->people[0];
    person.ready = true;
    // The client starts the match on either form of the status id; the
    // paid form also takes the price from its own energy display.
    person.option = settings.energy > 0 && !running ? paid : free;
    UpdateComputerLevels(*table);
    for (int seat = 1; seat < 4; ++seat)
        SendTo(session.Id(), TableComputerJson(seat, table->computerLevels[static_cast<size_t>(seat)]));
    LogSummarised(6, "the placement match starts", session.PeerAddress(), "%u starts the placement match",
                  player.uid);
    if (!StartHand(*table))
        return true;
    // After the start's echo, which makes the client take the price from
    // its own display: the stored balance then replaces it.
    if (settings.energy > 0 && !running)
        PushGameData(m_Services, player.uid);
    return true;
}

void CTableHall::TellPlacementHand(const Table& table)
{
    if (!table.placement || !table.people[0])
        return;
    const Person& person = *table.people[0];
    SendTo(person.sessionId, PlacementHandInfo(m_Services.gameSettings.placement, *table.placement, person.data));
    m_Onlookers->TellPlacementHand(table);
}

void CTableHall::EndPlacementHand(Table& table, const HandEndReport& report)
{
    std::unique_ptr<CTableHand> hand = std::move(table.hand);
    ++table.handsPlayed;
    TellLobbyStatuses(table);
    if (!table.people[0]) {
        table.placement.reset();
        return;
    }
    Person& person = *table.people[0];
    const PlacementSettings& settings = m_Services.gameSettings.placement;
    PlacementHandOutcome outcome =
        ScorePlacementHand(settings, m_Levels, *table.placement, person.data, report.SeatWon(0), report.resultKind);
    // Kept for replay as every finished hand, with the standing it gave,
    // in the transaction that stores what the result tells.
    SavedGameHand record = SavedHandOf(table, *hand, report);
    record.levels[0] = static_cast<uint8_t>(outcome.message.seatValue[1]);
    record.points[0] = outcome.message.seatValue[0];
    const auto keepHand = [&record](sqlite3* db) { return InsertSavedGame(db, record) != 0; };
    // What the result tells is stored first: a match goes on from there
    // after a drop or a restart.
    if (!outcome.finished && !m_Services.values->StorePlacementProgress(person.uid, *table.placement, keepHand))
        Log(3, "the placement progress of %u could not be stored", person.uid);
    if (outcome.finished) {
        table.placement.reset();
        const bool stored =
            m_Services.values->FinishPlacement(person.uid, PlacementRecord{outcome.level, outcome.points},
                                               static_cast<int64_t>(std::time(nullptr)), keepHand);
        if (!stored) {
            Log(3, "the placement match of %u could not be stored", person.uid);
            if (CServerSession* session = m_Services.findSession(person.sessionId))
                SendPopup(*session, PLACEMENT_NOT_STORED);
            return;
        }
    }
    SendTo(person.sessionId, outcome.message);
    m_Onlookers->TellPlacementResult(table, outcome.message);
    if (outcome.finished) {
        PushGameData(m_Services, person.uid);
        person.data = CGameDataItems::FromText(m_Services.accounts.GameDataText(person.uid));
        Json::Value result(Json::objectValue);
        result["proto"] = "dingduansai_result";
        result["dwname"] = outcome.levelTitle;
        result["jf"] = static_cast<Json::Int64>(outcome.points);
        SendTo(person.sessionId, result);
        SendToTable(table, TablePlayerUpdateJson(person.uid, person.data, TABLE_STATUS_NOT_READY));
        LogSummarised(6, "the placement match finished", LogOrigin(table, person.sessionId),
                      "%u finished the placement match at level %d", person.uid, outcome.level);
    }
    for (const auto& hook : afterHandEnd)
        hook(table, report);
}
