#pragma once
// CTableOnlookers: the watches of the table hall's tables, whole: who may
// watch whom, what a watcher is sent, and when its watch ends.
//
// A watch belongs to the watched person, never to a seat. "reqlook" {uid}
// asks to watch the person uid where it sits: a room table, an invited
// table or its single game (shown as a room table's, at no table: the
// "join_table" of the watcher has idx -1 and the person's uid). The
// person's look-on setting for that table decides (the lobby one, "ll", at
// the rooms' tables and single games; the table one, "tl", at invited
// tables): refused (a box says so), the table, or the table with the
// person's own cards. It is read anew for every message, so a changed
// setting holds from the next message on; a change to "refused" ends the
// watch at once with the refusal box, and a change away from the cards in
// a running hand turns every hand face down on the watchers' screens (each
// with its count).
//
// The watcher gets the table ("join_table" with "lookuid", its people and
// computers, a running hand's snapshot from the watched seat; at a single
// game first the person's standing and placement match, as its own client
// shows them, and again before each hand of that match; the match's
// "dingduansai_info" names the person with "lookuid", and each of its hands
// ends with the person's result, 14002), the table's
// public messages (people, statuses, ready signs, relayed plays, chat), the
// start of each hand as the seated people get it (which clears their ready
// signs and starts the same clock), and what the engine addresses to the
// watched seat: to a watcher without the cards only the deal, face down; to
// one with the cards everything, another seat's cards face up only where
// that seat's person would show them to its own watchers (a computer's
// always).
//
// The watch ends when the watched person leaves the seat or the table
// (also past its seat hold after a drop, and so when its table closes),
// when the watcher asks (uid 0) or watches another, sits down, is invited,
// quits or goes. The watcher then goes back to the room ("join_table" idx
// -1), its lobby status back to 0, and the table hears it leave; nothing
// sent to that seat afterwards reaches it. Whoever sits there next is
// watched only on a request of its own.
//
// Thread affinity: the event loop's, as the hall's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/table_hall.h"

namespace qnp {
class CGameKavrelResult;
class IProtocol;
}  // namespace qnp
class CServerSession;
struct ServerServices;

class CTableOnlookers {
public:
    using Table = CTableHall::Table;
    using Person = CTableHall::Person;
    using Onlooker = CTableHall::Onlooker;

    // hall owns this object.
    CTableOnlookers(CTableHall& hall, ServerServices& services);
    CTableOnlookers(const CTableOnlookers&) = delete;
    CTableOnlookers& operator=(const CTableOnlookers&) = delete;

    // "reqlook": uid 0 stops watching; another uid watches that person.
    void Look(CServerSession& session, uint32_t uid);
    // The table the session watches; null when it watches none.
    Table* WatchedTable(uint64_t sessionId) const;
    bool Watches(uint64_t sessionId) const { return WatchedTable(sessionId) != nullptr; }
    // The session's own watch ends (it sits down, is invited, quits or is
    // gone); tellWatcher sends it back to the room.
    void Stop(uint64_t sessionId, bool tellWatcher);
    // The person at seat is leaving it: every watch of that person ends.
    void EndWatchesOf(Table& table, int seat);
    // uid chose new look-on settings: each of its watchers gets what they
    // allow from now on; a refusal ends the watch with the refusal box.
    void OnLookOnChanged(uint32_t uid);
    // The engine's message to seat (its id and body), for the watchers of
    // the person there.
    void TellSeat(const Table& table, int seat, const qnp::IProtocol& message, const uint8_t* data,
                  size_t length);
    // A hand starts: each watcher gets the start the seated people get.
    void TellStart(const Table& table);
    // The table's watchers but the receiver, as its list of people shows them.
    void ListTo(uint64_t sessionId, const Table& table);
    // A hand of the placement match at a single game is about to start: the
    // watchers of its person get its standing and the match anew.
    void TellPlacementHand(const Table& table);
    // A hand of that match ended: its watchers get the result its person
    // got, to show the hand's end as the person's client does.
    void TellPlacementResult(const Table& table, const qnp::CGameKavrelResult& result);

private:
    // The watched person's look-on setting for its table (player_values.h LookOn).
    int64_t LookOnOf(const Table& table, const Person& watched) const;
    // The sessions watching the person uid at the table. A copy: ending
    // a watch changes the table's list.
    static std::vector<uint64_t> WatchersOf(const Table& table, uint32_t uid);
    // Whether a watcher of the person at watchedSeat sees the cards of cardSeat.
    bool SeesCards(const Table& table, int watchedSeat, int cardSeat) const;
    // uid's watchers see every hand of its running hand face down with its
    // count from now on.
    void TurnCardsDown(const Table& table, uint32_t uid);
    // A watcher as the table's list of people shows it (status 2, or 0 leaving).
    static Json::Value ListEntry(const Onlooker& onlooker, int status);
    // What the client of a single game's person shows beside its hand, for
    // the watcher to show the same: the person's standing as the lobby is
    // told it (with a running placement match's counters) and, in a
    // placement match, the match's settings.
    void SendSingleGameStanding(uint64_t sessionId, const Table& table, const Person& watched);
    // The table as the watcher is shown it when its watch starts.
    void SendWatchedTable(uint64_t sessionId, const Table& table, int seat, uint32_t watchedUid);
    // Ends the session's watch: back to the room when tellWatcher, then the
    // box of refusalName's refusal when that is not empty.
    void End(uint64_t sessionId, bool tellWatcher, const std::string& refusalName = {});

    CTableHall& m_Hall;  // the owner
    ServerServices& m_Services;
    std::unordered_map<uint64_t, Table*> m_TableOfWatcher;
};
