#pragma once
// The match, task, placement and timing commands of the JSON dispatcher.
// None answers the server.
//
//   "singlematch"         its own document kept as the match list, then the
//                         match-information panel (show-match-info callback)
//   "todaytask"           its own document kept as today's tasks, then the
//                         task panel (show-today-task callback)
//   "dingduansai_info"    the placement match's parameters; "scoredw"
//                         ("score:level" pairs joined by ",") fills the
//                         thresholds and levels, skipping empty pieces and
//                         pieces without exactly one ":" (C atol of each part).
//                         With a "lookuid" above 100 it is the match of the
//                         watched player: kept as the watched one, the own
//                         player's left as it was
//   "dingduansai_result"  ShowPlacementResult
//   "outpai_time"         the turn limits and the exchange's highest level;
//                         a missing key reads as 0
//   "jipai"               the card counter's state, then the table's buttons
//
// Integer keys are read as 64-bit integers and kept in 32 bits. A key of the
// wrong kind leaves its field as it was; the rest of the command applies.
//
// UI thread only. The placement box runs a nested loop.

#include <functional>

class CClientData;
class CJsonDispatcher;
class CPlayerList;
class ILobbyServices;
class ITableServices;

namespace Json {
class Value;
}

// The end of the placement match: the own seat's bar hidden, the player bar
// ("pg2test") shown when a level table is known, and a box "定级赛" with
// "定级赛结束，您的等级定为 %s, 积分 %d 分" ("dwname", "jf").
void ShowPlacementResult(const CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                         const Json::Value& document);

class CMatchTaskCommands {
public:
    // showMatchInfo and showTodayTask build or hide the right panel's
    // match-information page from the stored documents.
    CMatchTaskCommands(CClientData& data, CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                       std::function<void()> showMatchInfo, std::function<void()> showTodayTask);

    // Registers the six commands.
    void RegisterWith(CJsonDispatcher& dispatcher);

    void OnJsonSingleMatch(const Json::Value& command);
    void OnJsonTodayTask(const Json::Value& command);
    void OnJsonPlacementInfo(const Json::Value& command);
    void OnJsonPlacementResult(const Json::Value& command);
    void OnJsonOutPaiTime(const Json::Value& command);
    void OnJsonCardCounter(const Json::Value& command);

private:
    CClientData& m_Data;
    CPlayerList& m_Players;
    ITableServices& m_Table;
    ILobbyServices& m_Lobby;
    std::function<void()> m_ShowMatchInfo;
    std::function<void()> m_ShowTodayTask;
};
