#pragma once
// Whole text files in a small set of encodings, with optional byte-order
// marks. Paths are wide; a '\' in a path is taken as the folder separator.
//
//   code  file form                                   mark
//   0     ANSI (GBK)                                  none, never written
//   1     UTF-16 little-endian                        FF FE
//   2     UTF-16 big-endian                           FE FF
//   3     UTF-8                                       EF BB BF
//   4     4-byte units LE, a UTF-16 unit in bytes 0-1 00 00 FF FE
//   5     4-byte units BE, a UTF-16 unit in bytes 2-3 00 00 FE FF
//   99    reading only: the mark's code, ANSI without a mark
// Codes 1, 2, 4 and 5 carry exact UTF-16: a character above U+FFFF travels
// as its two surrogate units. A mark found in the file always wins.

#include <string>

using TextEncoding = int;

constexpr TextEncoding kTextAnsi = 0;
constexpr TextEncoding kTextUtf16LE = 1;
constexpr TextEncoding kTextUtf16BE = 2;
constexpr TextEncoding kTextUtf8 = 3;
constexpr TextEncoding kTextWideLE = 4;
constexpr TextEncoding kTextWideBE = 5;
constexpr TextEncoding kTextDetect = 99;

// The decoded text up to its first zero; empty for a missing, unreadable or
// empty file and for an unknown code.
std::wstring ReadTextFile(const std::wstring& path, TextEncoding encoding);

// Writes the whole file through a temporary file in the same folder that is
// renamed over the old one, so the old file survives any failure. False for
// an unknown code (the file is not touched) and for any failed open, write,
// flush, close or rename.
bool WriteTextFile(const std::wstring& text, const std::wstring& path, TextEncoding encoding, bool writeMark);
