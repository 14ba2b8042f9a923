/*
 * Converts between card codes and their one-character text form, mapping letters to 1..52 and the
 * digits 1..3 to 53..55, and turns code arrays into text and text back into a caller's buffer.
 */
#include "rules/card_text.h"

#include <algorithm>

CardCode CardFromChar(char character)
{
    const unsigned char c = static_cast<unsigned char>(character);
    if (c >= 'A' && c <= 'Z')
        return static_cast<CardCode>(c - 'A' + 1);
    // Example: 'c' is two past 'a', so it gives 2 + 27 = 29.
    if (c >= 'a' && c <= 'z')
        return static_cast<CardCode>(c - 'a' + 27);
    if (c >= '1' && c <= '3')
        return static_cast<CardCode>(c - '1' + 53);
    return kNoCard;
}

char CardToChar(CardCode code)
{
    if (code >= 1 && code <= 26)
        return static_cast<char>('A' + code - 1);
    if (code >= 27 && code <= 52)
        return static_cast<char>('a' + code - 27);
    if (code >= 53 && code <= 55)
        return static_cast<char>('1' + code - 53);
    return '0';
}

std::string CardsToText(const CardCode* cards, int count)
{
    std::string text;
    for (int i = 0; cards && i < count; ++i)
        text += CardToChar(cards[i]);
    return text;
}

int DecodeCards(std::string_view text, std::span<uint8_t> out)
{
    const size_t written = std::min(text.size(), out.size());
    for (size_t i = 0; i < written; ++i)
        out[i] = CardFromChar(text[i]);
    // Example: 30 characters into 27 slots write 27 codes and return 30.
    return static_cast<int>(text.size());
}
