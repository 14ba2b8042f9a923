/*
 * Checks, parses and prints dotted IPv4 text. IsNumericHost drops empty pieces and needs integer
 * text. IsIPv4 and ParseIPv4 share ParsePieces, which needs four pieces of digits only.
 */
#include "util/ipv4.h"

#include "util/format.h"
#include "util/numbers.h"
#include "util/strings.h"

#include <optional>
#include <vector>

namespace {

// The four piece values of a valid dotted address, as IsIPv4 checks it.
std::optional<std::vector<uint32_t>> ParsePieces(const std::string& text)
{
    std::vector<std::string> pieces;
    SplitText(text, ".", pieces, true);
    if (pieces.size() != 4)
        return std::nullopt;
    std::vector<uint32_t> values;
    for (const std::string& piece : pieces) {
        // The length test keeps "0001" out even though its value is 1. "256" passes the length
        // test but fails the value test.
        if (!IsAllDigits(piece) || piece.size() >= 4)
            return std::nullopt;
        uint32_t value = static_cast<uint32_t>(ParseLeadingInt32(piece));
        if (value >= 256)
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

}  // namespace

bool IsNumericHost(const std::string& host)
{
    std::vector<std::string> pieces;
    SplitString(host, ".", pieces);
    // Empty pieces are dropped first, so "1..2.3.4" still counts as four.
    RemoveEmptyStrings(pieces);
    if (pieces.size() != 4)
        return false;
    for (const std::string& piece : pieces) {
        if (!IsIntegerText(piece) || ParseLeadingInt32(piece) > 255)
            return false;
    }
    return true;
}

bool IsIPv4(const std::string& text)
{
    return ParsePieces(text).has_value();
}

bool IsIPv4W(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += static_cast<char>(c & 0xFF);
    return IsIPv4(narrow);
}

uint32_t ParseIPv4(const std::string& text)
{
    std::optional<std::vector<uint32_t>> values = ParsePieces(text);
    if (!values)
        return 0;
    return (*values)[0] << 24 | (*values)[1] << 16 | (*values)[2] << 8 | (*values)[3];
}

std::string FormatIPv4(uint32_t address)
{
    return FormatString("%d.%d.%d.%d", address >> 24 & 0xFF, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
}
