#pragma once
// The ranking, honour and record commands of the JSON dispatcher: the own
// rank and best record, the game area's world record, a player's honour list
// and details page, and the match activity ranking. None answers the server.
//
//   "ranking"                        own rank := "value"
//   "resp_match_active_rankinglist"  kept whole (CClientData::m_MatchRanking)
//   "resp_user_details"              the details page (ILobbyServices)
//   "userhonor"                      box "荣誉" (20 s) for a known "uid":
//                                    "%s 荣誉列表：", one "date memo" line per
//                                    entry, the date's first 10 bytes (ANSI)
//   "bestrecord"                     best level, points and record time, then
//                                    the player panel
//   "world_record"                   CClientData::m_WorldRecord and six
//                                    coloured runs in the lobby chat
//
// A key of the wrong kind (or a negative value for an unsigned key) leaves
// its field as it was; the rest of the command still applies.
// "world_record" looks its title up by the whole 16-bit level, so a level the
// table does not hold (the table holds levels 0..255) shows the points alone.
//
// UI thread only. The honour box runs a nested loop; nothing is kept across.

#include <cstddef>
#include <cstdint>

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

class CStandingCommands {
public:
    // Windows colours 0x00BBGGRR.
    static constexpr uint32_t RecordLabelColour = 0x007F00;
    static constexpr uint32_t RecordValueColour = 0x7F0000;
    static constexpr unsigned HonourBoxMs = 20000;
    static constexpr size_t HonourDateBytes = 10;

    CStandingCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby);

    // Registers the six commands.
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnJsonRanking(const Json::Value& command);
    void OnJsonMatchActiveRankingList(const Json::Value& command);
    void OnJsonUserDetails(const Json::Value& command);
    void OnJsonUserHonor(const Json::Value& command);
    void OnJsonBestRecord(const Json::Value& command);
    void OnJsonWorldRecord(const Json::Value& command);

private:
    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
};
