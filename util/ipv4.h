#pragma once
// Dotted IPv4 text.

#include <cstdint>
#include <string>

// Four non-empty dotted pieces (empty ones are skipped), each the canonical
// decimal text of a value up to 255. The connection resolves a host by name
// only when this is false.
bool IsNumericHost(const std::string& host);
// Exactly four dotted pieces of one to three digits, each below 256; leading
// zeros are allowed. The wide member looks at the low byte of each character.
bool IsIPv4(const std::string& text);
bool IsIPv4W(const std::wstring& text);
// The address with the first piece in the highest byte; 0 when not valid.
uint32_t ParseIPv4(const std::string& text);
// "a.b.c.d", highest byte first.
std::string FormatIPv4(uint32_t address);
