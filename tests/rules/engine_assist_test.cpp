// The rules engine's help to the server's props and analysis: one card of a
// seat exchanged with one of another seat before the hand's first play, and
// the play a seat's record proposes, checked against the rules.

#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<CardCode> HandOf(const CKavrelLogic& logic, int seat) {
    CardCode cards[kHandSlots] = {};
    const int count = logic.GetHand(seat, cards);
    return std::vector<CardCode>(cards, cards + count);
}

std::vector<CardCode> DealtTo(const CKavrelLogic& logic, int seat) {
    std::vector<CardCode> cards;
    for (size_t i = static_cast<size_t>(seat); i < logic.GetDeck().size(); i += 4) {
        cards.push_back(logic.GetDeck()[i]);
    }
    return cards;
}

long CountOf(const std::vector<CardCode>& cards, CardCode code) {
    return std::count(cards.begin(), cards.end(), code);
}

TEST(EngineAssist, ExchangedCardsChangeHandsAndTheDealRecordOnlyBeforeTheSeatsFirstPlay) {
    TableEngineUnderTest engine({true, false, false, false}, 5);
    engine.Start();
    const std::vector<CardCode> own = HandOf(engine.logic, 0);
    const std::vector<CardCode> other = HandOf(engine.logic, 1);
    // A card seat 0 holds more of than seat 1, and one the other way round.
    CardCode given = kNoCard;
    CardCode taken = kNoCard;
    for (CardCode card : own) {
        if (CountOf(own, card) > CountOf(other, card)) {
            given = card;
        }
    }
    for (CardCode card : other) {
        if (CountOf(other, card) > CountOf(own, card) && card != given) {
            taken = card;
        }
    }
    ASSERT_NE(given, kNoCard);
    ASSERT_NE(taken, kNoCard);

    EXPECT_FALSE(engine.logic.ExchangeCards(0, taken, 1, given)) << "seat 0 does not hold more of taken";
    EXPECT_FALSE(engine.logic.ExchangeCards(0, given, 0, given)) << "a seat with itself";
    EXPECT_FALSE(engine.logic.ExchangeCards(0, given, 4, taken)) << "no seat 4";
    EXPECT_EQ(HandOf(engine.logic, 0), own) << "refused exchanges change nothing";

    ASSERT_TRUE(engine.logic.ExchangeCards(0, given, 1, taken));
    const std::vector<CardCode> ownAfter = HandOf(engine.logic, 0);
    const std::vector<CardCode> otherAfter = HandOf(engine.logic, 1);
    EXPECT_EQ(CountOf(ownAfter, given), CountOf(own, given) - 1);
    EXPECT_EQ(CountOf(ownAfter, taken), CountOf(own, taken) + 1);
    EXPECT_EQ(CountOf(otherAfter, given), CountOf(other, given) + 1);
    EXPECT_EQ(CountOf(otherAfter, taken), CountOf(other, taken) - 1);
    EXPECT_EQ(ownAfter.size(), 27u);
    // The deck says what was dealt to whom: it follows the exchange.
    EXPECT_EQ(CountOf(DealtTo(engine.logic, 0), taken), CountOf(ownAfter, taken));
    EXPECT_EQ(CountOf(DealtTo(engine.logic, 1), given), CountOf(otherAfter, given));

    // Other seats' plays do not matter; seat 0's own first play does.
    CardCode proposal[kHandSlots] = {};
    while (engine.logic.IsPlaying()) {
        const int turn = engine.logic.GetTurn();
        const std::vector<CardCode> held = HandOf(engine.logic, 0);
        const std::vector<CardCode> other1 = HandOf(engine.logic, 1);
        if (turn != 0 && !other1.empty()) {
            ASSERT_TRUE(engine.logic.ExchangeCards(0, held[0], 1, other1[0])) << "before seat 0 played";
            ASSERT_TRUE(engine.logic.ExchangeCards(0, other1[0], 1, held[0])) << "and back";
        }
        const int count = engine.logic.ProposePlay(turn, 5, proposal);
        ASSERT_GE(count, 0);
        ASSERT_TRUE(engine.ComputerPlay(turn, std::vector<CardCode>(proposal, proposal + count)));
        if (turn == 0 && count > 0) {
            break;
        }
    }
    ASSERT_TRUE(engine.logic.IsPlaying());
    EXPECT_FALSE(engine.logic.ExchangeCards(0, HandOf(engine.logic, 0)[0], 1, HandOf(engine.logic, 1)[0]))
        << "after seat 0 laid cards";
}

TEST(EngineAssist, ProposalsAreLegalPlaysOfTheSeatOnTurnOrAPass) {
    TableEngineUnderTest engine({true, false, false, false}, 11);
    engine.Start();
    CardCode cards[kHandSlots] = {};
    const int turn = engine.logic.GetTurn();
    EXPECT_EQ(engine.logic.ProposePlay((turn + 1) % 4, 5, cards), -1) << "not its turn";
    EXPECT_EQ(engine.logic.ProposePlay(7, 5, cards), -1) << "no such seat";

    // Every proposal of a whole hand is taken by the engine as it is.
    int plays = 0;
    while (engine.logic.IsPlaying() && plays < 300) {
        const int seat = engine.logic.GetTurn();
        const int count = engine.logic.ProposePlay(seat, 5, cards);
        ASSERT_GE(count, 0);
        const std::vector<CardCode> cardsPlayed(cards, cards + count);
        ASSERT_TRUE(engine.ComputerPlay(seat, cardsPlayed)) << "play " << plays << " of seat " << seat;
        ++plays;
    }
    EXPECT_FALSE(engine.logic.IsPlaying());
    EXPECT_EQ(engine.logic.ProposePlay(0, 5, cards), -1) << "no hand runs";
}

TEST(EngineAssist, NothingBeatsABigJokerSingleSoTheProposalIsAPass) {
    TableEngineUnderTest engine({true, false, false, false});
    // Seat 0 leads the big joker; seat 1 holds two low singles.
    engine.peer.SetUpHand({{kBigJoker, 5}, {3, 17}, {4, 18}, {6, 19}}, 0);
    ASSERT_TRUE(engine.ComputerPlay(0, {kBigJoker}));
    ASSERT_EQ(engine.logic.GetTurn(), 1);
    CardCode cards[kHandSlots] = {};
    EXPECT_EQ(engine.logic.ProposePlay(1, 5, cards), 0);
}

}  // namespace
