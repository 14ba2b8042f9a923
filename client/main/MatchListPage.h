#pragma once
// The match list page from "matchlist.html" and the last "singlematch"
// message ("list" of matches: "matchid", "name", "sponsor", "url",
// "sponsorurl", "playbegin", "playend"). One row per match:
//   序号, the name (a link to its "url"), 比赛名 status "[进行中]" for the
//   current match, the sponsor (a link to its "sponsorurl"), 开始时间, 结束时间
// A link that begins with "iwhttp" opens a sized page dialog (no target);
// an http or https link opens in a new window (target="_blank"); any other
// address gets no link. Every text and address is escaped. Font size
// trunc(14 x scale) at every DPI.
//
// UI thread only (reads the model).

#include <string>

#include <json/value.h>

#include "client/main/ScreenScale.h"

// The rows of the table (without header).
std::wstring BuildMatchRows(const Json::Value& singleMatch, int currentMatchId);

std::wstring BuildMatchListPage(const std::wstring& templateText, const Json::Value& singleMatch,
                                int currentMatchId, bool admin, const CScreenScale& scale);
