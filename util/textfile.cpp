/*
 * Reads and writes a whole text file as wide text, taking the byte form from the caller's code or
 * from a byte-order mark at the start of the file. Reading loads every byte, lets DetectMark
 * override the code, strips the mark and decodes the rest. Writing encodes the text and puts the
 * FindMark bytes in front when asked. The UTF-16 forms and the 4-byte forms share one unit-layout
 * routine pair.
 */
#include "util/textfile.h"

#include "util/files.h"
#include "util/textconv.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

struct Mark {
    TextEncoding encoding;
    std::string bytes;
};

// DetectMark depends on this table order; ANSI has no entry, so it is never detected and never
// gets a mark.
const Mark kMarks[] = {
    {kTextUtf16LE, std::string("\xFF\xFE", 2)},
    {kTextUtf16BE, std::string("\xFE\xFF", 2)},
    {kTextUtf8, std::string("\xEF\xBB\xBF", 3)},
    {kTextWideLE, std::string("\x00\x00\xFF\xFE", 4)},
    {kTextWideBE, std::string("\x00\x00\xFE\xFF", 4)},
};

// Null for ANSI and for any code not in the table, so WriteTextFile then writes the body alone.
const Mark* FindMark(TextEncoding encoding)
{
    for (const Mark& mark : kMarks) {
        if (mark.encoding == encoding)
            return &mark;
    }
    return nullptr;
}

// The mark at the start of the file; a later entry of the table that also
// matches wins (00 00 FF FE over nothing, EF BB BF over nothing, ...).
const Mark* DetectMark(const std::string& bytes)
{
    const Mark* found = nullptr;
    for (const Mark& mark : kMarks) {
        if (bytes.compare(0, mark.bytes.size(), mark.bytes) == 0 && bytes.size() >= mark.bytes.size())
            found = &mark;
    }
    return found;
}

// Characters as UTF-16 units: a character above U+FFFF becomes a surrogate pair.
std::vector<uint16_t> ToUtf16(const std::wstring& text)
{
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        uint32_t code = static_cast<uint32_t>(c);
        // Values past U+10FFFF are not characters and become U+FFFD before any splitting.
        if (code > 0x10FFFF)
            code = 0xFFFD;
        // E.g. U+1F600 leaves 0xF600, giving D800|0x3D = D83D and DC00|0x200 = DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 | code >> 10));
            units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    return units;
}

// UTF-16 units up to the first zero unit as characters; a surrogate without
// its partner becomes U+FFFD.
std::wstring FromUtf16(const std::vector<uint16_t>& units)
{
    std::wstring text;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        uint16_t unit = units[i];
        // A high surrogate counts only when a low one follows it: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = U+1F600, and i skips the low unit it used.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text += static_cast<wchar_t>(0xFFFD);
        } else {
            text += static_cast<wchar_t>(unit);
        }
    }
    return text;
}

// Where, inside each group of unitSize bytes, the low and the high byte of
// the UTF-16 unit lie for the encodings 1, 2, 4 and 5.
struct UnitLayout {
    size_t unitSize;
    size_t low;
    size_t high;
};

// Null for ANSI, UTF-8 and any unknown code, which callers handle on their own or treat as
// failure.
std::optional<UnitLayout> LayoutOf(TextEncoding encoding)
{
    switch (encoding) {
    case kTextUtf16LE: return UnitLayout{2, 0, 1};
    case kTextUtf16BE: return UnitLayout{2, 1, 0};
    case kTextWideLE: return UnitLayout{4, 0, 1};
    // 00 00 00 41 takes its low byte 41 from index 3 and its high byte 00 from index 2, giving
    // 'A'.
    case kTextWideBE: return UnitLayout{4, 3, 2};
    default: return std::nullopt;
    }
}

std::wstring DecodeUnits(const std::string& bytes, const UnitLayout& layout)
{
    std::vector<uint16_t> units;
    // A trailing group shorter than unitSize is dropped, so 5 bytes of UTF-16LE yield two units.
    for (size_t at = 0; at + layout.unitSize <= bytes.size(); at += layout.unitSize) {
        units.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at + layout.low])
                                              | static_cast<uint8_t>(bytes[at + layout.high]) << 8));
    }
    return FromUtf16(units);
}

std::string EncodeUnits(const std::wstring& text, const UnitLayout& layout)
{
    std::string bytes;
    for (uint16_t unit : ToUtf16(text)) {
        // Bytes outside low and high stay zero, which fills the unused half of a 4-byte unit.
        std::string group(layout.unitSize, '\0');
        group[layout.low] = static_cast<char>(unit & 0xFF);
        group[layout.high] = static_cast<char>(unit >> 8);
        bytes += group;
    }
    return bytes;
}

}  // namespace

std::wstring ReadTextFile(const std::wstring& path, TextEncoding encoding)
{
    std::optional<std::string> bytes = ReadWholeFile(NativePath(path));
    if (!bytes || bytes->empty())
        return std::wstring();
    // A mark overrides even an explicit different code; kTextDetect falls back to ANSI only when
    // there is no mark.
    const Mark* mark = DetectMark(*bytes);
    if (mark)
        encoding = mark->encoding;
    else if (encoding == kTextDetect)
        encoding = kTextAnsi;
    // Stripping the mark keeps it from reaching the converters as a character.
    std::string body = mark ? bytes->substr(mark->bytes.size()) : *bytes;
    if (encoding == kTextAnsi)
        return AnsiToWide(body);
    if (encoding == kTextUtf8)
        return Utf8ToWide(body);
    if (std::optional<UnitLayout> layout = LayoutOf(encoding))
        return DecodeUnits(body, *layout);
    return std::wstring();
}

bool WriteTextFile(const std::wstring& text, const std::wstring& path, TextEncoding encoding, bool writeMark)
{
    std::string body;
    // kTextDetect names no byte form to write, so it reaches the final branch and fails.
    if (encoding == kTextAnsi)
        body = WideToAnsi(text);
    else if (encoding == kTextUtf8)
        body = WideToUtf8(text);
    else if (std::optional<UnitLayout> layout = LayoutOf(encoding))
        body = EncodeUnits(text, *layout);
    else
        return false;
    const Mark* mark = FindMark(encoding);
    // writeMark has no effect for ANSI, because FindMark gives no mark for it.
    std::string bytes = writeMark && mark ? mark->bytes + body : body;
    return WriteFileReplacing(NativePath(path), bytes);
}
