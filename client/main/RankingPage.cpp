/*
 * Turns a downloaded ranking JSON into a set of linked HTML pages. WriteRankingPages parses the
 * file and builds one tab row per list with BuildRankingTabRows. It copies the file's generation
 * time into each list, then has BuildRankingPage fill the template's markers with the title, the
 * header and the rows. Each page is written under the name RankingPageName gives its index, and
 * the dialog size comes from the file's "width" and "height". Nothing is kept between calls; the
 * builders only read the context and the player list's level titles.
 */
#include "client/main/RankingPage.h"

#include "client/main/CPlayerList.h"
#include "client/main/PageText.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"
#include "util/textfile.h"

#include <algorithm>

namespace {

constexpr int TabFontSize = 14;
constexpr int TabPadding = 40;
constexpr int FirstColumnWidth = 40;
constexpr int PageFontSize = 14;
constexpr int MinimumDialogSide = 50;
constexpr int DefaultDialogWidth = 1000;
constexpr int DefaultDialogHeight = 650;
constexpr int64_t MaximumDialogSide = 100000;

std::wstring Text(const Json::Value& object, const char* key)
{
    return Utf8ToWide(qnp::JsonString(object, key));
}

// "$ENERGY" is checked first because its caption comes from the context. An unknown key such as
// "$FOO" is returned as it is, and the caller escapes it.
std::wstring Caption(const std::wstring& key, const std::wstring& energyWord)
{
    static const struct {
        const wchar_t* key;
        const wchar_t* caption;
    } Captions[] = {{L"$USERNAME", L"用户名"},    {L"$DW", L"等级"},          {L"$JF", L"积分"},
                    {L"$EXP", L"经验"},          {L"$WIN", L"胜"},           {L"$LOSE", L"负"},
                    {L"$DRAW", L"和"},           {L"$PLAYSPEED", L"玩速"},   {L"$ACTIVEMONTH", L"月修炼"},
                    {L"$ACTIVE", L"总修炼"},     {L"$REFERRERMONTH", L"月推荐"}, {L"$REFERRER", L"总推荐"},
                    {L"$JFMONTH", L"月积分"}};
    if (key == L"$ENERGY")
        return energyWord;
    for (const auto& entry : Captions) {
        if (key == entry.key)
            return entry.caption;
    }
    return key;
}

std::wstring Attribute(const wchar_t* name, const std::wstring& value)
{
    // An empty value leaves the attribute out entirely instead of writing width="".
    if (value.empty())
        return {};
    return L" " + std::wstring(name) + L"=\"" + EscapeHtml(value) + L"\"";
}

int CellInteger(const std::wstring& cell)
{
    return ParseLeadingInt32(WideToUtf8(cell));
}

std::wstring LevelTitle(const CPlayerList& players, int level)
{
    const auto found = players.m_Levels.find(level);
    // A level with no entry shows as an empty cell.
    return found == players.m_Levels.end() ? std::wstring() : Utf8ToWide(found->second.title);
}

// A data cell's text; the cell itself is opened by the caller.
std::wstring CellText(const std::wstring& key, const std::wstring& cell, const RankingPageContext& context)
{
    if (key == L"$DW")
        return EscapeHtml(LevelTitle(context.players, CellInteger(cell)));
    if (key == L"$JF")
        return std::to_wstring(CellInteger(cell));
    if (key == L"$EXP")
        return std::to_wstring(CellInteger(cell) / 60);
    return EscapeHtml(cell);
}

}  // namespace

std::wstring RankingPageName(int index)
{
    // Index 3 gives "phb_s_1_3.html"; the 1 is the same for every page.
    return FormatStringW(L"phb_s_%d_%d.html", 1, index);
}

std::wstring BuildRankingPage(const Json::Value& list, const RankingPageContext& context)
{
    // A list without rows (none ranked yet) still shows its title and its
    // header row.
    const int64_t count = std::max<int64_t>(0, qnp::JsonInt64(list, "count"));
    std::vector<std::wstring> keys;
    std::vector<std::wstring> widths;
    std::vector<std::wstring> aligns;
    SplitStringW(Text(list, "header"), L",", keys);
    if (keys.size() < 2)
        return {};
    SplitStringW(Text(list, "width"), L",", widths);
    SplitStringW(Text(list, "align"), L",", aligns);
    // Padded with empty strings up to the key count, so widths[k] and aligns[k] exist for every
    // column. Extra entries beyond the keys are never read.
    widths.resize(std::max(widths.size(), keys.size()));
    aligns.resize(std::max(aligns.size(), keys.size()));

    // FIRST_WIDTH is a placeholder, replaced after the loop with the scaled width of the rank
    // column.
    std::wstring header = L"<tr><th width=\"FIRST_WIDTH\">排名</th>";
    // Stays keys.size() when no key is "$UID". The cells of that column are not shown as their own
    // column; they are only used in the administrator's name cell.
    size_t uidColumn = keys.size();  // none
    for (size_t k = 0; k < keys.size(); ++k) {
        if (keys[k] == L"$UID") {
            uidColumn = k;
            continue;
        }
        header += FormatStringW(L"<th%s%s>%s</th>", Attribute(L"width", widths[k]), Attribute(L"align", aligns[k]),
                                EscapeHtml(Caption(keys[k], context.energyWord)));
    }
    header += L"</tr>";
    ReplaceAllInPlaceW(header, L"FIRST_WIDTH", std::to_wstring(context.scale.Scale(FirstColumnWidth)));

    // A row can only be a member of the object: a "count" beyond the members
    // present ends at them.
    const int64_t rowLimit = std::min<int64_t>(count, list.isObject() ? list.size() : 0);
    std::wstring rows;
    int number = 0;
    std::vector<std::wstring> cells;
    // Rows are named "d0", "d1", ... by their index. The rank counts only the rows that are kept,
    // so a dropped row leaves no gap in the ranks.
    for (int64_t r = 0; r < rowLimit; ++r) {
        SplitStringW(Text(list, FormatString("d%lld", r).c_str()), L",", cells);
        if (cells.size() != keys.size())
            continue;
        ++number;
        rows += FormatStringW(L"<tr><td>%d</td>", number);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (k == uidColumn)
                continue;
            // A data cell keeps its header's alignment, so that the column
            // lines up under its caption.
            rows += L"<td" + Attribute(L"align", aligns[k]) + L">";
            // Administrators see the user id in blue before the name, but only when a "$UID"
            // column exists.
            if (keys[k] == L"$USERNAME" && context.admin && uidColumn < keys.size())
                rows += FormatStringW(L"<font color=\"blue\">u%s</font> &nbsp; %s", EscapeHtml(cells[uidColumn]),
                                      EscapeHtml(cells[k]));
            else
                rows += CellText(keys[k], cells[k], context);
            rows += L"</td>";
        }
        rows += L"</tr>";
    }

    const std::wstring title = L"za" + EscapeHtml(Text(list, "title")) + L"排行榜";
    const std::wstring time = Text(list, "time");
    // The administrator's copy of the template has its first script removed before anything is
    // filled in.
    std::wstring page = context.admin ? RemoveFirstScript(context.templateText) : context.templateText;
    // The time is inserted before every "</body>" of the template.
    if (!time.empty())
        ReplaceAllInPlaceW(page, L"</body>", FormatStringW(L"<br/><center>生成时间: %s</center></body>", EscapeHtml(time)));
    ReplaceAllInPlaceW(page, L"<!-- TITLE -->", title);
    ReplaceAllInPlaceW(page, L"<!-- TABLEHEADER -->", header);
    ReplaceAllInPlaceW(page, L"<!-- TABLECONTENTS -->", rows);
    // Scaled only when the screen is DPI-scaled; otherwise it stays 14.
    const int fontSize = context.scale.IsDpiScaled() ? context.scale.Scale(PageFontSize) : PageFontSize;
    ReplaceAllInPlaceW(page, L"<!-- WEBFONTSIZE -->", std::to_wstring(fontSize));
    return page;
}

std::vector<std::wstring> BuildRankingTabRows(const Json::Value& lists, const CScreenScale& scale)
{
    // The same rule as the page font: scaled only when DPI-scaled.
    const int fontSize = scale.IsDpiScaled() ? scale.Scale(TabFontSize) : TabFontSize;
    std::vector<std::wstring> titles;
    if (lists.isArray()) {
        for (const Json::Value& list : lists)
            titles.push_back(Text(list, "title"));
    }
    std::vector<std::wstring> rows;
    for (size_t i = 0; i < titles.size(); ++i) {
        std::wstring row;
        for (size_t j = 0; j < titles.size(); ++j) {
            // The width grows with the title's length in characters: a three-character title at
            // font 14 gets 42 plus the scaled padding.
            const int width = static_cast<int>(titles[j].size()) * fontSize + scale.Scale(TabPadding);
            if (i == j)
                row += FormatStringW(L"<td align=\"right\" width=\"%d\"><b>【%s】</b></td>", width,
                                     EscapeHtml(titles[j]));
            else
                row += FormatStringW(L"<td align=\"right\" width=\"%d\">〖<a href=\"%s\">%s</a>〗</td>", width,
                                     RankingPageName(static_cast<int>(j)), EscapeHtml(titles[j]));
        }
        rows.push_back(row);
    }
    return rows;
}

RankingPagesWritten WriteRankingPages(const std::string& rankingJson, const RankingPageContext& context,
                                      const std::wstring& folder)
{
    RankingPagesWritten written;
    Json::Value document;
    qnp::ParseJson(rankingJson, document);
    const Json::Value& lists = qnp::JsonArray(document, "list");
    // BuildRankingTabRows makes one row per list, so tabs[t] below is the tab row for list t.
    const std::vector<std::wstring> tabs = BuildRankingTabRows(lists, context.scale);
    const std::string time = qnp::JsonString(document, "time");
    for (Json::ArrayIndex t = 0; t < lists.size(); ++t) {
        // Copied so the time can be added without changing the parsed document. A list that is not
        // an object gets no time.
        Json::Value list = lists[t];
        if (list.isObject())
            list["time"] = time;
        std::wstring page = BuildRankingPage(list, context);
        ReplaceAllInPlaceW(page, L"<!-- RANKINGLIST LINK -->", tabs[t]);
        const std::wstring path = folder + RankingPageName(static_cast<int>(t));
        // A page that fails to write is left out of files, but its index stays in use, so later
        // pages keep their names and the tab links still match them.
        if (WriteTextFile(page, path, kTextUtf8, true))
            written.files.push_back(path);
    }
    const CScreenScale& scale = context.scale;
    // Bounded before scaling, so no size overflows an int.
    auto side = [&document, &scale](const char* key) {
        const int64_t value = std::clamp<int64_t>(qnp::JsonInt64(document, key), 0, MaximumDialogSide);
        return scale.Scale(static_cast<int>(value));
    };
    written.width = side("width");
    written.height = side("height");
    // Compared in float against 50 times the scale, so the minimum grows with the screen. A
    // missing or negative size has already been clamped to 0.
    if (static_cast<float>(written.width) < MinimumDialogSide * scale.GetScale())
        written.width = scale.Scale(DefaultDialogWidth);
    if (static_cast<float>(written.height) < MinimumDialogSide * scale.GetScale())
        written.height = scale.Scale(DefaultDialogHeight);
    return written;
}
