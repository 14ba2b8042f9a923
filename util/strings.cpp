/*
 * Splits, slices, replaces, trims and counts substrings. Each narrow and wide entry point forwards
 * to one shared template, so the two behave alike. Split and Between serve callers that differ
 * only in whether empty pieces are kept, while ExtractAllBetween and ReplaceTextW are written out
 * for a single string type.
 */
#include "util/strings.h"

#include <algorithm>

namespace {

template <typename String>
void Split(const String& text, const String& separator, std::vector<String>& pieces, bool keepEmpty)
{
    pieces.clear();
    if (text.empty())
        return;
    // An empty separator would match at every position, so the whole text becomes one piece
    // instead.
    if (separator.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t start = 0;
    // Each search resumes behind the separator just consumed: "a,,b," split on "," gives "a", "",
    // "b", "" when keeping empties and "a", "b" otherwise.
    for (size_t found = text.find(separator); found != String::npos; found = text.find(separator, start)) {
        if (keepEmpty || found > start)
            pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    if (keepEmpty || start < text.size())
        pieces.push_back(text.substr(start));
}

template <typename String>
void RemoveEmpty(std::vector<String>& strings)
{
    // Removes empties in place; the rest keep their order.
    std::erase_if(strings, [](const String& s) { return s.empty(); });
}

template <typename String>
String Between(const String& text, const String& begin, const String& end)
{
    if (text.empty() || (begin.empty() && end.empty()))
        return text;
    if (begin.empty()) {
        size_t stop = text.find(end);
        return stop == String::npos ? String() : text.substr(0, stop);
    }
    // "x[ab]y" with "[" and "]" gives "ab"; a missing begin marker, or an end marker found only
    // before it, gives an empty string.
    size_t start = text.find(begin);
    if (start == String::npos)
        return String();
    start += begin.size();
    if (end.empty())
        return text.substr(start);
    size_t stop = text.find(end, start);
    return stop == String::npos ? String() : text.substr(start, stop - start);
}

template <typename String>
void ReplaceEvery(String& text, const String& search, const String& replacement)
{
    if (search.empty())
        return;
    // Resuming behind the inserted text keeps the loop finite when replacement contains search:
    // replacing "a" with "aa" turns "aa" into "aaaa".
    for (size_t at = text.find(search); at != String::npos; at = text.find(search, at)) {
        text.replace(at, search.size(), replacement);
        at += replacement.size();
    }
}

}  // namespace

void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces)
{
    Split(text, separator, pieces, true);
}

void SplitStringW(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces)
{
    Split(text, separator, pieces, true);
}

void RemoveEmptyStrings(std::vector<std::string>& strings) { RemoveEmpty(strings); }
void RemoveEmptyStringsW(std::vector<std::wstring>& strings) { RemoveEmpty(strings); }

void SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& pieces, bool keepEmpty)
{
    Split(text, separator, pieces, keepEmpty);
}

void SplitTextW(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces, bool keepEmpty)
{
    Split(text, separator, pieces, keepEmpty);
}

std::string GetTextBetween(const std::string& text, const std::string& begin, const std::string& end)
{
    return Between(text, begin, end);
}

std::wstring GetTextBetweenW(const std::wstring& text, const std::wstring& begin, const std::wstring& end)
{
    return Between(text, begin, end);
}

void ExtractAllBetween(const std::string& text, const std::string& begin, const std::string& end, std::vector<std::string>& pieces)
{
    pieces.clear();
    if (text.empty())
        return;
    if (begin.empty() || end.empty()) {
        // One piece at most: the whole text, or the part before the end
        // marker, or the part behind the begin marker.
        const std::string& marker = begin.empty() ? end : begin;
        // With one marker, a text lacking it gives no piece; with both markers empty, marker is
        // empty and the whole text is the one piece.
        if (marker.empty() || text.find(marker) != std::string::npos)
            pieces.push_back(Between(text, begin, end));
        return;
    }
    size_t position = 0;
    while (true) {
        size_t start = text.find(begin, position);
        if (start == std::string::npos)
            return;
        start += begin.size();
        size_t stop = text.find(end, start);
        if (stop == std::string::npos)
            return;
        pieces.push_back(text.substr(start, stop - start));
        // The next begin is sought behind this end marker, so pieces never overlap: "<a><b>" with
        // "<" and ">" gives "a" and "b"; a begin with no end after it is dropped.
        position = stop + end.size();
    }
}

void ReplaceAllInPlace(std::string& text, const std::string& search, const std::string& replacement)
{
    ReplaceEvery(text, search, replacement);
}

void ReplaceAllInPlaceW(std::wstring& text, const std::wstring& search, const std::wstring& replacement)
{
    ReplaceEvery(text, search, replacement);
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
    std::string result = text;
    ReplaceEvery(result, search, replacement);
    return result;
}

std::wstring ReplaceAllW(const std::wstring& text, const std::wstring& search, const std::wstring& replacement)
{
    std::wstring result = text;
    ReplaceEvery(result, search, replacement);
    return result;
}

std::wstring ReplaceTextW(const std::wstring& text, const std::wstring& search, const std::wstring& replacement, bool all)
{
    if (text.empty() || search.empty())
        return text;
    std::wstring result;
    size_t position = 0;
    // Copies unchanged spans and replacements into a new string; position marks the first
    // character not yet copied.
    for (size_t at = text.find(search); at != std::wstring::npos; at = text.find(search, position)) {
        result.append(text, position, at - position);
        result += replacement;
        position = at + search.size();
        if (!all)
            break;
    }
    // Appends the rest behind the last replacement, or the whole text when search never occurs.
    result.append(text, position);
    return result;
}

std::wstring TrimW(const std::wstring& text, const std::wstring& characters)
{
    size_t first = text.find_first_not_of(characters);
    // A text that is empty or made only of set characters trims to empty.
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::wstring TrimCharW(const std::wstring& text, wchar_t character)
{
    return TrimW(text, std::wstring(1, character));
}

int CountSubstringW(const std::wstring& text, const std::wstring& pattern)
{
    if (pattern.empty())
        return 0;
    int count = 0;
    // Resuming behind each whole match keeps counts non-overlapping: "aaaa" with "aa" gives 2, not
    // 3.
    for (size_t at = text.find(pattern); at != std::wstring::npos; at = text.find(pattern, at + pattern.size()))
        ++count;
    return count;
}
