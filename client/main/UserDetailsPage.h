#pragma once
// The user-details page: another player's statistics from the server's
// "resp_user_details" answer ("uid", "username", "ranking", "bestdw",
// "bestjf", "gamedata" as a game-data text, "playspeed" in ms, "tpc" games
// today, optional), filled into the built-in template.
//
// Rows: the name; 积分 (level title and points), 排名, 月积分; the energy,
// 经验 (exp / 60), 玩速 (s, three decimals); 胜, 负, 和; 胜率 (per mille of
// (win + draw / 2) over the games, one decimal), 总计, 纪录 (best level and
// points); 月修炼, 总修炼, 今日对局 (only with "tpc"). A level of 0 or below
// reads as level 0 without a rank. A level title is the record of the low
// 8 bits of the level, else "[DW:<level>]".
//
// The placeholders are filled in one pass over the template, so a value
// that spells a placeholder stays as it is; every outside text is escaped.
//
// UI thread only (reads the model).

#include <cstdint>
#include <string>

#include <json/value.h>

#include "client/main/ScreenScale.h"

class CPlayerList;

struct UserDetailsContext {
    const CPlayerList& players;  // the level titles
    std::wstring energyWord;
    bool admin = false;
    CScreenScale scale;
};

// The built-in template.
const std::wstring& UserDetailsTemplate();

std::wstring BuildUserDetailsPage(const Json::Value& details, const UserDetailsContext& context);

// <dataFolder>kavrelL/userdetails_u<own uid> (no extension); dataFolder
// ends in '/'.
std::wstring UserDetailsPath(const std::wstring& dataFolder, uint32_t ownUid);
