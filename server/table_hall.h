#pragma once
// CTableHall: the rooms and tables of the game service, who sits where, and
// what each table's people and the rooms' open listings are told.
//
// Rooms: --rooms rooms of --tables tables each. A table's id is unique over
// all rooms (room * tables per room + index); "join_table" names its index
// within its room. A session's room is the room of its table, else the
// first room with a free seat when it opens the listing.
//
// Seats: each of the four seats holds a person (a logged-in session) or a
// computer player. Computer levels come from the level row of the table's
// first person (lowest seat): its partner's seat plays at ai_self, the
// adversaries' at ai_adversary (the challenge levels while that person's
// challenge runs). An empty table has no computer players.
//
// A hand: every seated person sends 13503 (ready; its uid is ignored, the
// table answers with the ready sign {uid, seat}); when all are ready, each
// gets {0, its option} and the hand runs (table_hand.h); its end is scored
// per person (hand_result.h). A person who leaves during a hand is played
// by a computer to the hand's end. A session at no table that sends 13503
// starts a single game of its own: a table outside the rooms with three
// computer seats, which ends when the person leaves it. The person's turn
// there has no limit (its client counts none down); computers keep their
// pace. A table's first hand draws its leader; every later hand is led by
// the seat that ran out first in the hand before. Each deal is drawn from
// the system's cryptographic source (deal_source.h; --deal-seed, for tests,
// gives seeded deals that repeat); when that source fails, no hand starts
// and its people are told so.
//
// The lobby shows each seated person's state as a status code (13050, kept
// with its session for the online list): ready at a table (15), in a hand
// with other people (14), alone with computers (1), in a challenge (5) or
// the placement match (6); at no table, or seated and not ready, 0. A
// hand's end also tells each person's new rank (13047).
//
// Onlookers ("reqlook") watch a person at a table, as that person's
// look-on setting allows, for as long as the person sits there and allows
// it (table_onlookers.h, where the whole of a watch is). They are listed
// with no seat. A person whose connection drops during
// a running hand, or between a hand's end and the next start, keeps its
// seat for --seat-hold while the turn limits play for it (a single game
// waits for it); a new login of the account takes the seat back (or over
// from a session still open) with the table's snapshot (table_snapshot.h),
// its turn timed anew; past the hold it leaves as if it had left, a
// computer playing to the hand's end (a single game ends). A single game
// whose hand was lost that way, or by a server stop, is told to its
// player at the next login, and at each later one until the player answers
// the box (running_single_games.h), so that of two logins at once the one
// that stays is told. Invited tables
// (invitation_desk.h) are made for two people and
// removed when the last person leaves; at a "huashanlunjian" table each
// deal plays the start sound and each hand's end shows the sides' score.
//
// Thread affinity: the event loop's. Sessions are found by id at each use,
// so a session gone meanwhile is simply skipped; a closed session leaves
// its table on the next round of the loop, never inside a send.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/json.h>

#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "server/deal_source.h"
#include "server/placement_match.h"
#include "server/seat_holds.h"
#include "server/table_messages.h"

class CRunningSingleGames;
class CServerSession;
class CTableHand;
class CTableOnlookers;
struct HandEndReport;
struct SavedGameHand;
struct ServerServices;

class CTableHall {
public:
    explicit CTableHall(ServerServices& services);
    ~CTableHall();
    CTableHall(const CTableHall&) = delete;
    CTableHall& operator=(const CTableHall&) = delete;

    // "roomopt": the listing of the session's room, then its updates until closed.
    void OpenRoom(CServerSession& session);
    void CloseRoom(CServerSession& session);
    // "sitclk"
    void Sit(CServerSession& session, int tableId, int seat);
    // "leave_table"
    void Leave(CServerSession& session);
    // 13503
    void Ready(CServerSession& session, uint8_t option);
    // 14202, as the client wrote it.
    void Play(CServerSession& session, const qnp::CPaiOutPai& play);
    void OnSessionClosed(CServerSession& session);

    // "reqlook": uid 0 stops watching; another uid watches that person
    // (table_onlookers.h).
    void Look(CServerSession& session, uint32_t uid);
    // uid stored new look-on settings: its watchers get what they allow.
    void LookOnChanged(uint32_t uid);
    // Rejoining and quitting (table_hall_seats.cpp).
    // Whether a seat is kept for uid after its connection dropped, and how
    // many are: each holds its person's place among the logged-in players
    // until taken back or given up (lobby_login.h).
    bool KeepsSeatFor(uint32_t uid) const;
    size_t KeptSeats() const;
    // Whether uid has a seat (kept or still taken by another session) at a
    // table whose hand runs: its new login rejoins that hand.
    bool KeepsRunningSeatFor(uint32_t uid) const;
    // A new login of uid takes its seat back; the table and, while a hand
    // runs, its snapshot are sent in this same step.
    void Rejoin(CServerSession& session);
    bool InRunningHand(const CServerSession& session);
    // Whether the session sits at an invited table.
    bool AtInvitedTable(const CServerSession& session);
    // "quit" during a hand: a computer plays the seat to the hand's end.
    void Quit(CServerSession& session);
    // An invitation agreed: a new table with the two people at their seats
    // and computers at the others; false when either can no longer sit.
    bool OpenInvitedTable(CServerSession& inviter, CServerSession& invitee, const std::string& type);
    // Whether the session sits at a table whose hand runs (an onlooker is not busy).
    bool BusyAtTable(const CServerSession& session);
    // Table chat (table_hall_chat.cpp): whether the session sits at or
    // watches a table; everyone there, seated or watching, the session
    // included (none when it is at no table).
    bool AtTable(const CServerSession& session) { return OwnTable(session) != nullptr; }
    std::vector<CServerSession*> OwnTableAudience(const CServerSession& session);

    // Props, the placement match and the analysis (table_hall_props.cpp,
    // table_hall_placement.cpp). Hooks run after each deal (its people
    // told), after each hand's end is stored and told, and after a rejoin.
    struct Table;
    std::vector<std::function<void(Table& table)>> afterDeal;
    std::vector<std::function<void(Table& table, const HandEndReport& report)>> afterHandEnd;
    // Hooks run when a person's new login is back in its running hand, after
    // the table's snapshot was sent to it.
    std::vector<std::function<void(Table& table, int seat)>> afterRejoin;
    // The table the session sits at and its seat; null when at none.
    Table* SeatedTable(uint64_t sessionId, int* seat = nullptr) { return TableOf(sessionId, seat); }
    // Ends the table's running hand unscored and unsaved; its people are
    // then not ready, and the next start deals anew.
    void DropHand(Table& table);
    // Every seated person of uid re-reads its standing from the store.
    void ReloadStanding(uint32_t uid);
    // 13503 with the placement status id (or its paid form): starts the
    // placement match at the session's single table; false for any other option.
    bool StartPlacement(CServerSession& session, uint8_t option);

    struct Person {
        uint64_t sessionId = 0;
        uint32_t uid = 0;
        bool guest = false;
        std::string name;
        CGameDataItems data;  // as the player's standing was last read or scored
        bool ready = false;
        uint8_t option = 0;
        bool held = false;  // its connection dropped: sessionId is 0, the seat kept
        // Played a hand of this table to its end: between hands, too, its
        // seat is kept over a drop as in a running hand.
        bool afterHand = false;
    };
    struct Onlooker {
        uint64_t sessionId = 0;
        uint32_t uid = 0;
        std::string name;
        CGameDataItems data;
        uint32_t watchedUid = 0;  // the watched person, wherever it sits at this table
    };
    struct Table {
        int id = 0;      // unique; -1 for a single game
        int room = 0;
        int index = 0;   // within the room
        std::array<std::optional<Person>, 4> people;
        std::array<int, 4> computerLevels{};
        std::unique_ptr<CTableHand> hand;
        uint32_t handsPlayed = 0;
        int nextLeader = -1;  // the first seat out of the last hand; -1: drawn
        uint32_t handStartTime = 0;  // seconds since 1970
        std::vector<Onlooker> onlookers;
        // Invited tables: "together", "fight" or "huashanlunjian", and their
        // caption; empty at the rooms' tables and single games.
        std::string inviteType;
        std::string caption;
        std::array<int, 2> sideWins{};  // hands won by seats 0/2 and by seats 1/3
        // A single table running the placement match (placement_match.h).
        std::optional<PlacementRun> placement;
    };

private:
    // The watches use the hall's tables and messages.
    friend class CTableOnlookers;

    Table* FindTable(int id);
    Table* TableOf(uint64_t sessionId, int* seat = nullptr);
    // The table the session sits at or watches; null when none.
    Table* OwnTable(const CServerSession& session);
    void RemovePerson(uint64_t sessionId, bool tellLeaver);
    void SendTo(uint64_t sessionId, const Json::Value& command);
    void SendTo(uint64_t sessionId, const qnp::IProtocol& message);
    void SendToTable(const Table& table, const Json::Value& command, uint64_t except = 0);
    void SendToTable(const Table& table, const qnp::IProtocol& message);
    // An information box with an OK button (it wants no answer unless asked).
    static qnp::CPopupMsgBox PopupBox(const std::string& text);
    void SendPopup(CServerSession& session, const std::string& text);
    // Where a line about a person or a table comes from, for the log's
    // summary (log_summary.h): the address of the session, or else of the
    // first person on line at the table, or else the tables as a whole.
    std::string LogOrigin(const Table& table, uint64_t sessionId = 0) const;
    TableView ViewOf(const Table& table) const;
    void TellRoom(const Table& table);
    int TableStatusOf(const Table& table, const Person& person) const;
    const qnp::CGameKavrelSingleLevel* LevelRow(int64_t level) const;
    // Sets the computer levels from the first person's level row; the seats
    // whose level changed. During a hand only onlySeat may change (the seat
    // a person just left); the engine keeps the others' levels.
    std::vector<int> UpdateComputerLevels(Table& table, int onlySeat = -1);
    // The session's player as a person at a table, its standing read.
    Person PersonOf(CServerSession& session);
    // Checks and applies a start option (1, 2: a challenge paid with points or
    // energy; 9: resign the running one; anything else a plain hand); the
    // reason when refused.
    std::optional<std::string> CheckOption(const Person& person, uint8_t option) const;
    void StartIfAllReady(Table& table);
    // False: no hand started (the random source failed; the people were told
    // and are no longer ready).
    bool StartHand(Table& table);
    // The deal's source of the table's next hand; nothing when the random
    // source failed.
    std::optional<DealSource> DealSourceFor(const Table& table) const;
    // Tells the table's people that no hand could be dealt, and makes them
    // not ready, so that a start asks again.
    void RefuseHand(Table& table);
    void OnHandEnd(Table& table, const HandEndReport& report);
    // The saved game of the table's finished hand: its deal and plays, its
    // times and finish order, each person's uid and name, each computer
    // seat's level. The people's levels and points after the hand are left
    // for the caller, which scored them.
    SavedGameHand SavedHandOf(const Table& table, const CTableHand& hand, const HandEndReport& report) const;
    // What every hand's end hands on: the next leader, the people's kept
    // seats between hands, a single game no longer running.
    void NoteHandEnd(Table& table, const HandEndReport& report);
    // A single game's account noted while its hand runs (running_single_games.h).
    void NoteSingleGameRunning(const Table& table, bool running);
    void StartSingleGame(CServerSession& session, uint8_t option);
    // table_hall_seats.cpp
    // Keeps the seat of a closed session when its hand runs or the next is
    // due, with nothing sent.
    void KeepSeatOf(uint64_t sessionId);
    // A closed session's seat not kept, and its watching, end.
    void OnSessionGone(uint64_t sessionId);
    void RemovePersonAt(Table& table, int seat, bool tellLeaver);
    void DropTableIfEmpty(Table& table);
    // The room or invited table where uid sits; its single game too when asked.
    Table* TableOfUid(uint32_t uid, int* seat, bool singleGames = false);
    // table_hall_status.cpp: the lobby status of the person at seat, told to
    // everyone online when it changed (for each person of the table), and a
    // changed rank.
    uint8_t LobbyStatusOf(const Table& table, int seat) const;
    // The status of a person at no table, and of an onlooker.
    static uint8_t LobbyStatusAway();
    static uint8_t LobbyStatusWatching();
    void TellLobbyStatuses(const Table& table);
    void TellLobbyStatus(uint64_t sessionId, uint8_t status);
    void TellRank(uint32_t uid, uint32_t rank);
    // The box of a lost single game's hand to a login with no seat.
    void TellLostSingleGame(CServerSession& session);
    // A single game's computer seats, to its person.
    void TellComputers(uint64_t sessionId, const Table& table);
    void SendTableTo(uint64_t sessionId, const Table& table, int seat, uint32_t lookUid);
    // The running hand's snapshot from seat, the receiver's own standing in it.
    void SendSnapshotTo(uint64_t sessionId, const Table& table, int seat, const CGameDataItems& own,
                        uint32_t masterUid, bool seatCardsShown);
    void ArmHoldTimer();
    void OnHoldTimer();
    // At a "huashanlunjian" table: the start sound of a deal and the score after a hand.
    void TellDeal(const Table& table);
    void TellScore(Table& table, const HandEndReport& report);
    // table_hall_placement.cpp
    std::array<int, 4> PlacementComputerLevels() const;
    void TellPlacementHand(const Table& table);
    void EndPlacementHand(Table& table, const HandEndReport& report);

    ServerServices& m_Services;
    std::vector<std::unique_ptr<Table>> m_Tables;      // the rooms' tables, by id
    std::vector<std::unique_ptr<Table>> m_SingleGames; // one per person playing alone
    std::unordered_map<uint64_t, int> m_ListingRoom;   // sessions with an open listing
    std::unordered_map<uint64_t, Table*> m_TableOfSession;  // every seated session's table
    std::vector<std::unique_ptr<Table>> m_InvitedTables;
    int m_NextInvitedTableId = 0;
    std::unique_ptr<CTableOnlookers> m_Onlookers;
    CSeatHolds m_Holds;
    uint64_t m_HoldTimer = 0;
    uint64_t m_DealSeed = 0;  // --deal-seed; 0: every deal drawn
    RandomBytes m_DealBytes;
    std::unique_ptr<CRunningSingleGames> m_RunningSingles;
    std::vector<qnp::CGameKavrelSingleLevel> m_Levels;
};
