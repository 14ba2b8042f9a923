#pragma once
// Free functions over narrow text (bytes: UTF-8 or the ANSI code page) and
// wide text (one wchar_t per character). None keeps state or throws; those
// that fill a vector clear it first. Narrow and wide members behave alike.

#include <string>
#include <vector>

// Splits at every separator; empty pieces are kept, also a last empty one.
// An empty text gives no pieces; an empty separator gives the whole text.
void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces);
void SplitStringW(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces);

void RemoveEmptyStrings(std::vector<std::string>& strings);
void RemoveEmptyStringsW(std::vector<std::wstring>& strings);

// Like SplitString, but empty pieces are kept only when keepEmpty is set.
void SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& pieces, bool keepEmpty);
void SplitTextW(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces, bool keepEmpty);

// The text between the first begin marker and the first end marker behind
// it. An empty marker means "from the start" / "to the end" of the text.
std::string GetTextBetween(const std::string& text, const std::string& begin, const std::string& end);
std::wstring GetTextBetweenW(const std::wstring& text, const std::wstring& begin, const std::wstring& end);

// Every text between a begin marker and the next end marker, in order.
void ExtractAllBetween(const std::string& text, const std::string& begin, const std::string& end, std::vector<std::string>& pieces);

// Replaces every occurrence, continuing behind each inserted replacement,
// so a replacement that contains the search text is not replaced again.
void ReplaceAllInPlace(std::string& text, const std::string& search, const std::string& replacement);
void ReplaceAllInPlaceW(std::wstring& text, const std::wstring& search, const std::wstring& replacement);
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);
std::wstring ReplaceAllW(const std::wstring& text, const std::wstring& search, const std::wstring& replacement);
// With all clear only the first occurrence is replaced.
std::wstring ReplaceTextW(const std::wstring& text, const std::wstring& search, const std::wstring& replacement, bool all);

// Without the leading and trailing characters that are in the set.
std::wstring TrimW(const std::wstring& text, const std::wstring& characters);
std::wstring TrimCharW(const std::wstring& text, wchar_t character);

// Non-overlapping occurrences counted from the front; 0 for an empty pattern.
int CountSubstringW(const std::wstring& text, const std::wstring& pattern);
