// The card text code: every byte's card, every code's character, and
// decoding into a bounded row.

#include "rules/card_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

// The card characters in code order: position + 1 is the code.
const std::string CardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz123";

TEST(CardText, EveryByteGivesItsCodeOrNoCard)
{
    ASSERT_EQ(CardAlphabet.size(), 55u);
    for (int byte = 0; byte < 256; ++byte) {
        const char character = static_cast<char>(byte);
        const size_t position = CardAlphabet.find(character);
        const int expected = position == std::string::npos ? 0 : static_cast<int>(position) + 1;
        EXPECT_EQ(CardFromChar(character), expected) << "byte " << byte;
    }
    // The digits other than 1, 2 and 3 are no cards; 3 is the face-down card.
    EXPECT_EQ(CardFromChar('0'), 0);
    EXPECT_EQ(CardFromChar('4'), 0);
    EXPECT_EQ(CardFromChar('3'), 55);
}

TEST(CardText, DecodeWritesInOrderAndReturnsTheTextLength)
{
    std::array<uint8_t, 5> row{};
    row.fill(99);
    EXPECT_EQ(DecodeCards("Aa1", row), 3);
    EXPECT_EQ(row, (std::array<uint8_t, 5>{1, 27, 53, 99, 99}));  // slots behind untouched
    EXPECT_EQ(DecodeCards("", row), 0);
    // Characters that are no cards still take their slot, as 0.
    EXPECT_EQ(DecodeCards("Z!z", row), 3);
    EXPECT_EQ(row, (std::array<uint8_t, 5>{26, 0, 52, 99, 99}));
}

TEST(CardText, ALongerTextIsCutAtTheArraysEnd)
{
    std::array<uint8_t, 6> buffer{};
    buffer.fill(77);
    // Only the first four slots are offered; the count tells the cut.
    EXPECT_EQ(DecodeCards("2222222", std::span<uint8_t>(buffer.data(), 4)), 7);
    EXPECT_EQ(buffer, (std::array<uint8_t, 6>{54, 54, 54, 54, 77, 77}));
}

TEST(CardText, EveryCodeIsWrittenAsItsCharacter)
{
    const struct {
        CardCode code;
        char character;
    } cases[] = {{1, 'A'}, {26, 'Z'}, {27, 'a'}, {52, 'z'}, {53, '1'}, {54, '2'}, {55, '3'}, {0, '0'}, {56, '0'}};
    for (const auto& c : cases) {
        EXPECT_EQ(CardToChar(c.code), c.character) << int{c.code};
        if (c.character != '0')
            EXPECT_EQ(CardFromChar(c.character), c.code) << c.character;
    }
    for (char other : {'0', '4', '!', '-', ' '})
        EXPECT_EQ(CardFromChar(other), kNoCard) << other;
    const CardCode cards[] = {1, 27, 54};
    EXPECT_EQ(CardsToText(cards, 3), "Aa2");
}

}  // namespace
