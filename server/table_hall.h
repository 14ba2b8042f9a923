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
// computer seats, which ends when the person leaves it.
//
// Thread affinity: the event loop's. Sessions are found by id at each use,
// so a session gone meanwhile is simply skipped; a closed session leaves
// its table on the next round of the loop, never inside a send.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <json/json.h>

#include "qnp/messages_game.h"
#include "server/table_messages.h"

class CServerSession;
class CTableHand;
struct HandEndReport;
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

    struct Person {
        uint64_t sessionId = 0;
        uint32_t uid = 0;
        bool guest = false;
        std::string name;
        CGameDataItems data;  // as the player's standing was last read or scored
        bool ready = false;
        uint8_t option = 0;
    };
    struct Table {
        int id = 0;      // unique; -1 for a single game
        int room = 0;
        int index = 0;   // within the room
        std::array<std::optional<Person>, 4> people;
        std::array<int, 4> computerLevels{};
        std::unique_ptr<CTableHand> hand;
        uint32_t handsPlayed = 0;
        uint32_t handStartTime = 0;  // seconds since 1970
    };

private:
    Table* FindTable(int id);
    Table* TableOf(uint64_t sessionId, int* seat = nullptr);
    void RemovePerson(uint64_t sessionId, bool tellLeaver);
    void SendTo(uint64_t sessionId, const Json::Value& command);
    void SendTo(uint64_t sessionId, const qnp::IProtocol& message);
    void SendToTable(const Table& table, const Json::Value& command, uint64_t except = 0);
    void SendToTable(const Table& table, const qnp::IProtocol& message);
    void SendPopup(CServerSession& session, const std::string& text);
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
    void StartHand(Table& table);
    void OnHandEnd(Table& table, const HandEndReport& report);
    void StartSingleGame(CServerSession& session, uint8_t option);

    ServerServices& m_Services;
    std::vector<std::unique_ptr<Table>> m_Tables;      // the rooms' tables, by id
    std::vector<std::unique_ptr<Table>> m_SingleGames; // one per person playing alone
    std::unordered_map<uint64_t, int> m_ListingRoom;   // sessions with an open listing
    std::unordered_map<uint64_t, Table*> m_TableOfSession;  // every seated session's table
    uint64_t m_DealSeed = 0;
    std::vector<qnp::CGameKavrelSingleLevel> m_Levels;
};
