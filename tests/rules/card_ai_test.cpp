/*
 * Exercises CCardAI through its public calls. SetHand fills per-rank counts of the dealt cards,
 * and AddPlay appends each non-empty play to a bounded record under a remapped seat number.
 * ChoosePlay picks from the cards a hand row actually holds, and Save writes the record between a
 * version and the level. Each test builds its own CCardAI, so nothing is shared between cases. In
 * the choice tests SetHand runs before AddPlay, so the record knows the dealt cards before the
 * play to beat.
 */
#include "rules/card_ai.h"

#include "card_text.h"
#include "play_message.h"

#include "qnp/messages_game.h"
#include "qnp/streams.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Pads the cards to a full row of kHandSlots, with kNoCard in the tail; callers pass at most
// kHandSlots cards, since the copy writes into the row with no bound.
std::vector<CardCode> Slots(const std::vector<CardCode>& cards) {
    std::vector<CardCode> row(kHandSlots, kNoCard);
    std::copy(cards.begin(), cards.end(), row.begin());
    return row;
}

// Levels outside 1 to 5 are clamped to the nearest end, and MapSeat swaps seats 1 and 3 and leaves
// 2 in place.
TEST(CardAI, LevelIsClampedAndSeatsOneAndThreeSwap) {
    CCardAI ai;
    ai.SetLevel(0);
    EXPECT_EQ(ai.GetLevel(), 1);
    ai.SetLevel(9);
    EXPECT_EQ(ai.GetLevel(), 5);
    EXPECT_EQ(CCardAI::MapSeat(1), 3);
    EXPECT_EQ(CCardAI::MapSeat(3), 1);
    EXPECT_EQ(CCardAI::MapSeat(2), 2);
}

// Codes 1 to 25 plus two small jokers make 27 dealt cards. All 27 land in locCard, with the two
// jokers at index 13, and dealing records no play, so cardNum stays 0.
TEST(CardAI, SetHandCountsDealtRanks) {
    std::vector<CardCode> hand;
    for (int i = 0; i < 25; ++i) {
        hand.push_back(static_cast<CardCode>(i % 52 + 1));
    }
    hand.push_back(kSmallJoker);
    hand.push_back(kSmallJoker);
    CCardAI ai;
    ai.SetHand(hand.data(), static_cast<int>(hand.size()));
    const CardRecord* record = ai.GetRecord();
    EXPECT_EQ(std::accumulate(std::begin(record->locCard), std::end(record->locCard), 0), 27);
    EXPECT_EQ(record->locCard[13], 2);
    EXPECT_EQ(record->cardNum, 0);
}

TEST(CardAI, AddPlayRecordsRankIndexesWithRecordSeats) {
    CCardAI ai;
    ai.AddPlay(PlayOf(1, CardsFromText("A A")));
    ai.AddPlay(PlayOf(0, {}));  // a pass is not recorded
    ai.AddPlay(PlayOf(2, CardsFromText("3")));
    const CardRecord* record = ai.GetRecord();
    // The pass adds nothing, so two plays remain. Seat 1 is stored as 3 and seat 2 as 2, and
    // cardOut holds rank indexes end to end: 12 for each ace, then 1 for the three.
    ASSERT_EQ(record->cardNum, 2);
    EXPECT_EQ(record->cardPlayer[0], 3);
    EXPECT_EQ(record->cardPlayer[1], 2);
    EXPECT_EQ(record->cardOutLen[0], 2);
    EXPECT_EQ(record->cardOut[0], 12);
    EXPECT_EQ(record->cardOut[1], 12);
    EXPECT_EQ(record->cardOut[2], 1);
}

// The record holds at most 107 cards. After 105 singles, a three-card play would make 108 and is
// dropped whole, while a pair makes exactly 107 and is kept; after that even a single is refused.
// The second CCardAI shows the play count itself also stops at 107.
TEST(CardAI, AddPlayIgnoresPlaysThatWouldOverflowTheRecord) {
    CCardAI ai;
    for (int i = 0; i < 105; ++i) {
        ai.AddPlay(PlayOf(i % 4, CardsFromText("3")));
    }
    ai.AddPlay(PlayOf(0, CardsFromText("4 4 4")));  // 105 + 3 cards > 107
    EXPECT_EQ(ai.GetRecord()->cardNum, 105);
    ai.AddPlay(PlayOf(0, CardsFromText("4 4")));  // exactly fills the cards
    EXPECT_EQ(ai.GetRecord()->cardNum, 106);
    ai.AddPlay(PlayOf(0, CardsFromText("5")));
    EXPECT_EQ(ai.GetRecord()->cardNum, 106);

    CCardAI plays;
    for (int i = 0; i < 110; ++i) {
        plays.AddPlay(PlayOf(0, CardsFromText("3")));
    }
    EXPECT_EQ(plays.GetRecord()->cardNum, 107);
}

// The baseline choice: the lowest single when leading, else the lowest play
// of the kind and size to beat, else a pass.
TEST(CardAI, BaselineChoiceIsTheLowestLegalPlay) {
    const struct {
        const char* name;
        const char* hand;
        const char* toBeat;  // empty: the seat leads
        const char* expected;  // empty: a pass
    } cases[] = {
        {"leads its lowest single", "9 3 A sj", "", "3"},
        {"lowest single that beats", "3 9 A", "9", "A"},
        {"pair", "3 5 5 9 9 9", "4 4", "5 5"},
        {"pair from a triple", "3 9 9 9", "8 8", "9 9"},
        {"run of five", "4 5 6 7 8 9", "3 4 5 6 7", "4 5 6 7 8"},
        {"run up to the ace", "10 J Q K A", "9 10 J Q K", "10 J Q K A"},
        {"three pairs", "4 4 5 5 6 6 7 7", "3 3 4 4 5 5", "4 4 5 5 6 6"},
        {"bomb of the same size", "6 6 6 6 3", "5 5 5 5", "6 6 6 6"},
        {"small jokers over twos", "sj sj", "2 2", "sj sj"},
        {"nothing beats four jokers", "2 2 2 2 2", "sj sj bj bj", ""},
        {"no higher pair", "3 3 9", "K K", ""},
    };
    // The play to beat is laid by seat 3 before choosing; when toBeat is empty no play is added
    // and the seat chooses as leader.
    for (const auto& c : cases) {
        const auto cards = CardsFromText(c.hand);
        const auto toBeat = CardsFromText(c.toBeat);
        CCardAI ai;
        ai.SetHand(cards.data(), static_cast<int>(cards.size()));
        const bool leading = toBeat.empty();
        if (!leading) {
            ai.AddPlay(PlayOf(3, toBeat));
        }
        const auto hand = Slots(cards);
        CardCode out[kHandSlots] = {};
        const int choice = ai.ChoosePlay(hand.data(), out, 1, leading);
        const auto expected = CardsFromText(c.expected);
        if (expected.empty()) {
            // Any return other than 1 counts as a pass.
            EXPECT_NE(choice, 1) << c.name;
            continue;
        }
        ASSERT_EQ(choice, 1) << c.name;
        std::vector<CardCode> chosen(out, out + CountCards(out, kHandSlots));
        ASSERT_EQ(chosen.size(), expected.size()) << c.name;
        for (size_t i = 0; i < chosen.size(); ++i) {
            // Only rank indexes are compared, since the chosen card may be another suit of the
            // expected rank.
            EXPECT_EQ(CardToRankIndex(chosen[i]), CardToRankIndex(expected[i])) << c.name;
        }
    }
}

// Dealt A A gives codes 1 and 14, but the row passed in holds only code 1 and a seven, so the
// chosen card must be code 1.
TEST(CardAI, ChoosePlayTakesOnlyCardsTheHandHolds) {
    // The record believes in two aces; the hand holds one.
    const auto dealt = CardsFromText("A A");
    CCardAI ai;
    ai.SetHand(dealt.data(), 2);
    ai.AddPlay(PlayOf(3, CardsFromText("K K")));
    const auto hand = Slots(CardsFromText("A 7"));
    CardCode out[kHandSlots] = {};
    ASSERT_EQ(ai.ChoosePlay(hand.data(), out, 1, false), 1);
    EXPECT_EQ(CountCards(out, kHandSlots), 1);
    EXPECT_EQ(out[0], 1);
    // ChoosePlay also writes to the record: sNum becomes 3, which is MapSeat of the 1 passed in.
    EXPECT_EQ(ai.GetRecord()->sNum, 3);
    EXPECT_EQ(ai.GetRecord()->isFirst, 1);
}

TEST(CardAI, SaveWritesVersionRecordAndLevel) {
    CCardAI ai;
    ai.SetLevel(4);
    const auto dealt = CardsFromText("3 3 bj");
    ai.SetHand(dealt.data(), 3);
    ai.AddPlay(PlayOf(1, CardsFromText("3")));
    std::vector<uint8_t> buffer(512);
    qnp::bostream stream(buffer.data(), buffer.size());
    ai.Save(stream);
    // The size is 4 version bytes, 3 bytes, 15 per-rank counts, three arrays of 107 bytes and a
    // 4-byte level, 347 in all. So locCard starts at 7 and the level at 4 + 3 + 15 + 321 = 343,
    // with the low byte first, as buffer[0] holding version 1 shows.
    ASSERT_EQ(stream.tell(), 4 + 3 + 15 + 3 * 107 + 4);
    EXPECT_EQ(buffer[0], 1);     // version
    EXPECT_EQ(buffer[5], 1);     // cardNum
    EXPECT_EQ(buffer[7], 2);     // locCard: two threes
    EXPECT_EQ(buffer[7 + 14], 1);  // one big joker
    // cardPlayer opens the 107-byte arrays at offset 22, holding seat 1 as 3.
    EXPECT_EQ(buffer[22], 3);    // cardPlayer[0]: seat 1 as record seat 3
    EXPECT_EQ(buffer[343], 4);   // ai_level
}

}  // namespace
