/*
 * Renders the daily task list from the server's task document as HTML and splices it into the page
 * template, along with a font size scaled by the screen.
 */
#include "client/main/TodayTaskPage.h"

#include "client/main/PageText.h"
#include "qnp/json_helpers.h"
#include "util/format.h"
#include "util/strings.h"
#include "util/textconv.h"

namespace {

constexpr int BaseFontSize = 14;
// Fewer tasks than this get a blank line above the heading.
constexpr Json::ArrayIndex FullList = 3;

}  // namespace

std::optional<std::wstring> BuildTodayTaskPage(const std::wstring& pageTemplate, const Json::Value& taskDocument,
                                               float screenScale)
{
    // Any other opt, or a missing or empty list, yields no page and leaves the template untouched.
    if (qnp::JsonString(taskDocument, "opt") != "update")
        return std::nullopt;
    const Json::Value& tasks = qnp::JsonArray(taskDocument, "list");
    if (tasks.empty())
        return std::nullopt;

    // Example: two tasks get the leading "<br>"; three or more do not.
    std::wstring table = tasks.size() < FullList ? L"<br><center><b>今日任务</b>" : L"<center><b>今日任务</b>";
    for (const Json::Value& task : tasks) {
        const Json::Value& name = qnp::JsonMember(task, "name");
        const Json::Value& title = qnp::JsonMember(task, "title");
        if (!name.isString() || !title.isString())
            continue;
        const int value = static_cast<int>(qnp::JsonInt64(task, "value"));
        const int round = static_cast<int>(qnp::JsonInt64(task, "round"));
        // Example: value 3 of round 3 is shown as "3/3" in red; 2 of 3 is shown in blue.
        table += FormatStringW(
            L"<br><a href='qndlg400x250:todaytaskhelp_%s.html'>%s</a> [<span style='color:%s;'><b>%d/%d</b></span>]",
            EscapeHtml(Utf8ToWide(name.asString())), EscapeHtml(Utf8ToWide(title.asString())),
            value >= round ? L"red" : L"blue", value, round);
    }
    table += L"</center>";

    std::wstring page = pageTemplate;
    ReplaceAllInPlaceW(page, L"<!-- MATCHINFO -->", table);
    // Example: scale 1.5 gives 21 and scale 1.0 keeps 14.
    ReplaceAllInPlaceW(page, L"<!-- WEBFONTSIZE -->",
                       std::to_wstring(static_cast<int>(static_cast<float>(BaseFontSize) * screenScale)));
    return page;
}
