#pragma once
// The level table page from "dwlist.html" and the level records the client
// holds (ascending level number n, shown as n + 1):
//
//   BuildLevelTable     等级, 等级名称, 起始分, 底分, 挑战资格分, 积分消耗,
//                       内力消耗, 智能强度; base points "self" or
//                       "self:adversary"; the highest level's row spans the
//                       last five columns with its base points
//   BuildAiLevelTable   (play type 2) 等级, 等级名称, 积分 and the card powers
//                       of the partner, the upper and the lower neighbour
//
// The page: the first script cut for administrators, the table put in, at
// play type 1 the challenge explanation, otherwise the template's
// "overflow-y: hidden;" removed (the page may scroll), font size 12 (times
// the scale when the screen is scaled). Level titles are escaped.
//
// UI thread only (reads the model).

#include <string>

#include "client/main/ScreenScale.h"

class CClientData;
class CPlayerList;

struct HtmlTable {
    std::wstring header;
    std::wstring rows;
};

HtmlTable BuildLevelTable(const CPlayerList& players, const CClientData& data);
HtmlTable BuildAiLevelTable(const CPlayerList& players, const CClientData& data);

// templateText: "dwlist.html" as read; the play type is the client data's.
std::wstring BuildLevelListPage(const std::wstring& templateText, const CPlayerList& players,
                                const CClientData& data, const CScreenScale& scale);
