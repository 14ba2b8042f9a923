#pragma once
// The task page of the match-information panel: the server's task document
// ("opt", "list" of tasks with "name", "title", "value", "round") filled
// into the page template.
//
// A page is made only for "opt" "update" with a non-empty "list". Its table
// is the heading "<center><b>今日任务</b>" (with a leading "<br>" for fewer
// than three tasks), one line per task
//   <br><a href='qndlg400x250:todaytaskhelp_NAME.html'>TITLE</a>
//   [<span style='color:red|blue;'><b>VALUE/ROUND</b></span>]
// ("red" once VALUE reaches ROUND), then "</center>". A task whose "name" or
// "title" is not a text is left out; both texts are HTML-escaped. Every
// "<!-- MATCHINFO -->" of the template becomes the table and every
// "<!-- WEBFONTSIZE -->" 14 times the screen scale, truncated.

#include <optional>
#include <string>

#include <json/value.h>

// The page; nothing when the document asks for no page.
std::optional<std::wstring> BuildTodayTaskPage(const std::wstring& pageTemplate, const Json::Value& taskDocument,
                                               float screenScale);
