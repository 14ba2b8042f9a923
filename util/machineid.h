#pragma once
// The machine id: "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}", 38 characters,
// the third group in lower-case hex, kept in "guid.dat" (ANSI, no mark)
// directly in the data folder.

#include <string>

// A new random id; empty when no random bytes can be had.
std::wstring NewGuidText();
// The id of guid.dat; a missing or malformed one (not 38 characters inside
// braces) is replaced by a new id, which is written back and returned.
std::wstring GetMachineGuid();
