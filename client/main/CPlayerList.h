#pragma once
// CPlayerList: the people the client knows (every player the server has
// mentioned, by user id, the own player among them), the lobby list's order,
// the ranking lists and level tables, and the state of the table the own
// player is at. The main window owns one for its whole life.
//
// Invariant: m_Self is never null. It is m_DefaultSelf (uid 0, not in
// m_Players) until a login names the own player, and again after Clear.
//
// Seats: table seats 0..3 as messages carry them; view seats around the own
// seat (0 own, 1 right, 2 partner, 3 left) through SeatToView / ViewToSeat.
//
// UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "client/main/CPlayer.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"

class CPlayerList {
public:
    // The sort columns of the lobby list.
    static constexpr int SortByArrival = 0;
    static constexpr int SortByName = 1;
    static constexpr int SortByLevel = 2;
    static constexpr int SortByPoints = 3;
    static constexpr int SortByRank = 4;
    // A watched player's uid is above this; lower uids are computer seats.
    static constexpr uint32_t WatchedUidAbove = 100;

    CPlayerList();
    ~CPlayerList();
    CPlayerList(const CPlayerList&) = delete;
    CPlayerList& operator=(const CPlayerList&) = delete;

    void Clear();
    // Null when uid is unknown.
    CPlayer* FindPlayer(uint32_t uid) const;
    // The record of uid, made (reset, uid set) and entered when unknown.
    CPlayer* GetOrCreatePlayer(uint32_t uid);
    // Rebuilds m_Order by column 0..4; any other column changes nothing.
    void SortPlayers(int column);
    bool IsSelfAdmin() const;
    bool InTable() const { return m_TableIndex >= 0; }
    // The player the table shows at view seat 0, whose figures the bottom
    // line and the match panel give: the watched player while another is
    // watched (the empty m_DefaultSelf when the lobby does not know it, so
    // that the own figures never stand for it), else the own player.
    CPlayer& ShownPlayer() const;
    // The shown player's challenge_self and challenge_adversary are both
    // above 0 (the own ones while nobody is watched).
    bool IsInChallenge() const;
    // (seat - m_Seat + 4) mod 4 for 0..3; other values come back unchanged.
    int SeatToView(int seat) const;
    // (view + m_Seat) mod 4 for 0..3; other values come back unchanged.
    int ViewToSeat(int view) const;
    // Lobby presence (CPlayerListPresence.cpp).
    // A departure with option 0: every occurrence of uid leaves m_Order (the
    // record stays); the player's name, empty for another option.
    std::string UserLeave(const qnp::CGameUserLeave& message);
    // An arrival with option 0: uid moves to the end of m_Order with the next
    // serial; the player's name, empty for another option.
    std::string UserEnter(const qnp::CGameUserEnter& message);
    // An online list: with the replace bit the order and serial counter
    // start again; each entry takes its rank, status and the next serial and
    // is appended (an earlier occurrence stays).
    void UserOnline(const qnp::CGameUserOnline& message);

    // Table users (CPlayerListTableUsers.cpp). An entry is a whole "tbplayer"
    // message: "uid" (compared as unsigned 32 bits), "status" (0 leaving, 2
    // onlooker, else seated), "sit" (table seat), "name" (UTF-8) and the
    // statistics; a missing key reads as 0. m_TableUsers lists every seated
    // person ahead of every onlooker.
    // "name" of the first entry of uid; empty when none.
    std::string GetTableUserName(uint32_t uid) const;
    // Removes the first entry of uid from m_TableUsers (m_TableUserMap keeps
    // it). A seated entry with "sit" 0..3 empties its view seat's uid and
    // computer level and returns that view seat; otherwise -1.
    int RemoveTableUser(uint32_t uid);
    // Replaces uid's entry: kept in m_TableUserMap; in m_TableUsers an
    // onlooker goes last, anyone else before the first onlooker. "sit" 0..3
    // names its view seat's uid.
    void PutTableUser(const Json::Value& message);
    // "dw", "jf", "win", "lose", "draw" and "tbstatus" of uid's entries (the
    // map's and the list's first) from the message; missing keys become 0.
    void UpdateTableUserStats(const Json::Value& message);
    // "tbstatus" of uid's entries: 0 not ready, 1 ready, 2 playing.
    void SetTableUserStatus(uint32_t uid, int64_t value);

    // Seat texts (CPlayerListSeatTexts.cpp).
    // The room's colour (0xAARRGGBB) of level and index; -1 when the room
    // table has no such entry.
    int64_t GetRoomColour(int level, int index) const;
    // The lowest "dw" of the m_TableUsers entries whose "status" is 1; -1
    // when none (a "dw" that is not an integer reads as absent).
    int LowestReadyLevel() const;
    // A copy of uid's record in m_TableUserMap; false (record untouched)
    // when there is none.
    bool GetTableUser(uint32_t uid, Json::Value& record) const;
    // The room's computer name for level and seat; empty when absent.
    std::wstring GetAiName(int level, int seat) const;
    // The room's computer level for level and seat; 0 when absent.
    int GetAiLevel(int level, int seat) const;

    // Props (CPlayerListProps.cpp): the count of name + "_gift" plus that of
    // name + "_buy" in m_PropCounts; a missing key counts 0.
    int GetPropCount(const std::string& name) const;

    // Nothing to reset here yet; called after the client data's game reset
    // and at the end of Clear.
    void ResetGame() {}

    int m_SerialCounter = 0;
    std::unique_ptr<CPlayer> m_DefaultSelf;  // the own record before a login
    std::vector<uint32_t> m_Order;
    int m_SortColumn = SortByRank;
    bool m_Guest = false;
    int m_MatchId = 0;
    std::map<uint8_t, qnp::CGameRespRankingList> m_Rankings;
    int m_MaxLevel = -1;
    std::map<int, qnp::CGameKavrelSingleLevel> m_Levels;
    Json::Value m_RoomJson;
    std::map<int, std::map<int, std::wstring>> m_LevelNames;
    std::map<int, std::map<int, uint32_t>> m_LevelColors;  // VCL colours 0x00BBGGRR
    std::map<int, std::map<int, int>> m_LevelValues;
    int m_ForumUid = 0;
    std::string m_ForumPassword;  // a secret: never logged
    int64_t m_BestDw = 0;
    int64_t m_BestJf = 0;
    std::string m_BestTime;
    int m_RoomIndex = 0;
    int m_TableIndex = -1;
    int m_Seat = 0;
    std::vector<Json::Value> m_TableUsers;
    std::map<uint32_t, Json::Value> m_TableUserMap;
    int m_SeatAiLevel[4] = {0, 0, 0, 0};  // by view seat
    uint32_t m_SeatUid[4] = {0, 0, 0, 0};  // by view seat; 0 = empty
    uint32_t m_MasterUid = 0;              // the watched player; 0 = own
    bool m_Invited = false;
    std::vector<int64_t> m_VirtualJf;
    std::map<std::string, int> m_PropCounts;
    std::map<uint32_t, std::unique_ptr<CPlayer>> m_Players;
    CPlayer* m_Self = nullptr;  // m_DefaultSelf or an entry of m_Players
};
