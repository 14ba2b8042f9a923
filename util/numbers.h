#pragma once
// Number and time text, and colour text.

#include <cstdint>
#include <string>

// "YYYY-MM-DD hh:mm:ss" of the local time; a value of 0 or below means now.
std::string FormatTime(int64_t secondsSince1970);
// Decimal with "," between groups of three digits: -1234567 -> "-1,234,567".
std::string FormatGroupedInt64(int64_t value);

// Leading blanks, an optional sign and the digits that follow, as the C
// library's atol reads them with a 32-bit long; 0 when there are no digits.
// An out-of-range value saturates at the type's limit.
int32_t ParseLeadingInt32(const std::string& text);
int64_t ParseLeadingInt64(const std::string& text);

// True when the text equals what "%d" prints for ParseLeadingInt32(text):
// "-7" yes; "+7", " 7", "07" no.
bool IsIntegerText(const std::string& text);
// Not empty and only '0'..'9'.
bool IsAllDigits(const std::string& text);
// base multiplied exponent times; 1 for an exponent of 0 or below.
int IntPower(int base, int exponent);
// 0..15 for '0'..'9', 'A'..'F', 'a'..'f'; 0 for anything else.
int HexDigitValue(char character);
// "#RGB" or "#RRGGBB" (the '#' optional) as R | G << 8 | B << 16.
uint32_t ParseColorText(const std::string& text);
