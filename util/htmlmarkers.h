#pragma once
// Markers by which a page template carries its version and validity period:
//   <!--html_file_ver=12-->
//   <!--html_file_time_begin=1700000000-->   seconds since 1970 (UTC)
//   <!--html_file_time_end=1800000000-->
// Blanks around the numbers are allowed; a missing marker reads as 0.

#include <cstdint>
#include <string>

int GetHtmlFileVersion(const std::wstring& html);
int64_t GetHtmlTimeBegin(const std::wstring& html);
int64_t GetHtmlTimeEnd(const std::wstring& html);
// False before a non-zero begin or after a non-zero end; now == end is in time.
bool IsHtmlFileInTime(const std::wstring& html);
bool IsHtmlFileInTimeAt(const std::wstring& html, int64_t now);
