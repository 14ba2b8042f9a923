#pragma once
// Conversions between wide text (one wchar_t per character) and narrow
// UTF-8 or ANSI text. ANSI is the GBK code page, converted through iconv.
// Every conversion stops at the first zero character or byte.
//   - invalid UTF-8 and undecodable ANSI bytes become U+FFFD;
//   - characters that GBK lacks become '?';
//   - a wide value that is no character (a surrogate, above U+10FFFF)
//     becomes U+FFFD in UTF-8 and '?' in ANSI.

#include <string>

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);

// At most limit bytes of UTF-8 text, never ending inside a character.
std::string CutUtf8(const std::string& text, size_t limit);

// The iconv name of the ANSI code page.
const char* AnsiCodePage();
