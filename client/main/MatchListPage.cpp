/*
 * Builds the match list page from the server's match document and a page template. BuildMatchRows
 * makes one row per entry of "list", numbered from 1. It marks the entry whose matchid equals the
 * current id, and wraps the name and sponsor in links when their URLs allow it. BuildMatchListPage
 * removes the first script for administrators and fills the header, rows and scaled font-size
 * placeholders.
 */
#include "client/main/MatchListPage.h"

#include "client/main/PageText.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/strings.h"
#include "util/textconv.h"

namespace {

// Font size before scaling; unlike the level page, it always goes through Scale.
constexpr int PageFontSize = 14;

struct LinkTags {
    std::wstring open;
    std::wstring close;
};

LinkTags Link(const std::wstring& url)
{
    // URLs starting with iwhttp open in place, other web addresses open in a new window, and
    // anything else gets empty tags, so its text shows without a link.
    if (url.rfind(L"iwhttp", 0) == 0)
        return {FormatStringW(L"<a href=\"%s\">", EscapeHtml(url)), L"</a>"};
    if (IsWebAddress(url))
        return {FormatStringW(L"<a href=\"%s\" target=\"_blank\">", EscapeHtml(url)), L"</a>"};
    return {};
}

std::wstring Text(const Json::Value& object, const char* key)
{
    return Utf8ToWide(qnp::JsonString(object, key));
}

}  // namespace

std::wstring BuildMatchRows(const Json::Value& singleMatch, int currentMatchId)
{
    std::wstring rows;
    const Json::Value& list = qnp::JsonArray(singleMatch, "list");
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& match = list[i];
        // A missing or non-integer matchid never counts as current, whatever the current id is.
        const bool current = qnp::JsonIsInteger(qnp::JsonMember(match, "matchid")) &&
                             qnp::JsonInt64(match, "matchid") == currentMatchId;
        const std::wstring status = current ? L"<font color=\"#0000FF\">[进行中]</font>" : L"";
        const LinkTags name = Link(Text(match, "url"));
        const LinkTags sponsor = Link(Text(match, "sponsorurl"));
        // Every server text is HTML-escaped, and link URLs are escaped inside their href
        // attribute.
        rows += FormatStringW(L"<tr><td>%d.</td><td>%s%s%s%s</td><td>%s%s%s</td><td>%s</td><td>%s</td></tr>",
                              static_cast<int>(i) + 1, name.open, EscapeHtml(Text(match, "name")), status, name.close,
                              sponsor.open, EscapeHtml(Text(match, "sponsor")), sponsor.close,
                              EscapeHtml(Text(match, "playbegin")), EscapeHtml(Text(match, "playend")));
    }
    return rows;
}

std::wstring BuildMatchListPage(const std::wstring& templateText, const Json::Value& singleMatch,
                                int currentMatchId, bool admin, const CScreenScale& scale)
{
    // Administrators get the template with its first script removed, as on the level page.
    std::wstring page = admin ? RemoveFirstScript(templateText) : templateText;
    ReplaceAllInPlaceW(page, L"<!-- TABLEHEADER -->",
                       L"<tr><th>序号</th><th>比赛名(点击查看详情)</th><th>主办者</th><th>开始时间</th>"
                       L"<th>结束时间</th></tr>\n");
    ReplaceAllInPlaceW(page, L"<!-- TABLECONTENTS -->", BuildMatchRows(singleMatch, currentMatchId));
    ReplaceAllInPlaceW(page, L"<!-- WEBFONTSIZE -->", std::to_wstring(scale.Scale(PageFontSize)));
    return page;
}
