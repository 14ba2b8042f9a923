/*
 * Takes JSON commands about matches, daily tasks, placement games, play timing and the card
 * counter, and stores their fields in the client data or shows their result. RegisterWith binds
 * each command name to one member through an adapter that drops the command name and the
 * connection. The match and task commands store the whole document and then call the callbacks
 * given to the constructor; either callback may be empty. The placement result goes through the
 * free function ShowPlacementResult, which needs only the player list, table and lobby.
 */
#include "client/main/CMatchTaskCommands.h"

#include "client/main/CClientData.h"
#include "client/main/CJsonDispatcher.h"
#include "client/main/CPlayerList.h"
#include "client/main/CommandFields.h"
#include "client/main/ILobbyServices.h"
#include "client/main/ITableServices.h"
#include "platform/core/messagebox_style.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The own seat's bar is the first of the four seat bars of that name in the
// table's window tree.
constexpr const wchar_t* OwnSeatBar = L"blood";
constexpr const wchar_t* PlayerBar = L"pg2test";

}  // namespace

void ShowPlacementResult(const CPlayerList& players, ITableServices& table, ILobbyServices& lobby,
                         const Json::Value& document)
{
    // The own seat's bar is hidden, and the player bar shows only when m_MaxLevel is 0 or more.
    // The score is cut to int before it is formatted into the box.
    table.SetVisible(OwnSeatBar, false);
    table.SetVisible(PlayerBar, players.m_MaxLevel >= 0);
    const std::wstring text = FormatStringW(L"定级赛结束，您的等级定为 %s, 积分 %d 分",
                                            Utf8ToWide(qnp::JsonString(document, "dwname")),
                                            static_cast<int>(qnp::JsonInt64(document, "jf")));
    lobby.ShowMessageBox(MB_OK | MB_ICONINFORMATION, 0, L"定级赛", text);
}

CMatchTaskCommands::CMatchTaskCommands(CClientData& data, CPlayerList& players, ITableServices& table,
                                       ILobbyServices& lobby, std::function<void()> showMatchInfo,
                                       std::function<void()> showTodayTask)
    : m_Data(data),
      m_Players(players),
      m_Table(table),
      m_Lobby(lobby),
      m_ShowMatchInfo(std::move(showMatchInfo)),
      m_ShowTodayTask(std::move(showTodayTask))
{
}

void CMatchTaskCommands::RegisterWith(CJsonDispatcher& dispatcher)
{
    // bind turns a member handler into the dispatcher's callback shape, ignoring the command name
    // and the connection.
    const auto bind = [this](void (CMatchTaskCommands::*handler)(const Json::Value&)) {
        return [this, handler](const std::string&, const Json::Value& command, IClientSocket*) {
            (this->*handler)(command);
        };
    };
    dispatcher.Register("singlematch", bind(&CMatchTaskCommands::OnJsonSingleMatch));
    dispatcher.Register("todaytask", bind(&CMatchTaskCommands::OnJsonTodayTask));
    dispatcher.Register("dingduansai_info", bind(&CMatchTaskCommands::OnJsonPlacementInfo));
    dispatcher.Register("dingduansai_result", bind(&CMatchTaskCommands::OnJsonPlacementResult));
    dispatcher.Register("outpai_time", bind(&CMatchTaskCommands::OnJsonOutPaiTime));
    dispatcher.Register("jipai", bind(&CMatchTaskCommands::OnJsonCardCounter));
}

void CMatchTaskCommands::OnJsonSingleMatch(const Json::Value& command)
{
    // Its own command, also inside a batch (never the batch's text).
    m_Data.m_MatchList = command;
    // With an empty callback, the list is stored but nothing is shown.
    if (m_ShowMatchInfo)
        m_ShowMatchInfo();
}

void CMatchTaskCommands::OnJsonTodayTask(const Json::Value& command)
{
    m_Data.m_TodayTask = command;
    if (m_ShowTodayTask)
        m_ShowTodayTask();
}

void CMatchTaskCommands::OnJsonPlacementInfo(const Json::Value& command)
{
    // A watch's match is the watched player's: the own one stays as it was.
    const uint32_t lookUid = CommandUnsigned(command, "lookuid").value_or(0);
    // A missing lookuid reads as 0 and so updates the own settings; only a uid above
    // WatchedUidAbove goes to the watched settings, and that uid is recorded as well.
    const bool watched = lookUid > CPlayerList::WatchedUidAbove;
    CPlacementSettings& settings = watched ? m_Data.m_WatchedPlacement : m_Data.m_Placement;
    if (watched)
        m_Data.m_WatchedPlacementUid = lookUid;
    StoreField(settings.m_ScoreDw, CommandText(command, "scoredw"));
    StoreField(settings.m_AiSelf, CommandInteger(command, "aiself"));
    StoreField(settings.m_AiAdversary, CommandInteger(command, "aiadversary"));
    StoreField(settings.m_RoundCount, CommandInteger(command, "roundcount"));
    StoreField(settings.m_InitJf, CommandInteger(command, "initjf"));
    StoreField(settings.m_StatusId, CommandInteger(command, "statusid"));
    StoreField(settings.m_PlacementEnergy, CommandInteger(command, "energy"));

    // Both lists are rebuilt from m_ScoreDw as it stands after the stores above. For example,
    // "100:1,200:2" gives scores 100 and 200 and dws 1 and 2, while a pair that does not split
    // into exactly two parts, such as "300" or "1:2:3", is skipped, so the two lists always stay
    // the same length.
    settings.m_PlacementScores.clear();
    settings.m_PlacementDws.clear();
    std::vector<std::string> pairs;
    SplitText(settings.m_ScoreDw, ",", pairs, false);
    for (const std::string& pair : pairs) {
        std::vector<std::string> parts;
        SplitText(pair, ":", parts, false);
        if (parts.size() != 2)
            continue;
        // ParseLeadingInt32 takes only the leading number of each part.
        settings.m_PlacementScores.push_back(ParseLeadingInt32(parts[0]));
        settings.m_PlacementDws.push_back(ParseLeadingInt32(parts[1]));
    }
}

void CMatchTaskCommands::OnJsonPlacementResult(const Json::Value& command)
{
    ShowPlacementResult(m_Players, m_Table, m_Lobby, command);
}

void CMatchTaskCommands::OnJsonOutPaiTime(const Json::Value& command)
{
    // Each key fills one client-data field: the first-play and normal play seconds, the timeout
    // limit, the timeout seconds and the exchange cap.
    StoreField(m_Data.m_FirstPlaySeconds, CommandInteger(command, "timefirst"));
    StoreField(m_Data.m_PlaySeconds, CommandInteger(command, "time"));
    StoreField(m_Data.m_TimeoutLimit, CommandInteger(command, "max"));
    StoreField(m_Data.m_TimeoutSeconds, CommandInteger(command, "timemax"));
    StoreField(m_Data.m_ExchangeMaxDw, CommandInteger(command, "energy2jf_max_dw"));
}

void CMatchTaskCommands::OnJsonCardCounter(const Json::Value& command)
{
    StoreField(m_Data.m_CardCounterValue, CommandInteger(command, "value"));
    StoreField(m_Data.m_CardCounterRound, CommandInteger(command, "round"));
    StoreField(m_Data.m_CardCounterTime, CommandInteger(command, "time"));
    // The buttons are refreshed once all three counter fields have been handled.
    m_Table.UpdateButtons();
}
