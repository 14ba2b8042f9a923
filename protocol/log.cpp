/*
 * Writes log lines to standard output and escapes text for them. LogLine puts a level name in
 * front and escapes every control byte. LogText makes text fit to quote: it escapes backslash,
 * quote, control bytes, invalid UTF-8 and invisible code points, keeps other valid UTF-8 as it is,
 * and stops at LOG_TEXT_LIMIT.
 */
#include "qnp/log.h"

#include <cstdint>
#include <cstdio>

namespace {

// Indexed by level 0 to 7; outside that range LogLine prints no name.
const char* const kLevelNames[] = {"EMERG", "ALERT", "CRIT", "ERR", "WARNING", "NOTICE", "INFO", "DEBUG"};

bool IsControlByte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

std::string ByteEscape(unsigned char byte)
{
    switch (byte) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    return escape;
}

// Characters that are not seen, or that move or hide the text around them:
// C1 controls, zero-width characters and direction marks, the line and
// paragraph separators, the invisible operators and isolates, the byte
// order mark.
bool IsHiddenCharacter(uint32_t code)
{
    return (code >= 0x80 && code <= 0x9F) || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF;
}

// The length of the valid UTF-8 sequence of two or more bytes at text[at],
// with its code point; 0 when none starts there.
size_t Utf8Sequence(std::string_view text, size_t at, uint32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t least = 0;
    // Leads C0 and C1 are left out because they could only start an overlong two-byte form, and F5
    // and up would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The least value rejects overlong forms; for example, E0 80 80 decodes to 0, which is below
    // 0x800.
    return code < least || surrogate || code > 0x10FFFF ? 0 : length;
}

}  // namespace

void LogLine(int level, const std::string& text)
{
    const char* name = level >= 0 && level <= 7 ? kLevelNames[level] : "";
    std::string line = std::string("@") + name + ": ";
    for (const char byte : text) {
        if (IsControlByte(static_cast<unsigned char>(byte)))
            line += ByteEscape(static_cast<unsigned char>(byte));
        else
            line += byte;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string LogText(std::string_view text)
{
    std::string escaped;
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::string piece;
        size_t length = 1;
        uint32_t code = 0;
        if (byte == '\\' || byte == '"') {
            piece = {'\\', static_cast<char>(byte)};
        } else if (IsControlByte(byte)) {
            piece = ByteEscape(byte);
        } else if (byte < 0x80) {
            piece = static_cast<char>(byte);
        } else if ((length = Utf8Sequence(text, at, code)) == 0) {
            length = 1;
            piece = ByteEscape(byte);
        } else if (IsHiddenCharacter(code)) {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            piece = escape;
        } else {
            piece = text.substr(at, length);
        }
        // A piece that would pass the limit is dropped whole, so an escape is never cut; the
        // marker comes on top of the limit.
        if (escaped.size() + piece.size() > LOG_TEXT_LIMIT)
            return escaped + "\\...";
        escaped += piece;
        at += length;
    }
    return escaped;
}
