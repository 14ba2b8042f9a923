/*
 * Turns a computer player's card record into text that can be pasted back as C statements.
 * CardRecordDumpText writes the scalar fields with FormatString and each byte array as one s2h
 * line through HexLine, and HexLine spells the bytes with HexOfBytes.
 */
#include "client/table/CardAnalysisText.h"

#include "rules/card_ai.h"
#include "util/format.h"

namespace {

// Builds one statement s2h("<hex>", (char*)cr.<field>, <count>); the count is the number of bytes
// written as hex, so both stay equal.
std::string HexLine(const uint8_t* bytes, size_t count, const char* field)
{
    return "s2h(\"" + HexOfBytes(bytes, count) + FormatString("\", (char*)cr.%s, %d);\n", field, static_cast<int>(count));
}

}  // namespace

std::string HexOfBytes(const uint8_t* bytes, size_t count)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    if (!bytes)
        return text;
    // Two characters per byte, so a record array of 107 bytes gives 214 characters.
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string CardRecordDumpText(const CardRecord& record, int isFirst, int recordSeat, int level)
{
    std::string text = FormatString("cr.isFirst = %d;\n", isFirst);
    text += FormatString("cr.cardNum = %d;\n", static_cast<int>(record.cardNum));
    text += FormatString("cr.sNum = %d;\n", recordSeat);
    // sizeof of each array member sets the byte count, so the dumped length follows the record's
    // own array sizes.
    text += HexLine(record.locCard, sizeof record.locCard, "locCard");
    text += HexLine(record.cardPlayer, sizeof record.cardPlayer, "cardPlayer");
    text += HexLine(record.cardOutLen, sizeof record.cardOutLen, "cardOutLen");
    text += HexLine(record.cardOut, sizeof record.cardOut, "cardOut");
    text += FormatString("int ai_level = %d;\n", level);
    return text;
}
