// CTableHall: the seat kept for a person whose connection dropped, its
// rejoining with the table's snapshot, the quit during a hand, the invited
// tables and the score of a "huashanlunjian" table.
#include <algorithm>

#include "qnp/json_helpers.h"
#include "qnp/log.h"
#include "server/event_loop.h"
#include "server/hand_result.h"
#include "server/log_summary.h"
#include "server/player_values.h"
#include "server/popup_desk.h"
#include "server/running_single_games.h"
#include "server/server_options.h"
#include "server/server_services.h"
#include "server/server_session.h"
#include "server/table_hall.h"
#include "server/table_hand.h"
#include "server/table_onlookers.h"
#include "server/table_snapshot.h"
#include "util/format.h"

namespace {

// Invited tables are numbered apart from every room's tables.
constexpr int INVITED_TABLE_FIRST_ID = 1000000;
// Passed as the second argument of TablePlayerJson for every seated person that SendTableTo lists.
constexpr int SEATED_STATUS = 1;

// Told by TellLostSingleGame for any loss other than SingleGameLoss::ServerStopped.
const char* const SINGLE_GAME_LOST_TEXT = "您上次的单机游戏因连接中断未能继续，该局已经结束，成绩没有变化。";
// Told by TellLostSingleGame when the loss is SingleGameLoss::ServerStopped.
const char* const SINGLE_GAME_STOPPED_TEXT = "服务器重新启动，您上次的单机游戏未能继续，该局已经结束，成绩没有变化。";

// Text colours (0x00BBGGRR) of the score overlay.
constexpr int SCORE_TEXT_COLOUR = 0x00FFFFFF;
// TellScore gives it to the seats whose side has more wins than the other side; on a tie, no seat
// gets it.
constexpr int SCORE_LEAD_COLOUR = 0x0000D7FF;

// An object with only "proto" set; each caller adds the command's own fields.
Json::Value Command(const char* proto)
{
    Json::Value command(Json::objectValue);
    command["proto"] = proto;
    return command;
}

// One block whose default colour and single segment share the colour; appending makes "ts" an
// array of that one segment.
Json::Value TextBlock(const std::string& text, int colour)
{
    Json::Value block(Json::objectValue);
    block["defcolor"] = colour;
    Json::Value segment(Json::objectValue);
    segment["t"] = text;
    segment["c"] = colour;
    block["ts"].append(segment);
    return block;
}

// Only invited-table captions use it; any type other than the two matched, "together" included,
// gets the third name.
std::string KindName(const std::string& type)
{
    if (type == "fight")
        return "对战";
    if (type == "huashanlunjian")
        return "华山论剑";
    return "合作";
}

}  // namespace

// Room tables are searched first, then invited tables, then single games only when asked. The
// first seat holding the uid wins, and seat is written only on a find and only if given.
CTableHall::Table* CTableHall::TableOfUid(uint32_t uid, int* seat, bool singleGames)
{
    const auto search = [&](const std::vector<std::unique_ptr<Table>>& tables) -> Table* {
        for (const auto& table : tables)
            for (int i = 0; i < 4; ++i) {
                const auto& person = table->people[static_cast<size_t>(i)];
                if (person && person->uid == uid) {
                    if (seat)
                        *seat = i;
                    return table.get();
                }
            }
        return nullptr;
    };
    if (Table* table = search(m_Tables))
        return table;
    if (Table* table = search(m_InvitedTables))
        return table;
    return singleGames ? search(m_SingleGames) : nullptr;
}

// A seat at a table with no hand running does not count as busy.
bool CTableHall::BusyAtTable(const CServerSession& session)
{
    const Table* table = TableOf(session.Id());
    return table && table->hand;
}

// The room join goes first and only for room tables; then the table, each seat in order, and last
// the onlookers.
void CTableHall::SendTableTo(uint64_t sessionId, const Table& table, int seat, uint32_t lookUid)
{
    if (table.inviteType.empty())
        SendTo(sessionId, JoinRoomJson(table.room));
    // Invited tables show the caption built when they opened; room tables show one made from their
    // index.
    Json::Value join = JoinTableJson(table.index, seat,
                                     table.inviteType.empty() ? TableCaption(table.index) : table.caption);
    join["lookuid"] = lookUid;
    join["invite"] = !table.inviteType.empty();
    join["play"] = table.hand != nullptr;
    SendTo(sessionId, join);
    for (int other = 0; other < 4; ++other) {
        const auto& seated = table.people[static_cast<size_t>(other)];
        // An empty seat whose computer level is 0 or less is sent nothing.
        if (seated)
            SendTo(sessionId, TablePlayerJson(seated->uid, SEATED_STATUS, other, seated->name, seated->data,
                                              TableStatusOf(table, *seated)));
        else if (table.computerLevels[static_cast<size_t>(other)] > 0)
            SendTo(sessionId, TableComputerJson(other, table.computerLevels[static_cast<size_t>(other)]));
    }
    m_Onlookers->ListTo(sessionId, table);
}

// table.hand is dereferenced, so it may be called only while a hand runs; Rejoin checks this
// first.
void CTableHall::SendSnapshotTo(uint64_t sessionId, const Table& table, int seat, const CGameDataItems& own,
                                uint32_t masterUid, bool seatCardsShown)
{
    ContinueViewer viewer;
    // A single game (negative id) is told as table -1.
    viewer.tableIndex = table.id >= 0 ? table.index : -1;
    viewer.seat = seat;
    viewer.masterUid = masterUid;
    viewer.seatCardsShown = seatCardsShown;
    viewer.level = own.Get("dw");
    viewer.score = own.Get("jf");
    viewer.challengeSelf = own.Get("cs");
    viewer.challengeAdversary = own.Get("ca");
    SendTo(sessionId, KavrelContinueJson(table.hand->State(), viewer));
}

void CTableHall::Look(CServerSession& session, uint32_t uid)
{
    m_Onlookers->Look(session, uid);
}

void CTableHall::LookOnChanged(uint32_t uid)
{
    m_Onlookers->OnLookOnChanged(uid);
}

void CTableHall::KeepSeatOf(uint64_t sessionId)
{
    int seat = -1;
    Table* table = TableOf(sessionId, &seat);
    if (!table)
        return;
    Person& person = *table->people[static_cast<size_t>(seat)];
    // A seat is kept only while a hand runs or the person is marked afterHand, never for a guest,
    // and only with a positive hold time; otherwise nothing changes here.
    if (!(table->hand || person.afterHand) || person.guest || m_Services.options.seatHoldMs <= 0)
        return;
    // The seat waits for a new login; the turn limits play for it meanwhile
    // (a single game waits for it).
    m_TableOfSession.erase(sessionId);
    // Zero marks a seat with no session; Rejoin reads it to know whether an older session must be
    // unmapped.
    person.sessionId = 0;
    person.held = true;
    m_Holds.Hold(person.uid, table->id, seat, CEventLoop::NowMs(), m_Services.options.seatHoldMs);
    LogSummarised(6, "dropped out, the seat kept", LogOrigin(*table), "%u dropped out of table %d seat %d; the seat is kept",
                  person.uid, table->id, seat);
    // Re-armed because this hold may end before the one the current timer waits for.
    ArmHoldTimer();
}

void CTableHall::OnSessionGone(uint64_t sessionId)
{
    m_Onlookers->Stop(sessionId, false);
    // A seat not kept (KeepSeatOf) is left as if its person had left.
    RemovePerson(sessionId, false);
}

// One timer at a time, for the earliest deadline among all holds. A deadline already past fires at
// once: deadline 5000 at now 5200 gives max(-200, 0) = 0.
void CTableHall::ArmHoldTimer()
{
    m_Services.loop.CancelTimer(m_HoldTimer);
    m_HoldTimer = 0;
    const std::optional<int64_t> next = m_Holds.NextDeadline();
    if (!next)
        return;
    m_HoldTimer = m_Services.loop.AddTimer(std::max<int64_t>(*next - CEventLoop::NowMs(), 0), [this] {
        // Cleared first so the ArmHoldTimer call at the end of OnHoldTimer does not cancel the
        // timer that just fired.
        m_HoldTimer = 0;
        OnHoldTimer();
    });
}

void CTableHall::OnHoldTimer()
{
    // Expired holds are skipped when the person has since moved to another table or seat.
    for (const SeatHold& hold : m_Holds.TakeExpired(CEventLoop::NowMs())) {
        int seat = -1;
        Table* table = TableOfUid(hold.uid, &seat, true);
        if (!table || table->id != hold.tableId || seat != hold.seat)
            continue;
        const auto& person = table->people[static_cast<size_t>(hold.seat)];
        // Non-null here, since TableOfUid found this uid at this very seat; a person who rejoined
        // is no longer held and keeps the seat.
        if (!person->held)
            continue;
        LogSummarised(6, "did not come back in time", LogOrigin(*table), "%u did not come back to table %d in time",
                      hold.uid, table->id);
        // As if it had left: a computer plays the seat to the hand's end.
        RemovePersonAt(*table, hold.seat, false);
    }
    // Armed again for whatever holds are still pending.
    ArmHoldTimer();
}

bool CTableHall::KeepsSeatFor(uint32_t uid) const
{
    return m_Holds.Holds(uid);
}

size_t CTableHall::KeptSeats() const
{
    return m_Holds.Count();
}

// True for any seated uid whose table has a hand, whether held or connected, single games
// included.
bool CTableHall::KeepsRunningSeatFor(uint32_t uid) const
{
    int seat = -1;
    // The cast only allows the non-const search; nothing is changed through it.
    const Table* table = const_cast<CTableHall*>(this)->TableOfUid(uid, &seat, true);
    return table && table->hand;
}

void CTableHall::Rejoin(CServerSession& session)
{
    const uint32_t uid = session.Player().uid;
    int seat = -1;
    Table* table = TableOfUid(uid, &seat, true);
    // With no seat left, the person may still have a single game to hear about.
    if (!table)
        return TellLostSingleGame(session);
    Person& person = *table->people[static_cast<size_t>(seat)];
    // Taken back from the hold, or over from the session logged in before.
    if (person.sessionId != 0)
        m_TableOfSession.erase(person.sessionId);
    person.sessionId = session.Id();
    person.held = false;
    // The hold is released and the timer re-armed, so the deadline cannot remove the person who
    // came back.
    m_Holds.Release(uid);
    ArmHoldTimer();
    m_TableOfSession[session.Id()] = table;
    // A person back at its seat stops watching any table.
    m_Onlookers->Stop(session.Id(), false);
    LogSummarised(6, "comes back to a table", session.PeerAddress(), "%u comes back to table %d seat %d", uid,
                  table->id, seat);
    TellLobbyStatuses(*table);

    // The table as it stands and then the stream, all in this step of the
    // loop: no play can fall between the snapshot and the next relayed play.
    // A single game is at no table for its client: its computers only.
    if (table->id >= 0)
        SendTableTo(session.Id(), *table, seat, 0);
    else
        TellComputers(session.Id(), *table);
    if (!table->hand)
        return;
    // Shown as the seat's own player, with its cards and no master uid.
    SendSnapshotTo(session.Id(), *table, seat, person.data, 0, true);
    for (const auto& hook : afterRejoin)
        hook(*table, seat);
    // Called last, after the client has the snapshot and the hooks have run.
    table->hand->RestartTurnFor(seat);
}

void CTableHall::TellLostSingleGame(CServerSession& session)
{
    const SingleGameLoss loss = m_RunningSingles->Lost(session.Player().uid);
    // With nothing lost, no box is shown.
    if (loss == SingleGameLoss::None)
        return;
    // Told until answered (running_single_games.h): a session replaced by a
    // new login before its player saw the box leaves it to the new one.
    qnp::CPopupMsgBox box = PopupBox(loss == SingleGameLoss::ServerStopped ? SINGLE_GAME_STOPPED_TEXT
                                                                            : SINGLE_GAME_LOST_TEXT);
    box.boxId = LOST_SINGLE_GAME_BOX_ID;
    box.flags = qnp::CPopupMsgBox::FLAG_ANSWER;
    // It waits for the player: only a pressed button tells the news.
    box.timeout = 0;
    m_Services.popups->Ask(session, box);
}

bool CTableHall::InRunningHand(const CServerSession& session)
{
    const Table* table = TableOf(session.Id());
    return table && table->hand;
}

bool CTableHall::AtInvitedTable(const CServerSession& session)
{
    const Table* table = TableOf(session.Id());
    return table && !table->inviteType.empty();
}

void CTableHall::Quit(CServerSession& session)
{
    // A computer takes the seat; the closing session is not kept for.
    RemovePerson(session.Id(), false);
    m_Onlookers->Stop(session.Id(), false);
}

bool CTableHall::OpenInvitedTable(CServerSession& inviter, CServerSession& invitee, const std::string& type)
{
    // Refused while either side plays a hand; otherwise both leave any table and stop watching
    // before they are seated.
    if (BusyAtTable(inviter) || BusyAtTable(invitee))
        return false;
    for (CServerSession* session : {&inviter, &invitee}) {
        if (TableOf(session->Id()))
            RemovePerson(session->Id(), false);
        m_Onlookers->Stop(session->Id(), false);
    }
    auto table = std::make_unique<Table>();
    // Id and index share one value from a counter that never goes back: counter 0 gives table
    // 1000000, and the next open gives 1000001.
    table->id = INVITED_TABLE_FIRST_ID + m_NextInvitedTableId;
    table->index = INVITED_TABLE_FIRST_ID + m_NextInvitedTableId;
    ++m_NextInvitedTableId;
    table->room = -1;
    table->inviteType = type;
    // Seats of the same parity form a side (see TellScore), so "together" puts the invitee at 2 on
    // the inviter's side and every other type puts it at 1, facing.
    const int inviteeSeat = type == "together" ? 2 : 1;
    table->caption = FormatString("%s和%s的%s牌桌", inviter.Player().record.username.c_str(),
                                  invitee.Player().record.username.c_str(), KindName(type).c_str());
    table->people[0] = PersonOf(inviter);
    table->people[static_cast<size_t>(inviteeSeat)] = PersonOf(invitee);
    m_TableOfSession[inviter.Id()] = table.get();
    m_TableOfSession[invitee.Id()] = table.get();
    // Set before the tables are sent, so SendTableTo can tell each empty seat's computer.
    UpdateComputerLevels(*table);
    // Taken before the move; moving the unique_ptr keeps the Table at the same address.
    Table& opened = *table;
    m_InvitedTables.push_back(std::move(table));
    SendTableTo(inviter.Id(), opened, 0, 0);
    SendTableTo(invitee.Id(), opened, inviteeSeat, 0);
    LogSummarised(6, "invited table opened", inviter.PeerAddress(), "invited table %d (\"%s\") for %u and %u",
                  opened.id, LogText(type), inviter.Player().uid, invitee.Player().uid);
    return true;
}

void CTableHall::DropTableIfEmpty(Table& table)
{
    // Room tables stay even when empty; only invited tables are dropped, and only with every seat
    // empty.
    if (table.inviteType.empty())
        return;
    if (std::any_of(table.people.begin(), table.people.end(), [](const auto& p) { return !!p; }))
        return;
    const int id = table.id;
    // Not inside a call of the table's own hand: freed on the loop's next round.
    auto found = std::find_if(m_InvitedTables.begin(), m_InvitedTables.end(),
                              [&](const auto& invited) { return invited.get() == &table; });
    if (found == m_InvitedTables.end())
        return;
    // The table leaves the list at once, but the shared pointer held by the posted empty task
    // keeps it alive until the loop runs that task. That is why table is still valid for the log
    // below and why id was read first.
    std::shared_ptr<Table> dropped(found->release());
    m_InvitedTables.erase(found);
    m_Services.loop.Post([dropped] {});
    LogSummarised(6, "invited table closed", LogOrigin(table), "invited table %d closed", id);
}

void CTableHall::TellDeal(const Table& table)
{
    // Only a "huashanlunjian" table hears the deal sound.
    if (table.inviteType != "huashanlunjian")
        return;
    Json::Value sound = Command("ps_snd");
    sound["name"] = "start";
    sound["vol"] = 100;
    sound["pan"] = 0;
    SendToTable(table, sound);
}

void CTableHall::TellScore(Table& table, const HandEndReport& report)
{
    if (table.inviteType != "huashanlunjian")
        return;
    // winningSide & 1 counts the win for side 0 (seats 0 and 2) or side 1 (seats 1 and 3). Counts
    // last as long as the table, over all its hands.
    ++table.sideWins[static_cast<size_t>(report.winningSide & 1)];
    Json::Value text = Command("ps_text");
    text["defcolor"] = SCORE_TEXT_COLOUR;
    for (int seat = 0; seat < 4; ++seat) {
        const auto& person = table.people[static_cast<size_t>(seat)];
        // With sideWins {3, 1}, seats 0 and 2 show 3 wins in the lead colour, and seats 1 and 3
        // show 1 in plain colour.
        const int wins = table.sideWins[static_cast<size_t>(seat % 2)];
        const int other = table.sideWins[static_cast<size_t>(1 - seat % 2)];
        // An empty seat is shown under a fixed name with its side's wins.
        const std::string name = person ? person->name : "电脑";
        text["pt"].append(TextBlock(FormatString("%s 胜%d局", name.c_str(), wins),
                                    wins > other ? SCORE_LEAD_COLOUR : SCORE_TEXT_COLOUR));
    }
    // The title shows side 0's wins before side 1's, whichever side leads.
    text["ltt"] = TextBlock(FormatString("华山论剑 %d : %d", table.sideWins[0], table.sideWins[1]), SCORE_TEXT_COLOUR);
    SendToTable(table, text);
}
