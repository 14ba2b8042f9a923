#pragma once
// The ranking-list pages: one page per list of a downloaded ranking file
// (UTF-8 JSON), each from the template "phb.html", linked to the others by a
// row of tabs, written as "phb_s_1_<n>.html" into one folder so that the
// tabs' relative links find each other.
//
// Ranking file: "list" (array of list objects, one page each), "time" (the
// generation time, copied into every list), "width" and "height" (the
// dialog's size before scaling; below 50 x scale: 1000 and 650 x scale).
// List object: "title", "header" (comma-separated column keys), "width" and
// "align" (comma-separated attribute values per column), "count" and the
// rows "d0", "d1", ... (comma-separated cells, one per column key).
//
// Column keys: "$UID" is no column (administrators see it in the name
// cell), "$USERNAME" 用户名, "$DW" 等级 (the level's title), "$JF" 积分 and
// "$EXP" 经验 (integers, experience / 60), "$WIN" 胜, "$LOSE" 负, "$DRAW" 和,
// "$PLAYSPEED" 玩速, "$ENERGY" (the energy word), "$ACTIVEMONTH" 月修炼,
// "$ACTIVE" 总修炼, "$REFERRERMONTH" 月推荐, "$REFERRER" 总推荐, "$JFMONTH"
// 月积分; any other key is its own caption.
//
// Every text from the file is escaped. Rows are read only as far as the list
// object has members (a huge "count" ends early); a row with the wrong
// number of cells is dropped and gets no number. A value of the wrong JSON
// type reads as missing.
//
// UI thread only (reads the player list).

#include <string>
#include <vector>

#include <json/value.h>

#include "client/main/ScreenScale.h"

class CPlayerList;

struct RankingPageContext {
    const CPlayerList& players;  // the level titles of "$DW"
    std::wstring energyWord;     // the caption of "$ENERGY"
    bool admin = false;          // the own user is an administrator
    CScreenScale scale;
    std::wstring templateText;   // "phb.html" as read
};

// The page of one list object; empty for fewer than two keys. A "count" of 0
// gives the page with its title and header row and no rows.
std::wstring BuildRankingPage(const Json::Value& list, const RankingPageContext& context);

// The tab row of each list: for list i one cell per list j, the bold title
// for j = i, else a link to "phb_s_1_<j>.html".
std::vector<std::wstring> BuildRankingTabRows(const Json::Value& lists, const CScreenScale& scale);

// "phb_s_1_<index>.html"
std::wstring RankingPageName(int index);

struct RankingPagesWritten {
    std::vector<std::wstring> files;  // every page written, in list order
    int width = 0;                    // the dialog's size, scaled
    int height = 0;
};

// Builds every page of the ranking file and writes it (UTF-8 with its
// byte-order mark) into folder (ending in '/'). A page that cannot be written
// is left out; the first file written is the page to show.
RankingPagesWritten WriteRankingPages(const std::string& rankingJson, const RankingPageContext& context,
                                      const std::wstring& folder);
