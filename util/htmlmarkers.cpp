/*
 * Reads numeric markers from page text and decides whether a page is valid at a given moment. Each
 * getter takes the text between its marker and the next "-->", trims spaces and parses the leading
 * integer, so a missing marker reads as 0. The time check treats a zero bound as no bound.
 */
#include "util/htmlmarkers.h"

#include "util/numbers.h"
#include "util/strings.h"
#include "util/textconv.h"

#include <ctime>

namespace {

// The trimmed number text of a marker; empty when the marker is absent.
std::string MarkerText(const std::wstring& html, const wchar_t* marker)
{
    std::wstring value = GetTextBetweenW(html, marker, L"-->");
    // Only the space character is trimmed; tabs and line breaks stay in the text.
    return value.empty() ? std::string() : WideToUtf8(TrimCharW(value, L' '));
}

}  // namespace

int GetHtmlFileVersion(const std::wstring& html)
{
    return ParseLeadingInt32(MarkerText(html, L"<!--html_file_ver="));
}

int64_t GetHtmlTimeBegin(const std::wstring& html)
{
    return ParseLeadingInt64(MarkerText(html, L"<!--html_file_time_begin="));
}

int64_t GetHtmlTimeEnd(const std::wstring& html)
{
    return ParseLeadingInt64(MarkerText(html, L"<!--html_file_time_end="));
}

bool IsHtmlFileInTimeAt(const std::wstring& html, int64_t now)
{
    int64_t begin = GetHtmlTimeBegin(html);
    int64_t end = GetHtmlTimeEnd(html);
    // A page is in time at its exact begin and end moments, because both comparisons are strict.
    if (begin > 0 && now < begin)
        return false;
    if (end > 0 && now > end)
        return false;
    return true;
}

bool IsHtmlFileInTime(const std::wstring& html)
{
    return IsHtmlFileInTimeAt(html, static_cast<int64_t>(std::time(nullptr)));
}
