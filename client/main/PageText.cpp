/*
 * Stateless wide-string helpers for building template pages and for logging addresses.
 */
#include "client/main/PageText.h"

#include <algorithm>
#include <cwctype>

std::wstring EscapeHtml(const std::wstring& text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&': escaped += L"&amp;"; break;
        case L'<': escaped += L"&lt;"; break;
        case L'>': escaped += L"&gt;"; break;
        case L'"': escaped += L"&quot;"; break;
        case L'\'': escaped += L"&#39;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::wstring RemoveFirstScript(const std::wstring& text)
{
    static const std::wstring Start = L"<script>";
    static const std::wstring End = L"</script>";
    const size_t start = text.find(Start);
    // Both tags are searched from the start of the text, so a "</script>" that comes before the
    // first "<script>" leaves the text unchanged even when a later pair exists.
    const size_t end = text.find(End);
    if (start == std::wstring::npos || end == std::wstring::npos || end <= start)
        return text;
    return text.substr(0, start) + text.substr(end + End.size());
}

bool IsWebAddress(const std::wstring& url)
{
    auto startsWith = [&url](const std::wstring& prefix) {
        return url.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), url.begin(),
                          [](wchar_t a, wchar_t b) { return a == static_cast<wchar_t>(std::towlower(b)); });
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

std::wstring AddressForLog(const std::wstring& url)
{
    const size_t cut = url.find_first_of(L"?#");
    // "a/b?pw=1#f" logs as "a/b?…"; an address with neither mark is returned whole.
    return cut == std::wstring::npos ? url : url.substr(0, cut) + L"?…";
}
