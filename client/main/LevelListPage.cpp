/*
 * Turns the client's level records into the header and rows of the level list table and fills the
 * page template with them. BuildLevelListPage uses BuildAiLevelTable at play type 2 and
 * BuildLevelTable otherwise, then replaces the template's comment placeholders for header, rows,
 * explanation and font size. Both tables walk players.m_Levels in key order and show each level
 * number n as n + 1. Titles are converted from UTF-8 and HTML-escaped.
 */
#include "client/main/LevelListPage.h"

#include "client/main/CClientData.h"
#include "client/main/CPlayerList.h"
#include "client/main/PageText.h"
#include "util/format.h"
#include "util/strings.h"
#include "util/textconv.h"

namespace {

// Font size that goes into the WEBFONTSIZE placeholder; it is scaled only on a DPI-scaled screen.
constexpr int PageFontSize = 12;

std::wstring Title(const qnp::CGameKavrelSingleLevel& level)
{
    return EscapeHtml(Utf8ToWide(level.title));
}

}  // namespace

HtmlTable BuildLevelTable(const CPlayerList& players, const CClientData& data)
{
    HtmlTable table;
    table.header = L"<tr><th>等级</th><th>等级名称</th><th>起始分</th><th>底分</th><th>挑战资格分</th>"
                   L"<th>积分消耗</th><th>内力消耗</th><th>智能强度</th></tr>\n";
    for (const auto& [n, level] : players.m_Levels) {
        // Equal base points show once, e.g. 5 and 5 as "5"; different ones show as self:adversary,
        // e.g. 5 and 3 as "5:3".
        const std::wstring basePoints =
            level.basejf_self == level.basejf_adversary
                ? FormatStringW(L"%d", level.basejf_self)
                : FormatStringW(L"%d:%d", level.basejf_self, level.basejf_adversary);
        // The highest level's row leaves out score up, costs and AI strength, and its base-point
        // cell spans the last five columns.
        if (n == players.m_MaxLevel) {
            table.rows += FormatStringW(L"<tr><td>%d.</td><td><b>%s</b></td><td>%d</td><td colspan='5'>%s</td></tr>",
                                        n + 1, Title(level), level.score_init, basePoints);
            continue;
        }
        // The AI power is looked up by the displayed number n + 1, and a power below 1 leaves the
        // cell empty.
        const int power = data.GetAiPower(n + 1);
        const std::wstring aiText = power >= 1 ? FormatStringW(L"%d", power) : std::wstring();
        table.rows += FormatStringW(L"<tr><td>%d.</td><td><b>%s</b></td><td>%d</td><td>%s</td><td>%d</td><td>%d</td>"
                                    L"<td>%d</td><td>%s</td></tr>",
                                    n + 1, Title(level), level.score_init, basePoints, level.score_up,
                                    level.challenge_expense, level.challenge_expense_energy, aiText);
    }
    return table;
}

HtmlTable BuildAiLevelTable(const CPlayerList& players, const CClientData& data)
{
    HtmlTable table;
    table.header = L"<tr><th>等级</th><th>等级名称</th><th>积分</th><th>对家牌力</th><th>上家牌力</th>"
                   L"<th>下家牌力</th></tr>\n";
    for (const auto& [n, level] : players.m_Levels) {
        table.rows += FormatStringW(
            L"<tr><td>%d.</td><td><b>%s</b></td><td>%d</td><td>%d</td><td>%d</td><td>%d</td></tr>", n + 1,
            Title(level), level.score_init, data.GetAiPower(level.challenge_ai_self),
            data.GetAiPower(level.challenge_ai_adversary), data.GetAiPower(level.ai_adversary));
    }
    return table;
}

std::wstring BuildLevelListPage(const std::wstring& templateText, const CPlayerList& players,
                                const CClientData& data, const CScreenScale& scale)
{
    // Play type 2 selects the AI table; any other type, including 1, uses the plain level table.
    const HtmlTable table =
        data.m_PlayType == 2 ? BuildAiLevelTable(players, data) : BuildLevelTable(players, data);
    // Administrators get the template with its first script removed.
    std::wstring page = players.IsSelfAdmin() ? RemoveFirstScript(templateText) : templateText;
    ReplaceAllInPlaceW(page, L"<!-- TABLEHEADER -->", table.header);
    ReplaceAllInPlaceW(page, L"<!-- TABLECONTENTS -->", table.rows);
    // Only play type 1 gets the explanation text. Every other type loses the template's
    // overflow-y: hidden rule instead.
    if (data.m_PlayType == 1)
        ReplaceAllInPlaceW(page, L"<!-- EXPLAIN -->",
                           L"<br /><font color=\"#007F00\"><center>说明: 参加挑战赛，如果有足够的内力，"
                           L"可以用内力消耗代替积分消耗。</center></font>");
    else
        ReplaceAllInPlaceW(page, L"overflow-y: hidden;", L"");
    // An unscaled screen uses 12 as is.
    const int fontSize = scale.IsDpiScaled() ? scale.Scale(PageFontSize) : PageFontSize;
    ReplaceAllInPlaceW(page, L"<!-- WEBFONTSIZE -->", std::to_wstring(fontSize));
    return page;
}
