// The rules engine's deal, turn order, play judgement and timing.

#include "card_text.h"
#include "engine_fixture.h"

#include "rules/deck_shuffle.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Cards = std::vector<CardCode>;

TEST(EngineDeal, EchoesTheStartThenDealsShowingOnlySeatZero) {
    EngineUnderTest engine(5);
    engine.Start();
    ASSERT_EQ(engine.SentIds(), (std::vector<uint16_t>{qnp::CGameClientStart::ID, qnp::CGameKavrelStartPai::ID}));

    // The echo carries the player's uid and the option as given, which is 0 by default.
    const auto echo = engine.sent[0].As<qnp::CGameClientStart>();
    EXPECT_EQ(echo.uid, 7u);
    EXPECT_EQ(echo.option, 0);

    // Two id bytes followed by a 112-byte body.
    ASSERT_EQ(engine.sent[1].bytes.size(), 2u + 112u);
    const auto deal = engine.sent[1].As<qnp::CGameKavrelStartPai>();
    EXPECT_EQ(deal.firstSeat, engine.peer.Turn());
    EXPECT_EQ(deal.faceUp, 0);
    int visible = 0;
    int hidden = 0;
    // Deck card j is seat j % 4's card in slot j / 4, so seat 0 sees 27 of the 108 cards and the
    // other 81 are hidden.
    for (int j = 0; j < kDeckSize; ++j) {
        const CardCode card = deal.cards[static_cast<size_t>(j)];
        if (j % 4 == 0) {
            ++visible;
            EXPECT_EQ(card, engine.peer.Hand(0)[j / 4]) << j;
        } else {
            ++hidden;
            EXPECT_EQ(card, kHiddenCard) << j;
        }
    }
    EXPECT_EQ(visible, 27);
    EXPECT_EQ(hidden, 81);
    for (int seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(CountCards(engine.peer.Hand(seat), kHandSlots), 27);
        // Dealing round the table puts deck card 4 + seat into each seat's second slot; seat 2,
        // for example, gets deck card 6.
        EXPECT_EQ(engine.peer.Hand(seat)[1], engine.peer.Deck()[static_cast<size_t>(4 + seat)]);
    }
    EXPECT_TRUE(engine.logic.IsPlaying());
}

TEST(EngineDeal, SameSeedReplaysTheSameHandExactly) {
    // Seat 0 plays itself and each tick adds a second, enough for every computer move, so the hand
    // runs to its end; the whole byte stream is returned.
    auto playOut = [](uint32_t seed) {
        EngineUnderTest engine(seed);
        engine.logic.SetAutoPlaySeat0(true);
        engine.Start();
        while (engine.logic.IsPlaying()) {
            engine.now += 1000;
            engine.logic.OnTimer();
        }
        std::vector<std::vector<uint8_t>> bytes;
        for (const SentPacket& packet : engine.sent) {
            bytes.push_back(packet.bytes);
        }
        return bytes;
    };
    const auto first = playOut(42);
    EXPECT_EQ(first, playOut(42));
    // A different seed gives a different stream.
    EXPECT_NE(first, playOut(43));
}

// Construction shuffles the deck once and draws the first leader; each deal
// then shuffles that deck again, so one random stream gives the whole start.
TEST(EngineDeal, FirstHandIsLedByTheSeatDrawnAtConstruction) {
    // Makes the engine's random calls in the same order: shuffle the new deck, take the leader
    // from the next number modulo 4, then shuffle again for the deal. Any other order would draw
    // different numbers.
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 77u}) {
        CRuntimeRandom random(seed);
        std::vector<CardCode> deck = MakeDeck();
        ShuffleDeck(deck, random);
        const int firstSeat = random.Rand() % 4;
        ShuffleForDeal(deck, random);

        EngineUnderTest engine(seed);
        engine.Start();
        EXPECT_EQ(engine.sent[1].As<qnp::CGameKavrelStartPai>().firstSeat, firstSeat) << seed;
        EXPECT_EQ(engine.peer.Deck(), deck) << seed;
    }
}

TEST(EngineDeal, NextHandIsLedByTheFirstSeatOut) {
    EngineUnderTest engine(11);
    engine.logic.SetAutoPlaySeat0(true);
    engine.Start();
    while (engine.logic.IsPlaying()) {
        // Four seconds per tick covers both the wait after the deal and the wait between moves.
        engine.now += 4000;
        engine.logic.OnTimer();
    }
    const int firstOut = engine.peer.AllOut().front();
    // Clearing the log puts the next deal's echo at index 0 and the deal itself at index 1.
    engine.sent.clear();
    engine.Start();
    EXPECT_EQ(engine.sent[1].As<qnp::CGameKavrelStartPai>().firstSeat, firstOut);
    EXPECT_EQ(engine.peer.Turn(), firstOut);
}

TEST(EngineTurns, ComputerSeatsWaitForTheDealAndForEachOtherOnTheClock) {
    EngineUnderTest engine(3);
    engine.logic.SetAutoPlaySeat0(true);
    engine.Start();  // at 1000 ms, engine time 0
    const size_t dealt = engine.sent.size();

    // The first computer move needs 4000 ms after the deal: at 3999 nothing is sent, at 4000 one
    // play is sent.
    engine.now = 1000 + 3999;
    engine.logic.OnTimer();
    EXPECT_EQ(engine.sent.size(), dealt) << "no move before 4 s after the deal";
    engine.now = 1000 + 4000;
    engine.logic.OnTimer();
    ASSERT_EQ(engine.sent.size(), dealt + 1);

    // Later moves need 1000 ms after the last one: at 999 nothing is sent, and one more
    // millisecond sends the next play.
    engine.now += 999;
    engine.logic.OnTimer();
    EXPECT_EQ(engine.sent.size(), dealt + 1) << "no move before 1 s after the last";
    engine.now += 1;
    engine.logic.OnTimer();
    EXPECT_EQ(engine.sent.size(), dealt + 2);
}

TEST(EngineTurns, SeatZeroWaitsForThePlayer) {
    EngineUnderTest engine;
    // Without auto play, the timer never moves seat 0 when it has the turn, however late it gets.
    engine.peer.SetUpHand({CardsFromText("3"), CardsFromText("4"), CardsFromText("5"), CardsFromText("6")}, 0);
    engine.now += 60000;
    engine.logic.OnTimer();
    EXPECT_TRUE(engine.sent.empty());
}

TEST(EngineTurns, RefusedPlaysChangeNothingAndSendNothing) {
    // Each case is refused with no packet sent, the turn stays with seat 0, and seat 0 keeps all
    // five cards. fromAI marks a computer play. Here a play that is not from a computer is refused
    // for seat 1, and a computer play out of turn is refused too.
    const struct {
        const char* name;
        int seat;
        Cards cards;
        bool fromAI;
    } cases[] = {
        {"the leader passes", 0, {}, false},
        {"a table play for another seat", 1, CardsFromText("9"), false},
        {"a seat out of turn", 1, CardsFromText("9"), true},
        {"a card the hand lacks", 0, CardsFromText("K"), false},
        {"a kind the local rules refuse", 0, CardsFromText("3 4 5"), false},
        {"a no-card byte", 0, {3, 0}, false},
        {"an invalid code", 0, {60}, false},
        {"more than 27 cards", 0, Cards(28, 3), false},
    };
    for (const auto& c : cases) {
        EngineUnderTest engine;
        const Cards hand0 = CardsFromText("3 4 5 9 9");
        engine.peer.SetUpHand({hand0, CardsFromText("9 10"), CardsFromText("5"), CardsFromText("6")}, 0);
        EXPECT_FALSE(engine.Play(c.seat, c.cards, c.fromAI)) << c.name;
        EXPECT_TRUE(engine.sent.empty()) << c.name;
        EXPECT_EQ(engine.peer.Turn(), 0) << c.name;
        EXPECT_EQ(CountCards(engine.peer.Hand(0), kHandSlots), 5) << c.name;
    }

    // An engine that was never started refuses any play.
    EngineUnderTest idle;
    EXPECT_FALSE(idle.Play(0, CardsFromText("3"), false)) << "no hand in progress";
}

// Seat 0 leads a five and a four cannot beat it. Seat 2's seven then beats the five, so seat 3
// must beat the seven, not the five.
TEST(EngineTurns, PlayMustBeatTheNearestPlayOfTheTrick) {
    EngineUnderTest engine;
    engine.peer.SetUpHand(
        {CardsFromText("5 8"), CardsFromText("4 9"), CardsFromText("7 K"), CardsFromText("3 6")}, 0);
    ASSERT_TRUE(engine.Play(0, CardsFromText("5"), false));
    EXPECT_EQ(engine.sent.back().As<qnp::CPaiOutPai>().nextSeat, 1);
    EXPECT_FALSE(engine.Play(1, CardsFromText("4"))) << "a four does not beat a five";
    ASSERT_TRUE(engine.Play(1, {}));
    ASSERT_TRUE(engine.Play(2, CardsFromText("7")));
    EXPECT_FALSE(engine.Play(3, CardsFromText("6"))) << "the seven is the play to beat";
    ASSERT_TRUE(engine.Play(3, {}));
    // Three passes after seat 2's seven clear the trick and give seat 2 the lead. LastPlay then
    // reports 0, since there is nothing to beat, and the new leader may not pass.
    ASSERT_TRUE(engine.Play(0, {}));
    ASSERT_TRUE(engine.Play(1, {}));
    EXPECT_EQ(engine.peer.Turn(), 2);
    EXPECT_EQ(engine.peer.LastPlay(nullptr), 0) << "everyone passed: seat 2 leads";
    EXPECT_FALSE(engine.Play(2, {})) << "the leader cannot pass";
}

// Seat 1 leads its only card and runs out, going to state 1. When the other three pass, the lead
// goes to its partner, seat 3, and seat 1 moves to state 2.
TEST(EngineTurns, LeadPassesToThePartnerWhenAllPassAfterASeatRanOut) {
    EngineUnderTest engine;
    engine.peer.SetUpHand(
        {CardsFromText("3 4"), CardsFromText("K"), CardsFromText("5 6"), CardsFromText("7 8")}, 1);
    ASSERT_TRUE(engine.Play(1, CardsFromText("K")));
    EXPECT_EQ(engine.peer.SeatState(1), 1);
    EXPECT_EQ(engine.peer.FirstSeat(), 1) << "the first seat out leads the next deal";
    ASSERT_TRUE(engine.Play(2, {}));
    ASSERT_TRUE(engine.Play(3, {}));
    ASSERT_TRUE(engine.Play(0, {}));
    EXPECT_EQ(engine.sent.back().As<qnp::CPaiOutPai>().nextSeat, 3);
    EXPECT_EQ(engine.peer.SeatState(1), 2);
    EXPECT_EQ(engine.peer.Turn(), 3);
    EXPECT_EQ(engine.peer.LastPlay(nullptr), 0);
    ASSERT_TRUE(engine.Play(3, CardsFromText("7")));
    // After seat 3's lead the next seat is 0, because seat 1 is out.
    EXPECT_EQ(engine.sent.back().As<qnp::CPaiOutPai>().nextSeat, 0);
}

// Here seat 2 beat the finished seat's card, so when the others pass, the lead stays with seat 2
// rather than going to seat 1's partner.
TEST(EngineTurns, AFinishedSeatIsSkipped) {
    EngineUnderTest engine;
    engine.peer.SetUpHand(
        {CardsFromText("3 4"), CardsFromText("9"), CardsFromText("A 6 5"), CardsFromText("7 8")}, 1);
    ASSERT_TRUE(engine.Play(1, CardsFromText("9")));
    ASSERT_TRUE(engine.Play(2, CardsFromText("A")));
    ASSERT_TRUE(engine.Play(3, {}));
    ASSERT_TRUE(engine.Play(0, {}));
    EXPECT_EQ(engine.peer.SeatState(1), 2);
    EXPECT_EQ(engine.peer.Turn(), 2);
    EXPECT_EQ(engine.peer.LastPlay(nullptr), 0);
    ASSERT_TRUE(engine.Play(2, CardsFromText("6")));
    EXPECT_EQ(engine.sent.back().As<qnp::CPaiOutPai>().nextSeat, 3);
    ASSERT_TRUE(engine.Play(3, CardsFromText("7")));
    ASSERT_TRUE(engine.Play(0, {}));
    EXPECT_EQ(engine.sent.back().As<qnp::CPaiOutPai>().nextSeat, 2) << "seat 1 is out and skipped";
}

// Offline, seat 0 is shown its partner seat 2's hand as soon as it runs out: kind 0, turn seat −1,
// hasCards set, and both cards with the five first.
TEST(EngineTurns, SeatZeroRunningOutShowsThePartnersHand) {
    EngineUnderTest engine;
    engine.peer.SetUpHand(
        {CardsFromText("K"), CardsFromText("3 4"), CardsFromText("5 6"), CardsFromText("7 8")}, 0);
    ASSERT_TRUE(engine.Play(0, CardsFromText("K"), false));
    ASSERT_EQ(engine.SentIds(), (std::vector<uint16_t>{qnp::CPaiOutPai::ID, qnp::CPaiSendPai::ID}));
    const auto show = engine.sent[1].As<qnp::CPaiSendPai>();
    EXPECT_EQ(show.seat, 2);
    EXPECT_EQ(show.kind, 0);
    EXPECT_EQ(show.turnSeat, -1);
    EXPECT_EQ(show.hasCards, 1);
    ASSERT_EQ(show.count, 2);
    EXPECT_EQ(show.cards[0], CardsFromText("5")[0]);
}

TEST(EngineTurns, PartnersOutEndTheHandAndShowTheOtherHands) {
    EngineUnderTest engine;
    // Seat 0 is marked out beforehand, so seat 2's last king puts both partners out.
    engine.peer.SetUpHand({{}, CardsFromText("3 4"), CardsFromText("K"), CardsFromText("7 8")}, 2);
    engine.peer.MarkOut(0);

    ASSERT_TRUE(engine.Play(2, CardsFromText("K")));
    EXPECT_FALSE(engine.logic.IsPlaying());
    // The end sends the other three hands, for seats 1, 2 and 3, then the result. nextSeat −1
    // means nobody moves next.
    ASSERT_EQ(engine.SentIds(), (std::vector<uint16_t>{qnp::CPaiOutPai::ID, qnp::CPaiSendPai::ID, qnp::CPaiSendPai::ID,
                                                      qnp::CPaiSendPai::ID, qnp::CGameKavrelResult::ID}));
    EXPECT_EQ(engine.sent[0].As<qnp::CPaiOutPai>().nextSeat, -1);
    for (int seat = 1; seat <= 3; ++seat) {
        EXPECT_EQ(engine.sent[static_cast<size_t>(seat)].As<qnp::CPaiSendPai>().seat, seat);
    }
    // The missing seats follow 0 and 2 in ascending order, so seat 3 is last out.
    EXPECT_EQ(engine.peer.AllOut(), (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(engine.peer.LastOutSeat(), 3);
    EXPECT_FALSE(engine.Play(1, CardsFromText("3"))) << "no play after the hand ended";
}

TEST(EngineTurns, RefusedComputerChoiceFallsBackSoNoSeatStalls) {
    // The record believes seat 1 holds a three; the hand holds only a king.
    EngineUnderTest leading;
    leading.peer.SetUpHand({CardsFromText("5"), CardsFromText("3"), CardsFromText("6"), CardsFromText("7")}, 1);
    // The hand is changed under the AI after set-up, so the AI's record and the real hand
    // disagree.
    leading.peer.Hand(1)[0] = CardsFromText("K")[0];
    leading.now += 2000;
    leading.logic.OnTimer();
    ASSERT_EQ(leading.sent.size(), 1u);
    const auto lead = leading.sent[0].As<qnp::CPaiOutPai>();
    ASSERT_EQ(lead.count, 1);
    EXPECT_EQ(lead.cards[0], CardsFromText("K")[0]) << "the lowest single of the real hand";

    // The record believes in two aces against a pair of kings; one is held.
    EngineUnderTest following;
    following.peer.SetUpHand(
        {CardsFromText("K K 3"), CardsFromText("A A"), CardsFromText("6"), CardsFromText("7")}, 0);
    ASSERT_TRUE(following.Play(0, CardsFromText("K K"), false));
    // Seat 1's second ace becomes a four, so the AI's chosen pair of aces is refused and it passes
    // instead.
    following.peer.Hand(1)[1] = CardsFromText("4")[0];
    following.now += 2000;
    following.logic.OnTimer();
    // The sent packets are seat 0's pair of kings and seat 1's pass.
    ASSERT_EQ(following.sent.size(), 2u);
    EXPECT_EQ(following.sent[1].As<qnp::CPaiOutPai>().count, 0) << "a pass";
    EXPECT_EQ(following.peer.Turn(), 2);
}

TEST(EngineTurns, TimerDoesNotMoveWhileAMessageIsWithTheReceiver) {
    EngineUnderTest engine;
    int nestedMoves = 0;
    // This sink calls the timer from inside each delivery with five seconds more on the clock, and
    // records nothing. Any turn change counted here would be a move made in the middle of a
    // delivery.
    engine.logic.SetPacketSink([&](const uint8_t*, size_t) {
        const int before = engine.peer.Turn();
        engine.now += 5000;
        engine.logic.OnTimer();
        nestedMoves += engine.peer.Turn() != before;
    });
    engine.peer.SetUpHand({CardsFromText("5 6"), CardsFromText("9 9"), CardsFromText("6 7"), CardsFromText("7 8")}, 0);
    ASSERT_TRUE(engine.Play(0, CardsFromText("5"), false));
    EXPECT_EQ(nestedMoves, 0);
    // The one play still moved the turn from seat 0 to seat 1.
    EXPECT_EQ(engine.peer.Turn(), 1);
}

// The receiver of seat 3's play runs a nested loop in which the player lays
// seat 0's cards: that play waits until seat 3's play is sent and recorded.
TEST(EngineTurns, PlayArrivingWhileAMessageIsWithTheReceiverIsTakenAfterIt) {
    EngineUnderTest engine;
    const std::vector<CardCode> seatZeroCards = CardsFromText("9");
    std::vector<bool> acceptedInside;
    engine.logic.SetPacketSink([&](const uint8_t* data, size_t length) {
        SentPacket packet;
        std::memcpy(&packet.id, data, 2);
        packet.bytes.assign(data, data + length);
        engine.sent.push_back(packet);
        // On seat 3's play, the sink lays seat 0's nine while that packet is still with the
        // receiver.
        if (packet.id == qnp::CPaiOutPai::ID && packet.As<qnp::CPaiOutPai>().seat == 3) {
            qnp::CPaiOutPai play = PlayOf(0, seatZeroCards);
            acceptedInside.push_back(engine.logic.OnOutPai(play, false));
            EXPECT_EQ(engine.sent.size(), 1u) << "seat 0's play was taken inside seat 3's delivery";
        }
    });
    engine.peer.SetUpHand(
        {CardsFromText("9 10"), CardsFromText("J Q"), CardsFromText("3 4"), CardsFromText("5 6")}, 3);
    ASSERT_TRUE(engine.Play(3, CardsFromText("5")));
    // The nested play was accepted and queued until seat 3's play was finished.
    EXPECT_EQ(acceptedInside, std::vector<bool>{true});

    ASSERT_EQ(engine.SentIds(), (std::vector<uint16_t>{qnp::CPaiOutPai::ID, qnp::CPaiOutPai::ID}));
    const auto first = engine.sent[0].As<qnp::CPaiOutPai>();
    const auto second = engine.sent[1].As<qnp::CPaiOutPai>();
    EXPECT_EQ(first.seat, 3);
    EXPECT_EQ(first.nextSeat, 0);
    EXPECT_EQ(second.seat, 0);
    EXPECT_EQ(second.nextSeat, 1);
    EXPECT_EQ(engine.peer.Turn(), 1);
    // Each seat's AI record holds both plays in delivery order, seat 3 then seat 0, in the AI's
    // own seat numbering.
    for (int seat = 0; seat < 4; ++seat) {
        const CardRecord* record = engine.peer.AI(seat).GetRecord();
        ASSERT_EQ(record->cardNum, 2) << seat;
        EXPECT_EQ(record->cardPlayer[0], CCardAI::MapSeat(3)) << seat;
        EXPECT_EQ(record->cardPlayer[1], CCardAI::MapSeat(0)) << seat;
    }
}

TEST(EngineTurns, AILevelsApplyNowOrAtTheNextDeal) {
    EngineUnderTest engine;
    // With false, the levels wait for the next deal, so seat 1 keeps level 1 until Start. After
    // it, the first level goes to seats 1 and 3 and the second to seat 2.
    engine.logic.SetAILevels(2, 4, false);
    EXPECT_EQ(engine.peer.AI(1).GetLevel(), 1);
    engine.Start();
    EXPECT_EQ(engine.peer.AI(1).GetLevel(), 2);
    EXPECT_EQ(engine.peer.AI(3).GetLevel(), 2);
    EXPECT_EQ(engine.peer.AI(2).GetLevel(), 4);
    // With true, the levels apply at once, clamped into 1..5: 9 becomes 5 for seat 1, and 0
    // becomes 1 for seat 0.
    engine.logic.SetAILevels(9, 0, true);
    EXPECT_EQ(engine.peer.AI(1).GetLevel(), 5);
    EXPECT_EQ(engine.peer.AI(0).GetLevel(), 1);
}

// Saves into a 4096-byte buffer and trims it to the bytes the stream wrote, as reported by tell().
std::vector<uint8_t> Snapshot(const CKavrelLogic& logic) {
    std::vector<uint8_t> buffer(4096);
    qnp::bostream stream(buffer.data(), buffer.size());
    logic.Save(stream);
    buffer.resize(static_cast<size_t>(stream.tell()));
    return buffer;
}

TEST(EngineSnapshot, HoldsTheWholeStateInItsFixedForm) {
    EngineUnderTest engine;
    const auto fresh = Snapshot(engine.logic);
    // version, deck, 3 x 108 card rows, seat states, turn ... AI records ... challenge state
    ASSERT_EQ(fresh.size(), 1900u);
    // Byte 0 holds the version, 1, and byte 4 holds 108, the number of cards in the deck.
    EXPECT_EQ(fresh[0], 1);
    EXPECT_EQ(fresh[4], 108);

    engine.peer.SetUpHand({{}, CardsFromText("3 4"), CardsFromText("K"), CardsFromText("7 8")}, 2);
    engine.peer.MarkOut(0);
    ASSERT_TRUE(engine.Play(2, CardsFromText("K")));
    const auto ended = Snapshot(engine.logic);
    // The finish order adds four bytes for each of the four seats.
    EXPECT_EQ(ended.size(), 1900u + 4 * 4) << "four seats in the finish order";
    EXPECT_EQ(ended[ended.size() - 1], 0) << "no challenge running";
    // Counting from the end, byte 17 holds the score, which is 2 after the za.
    EXPECT_EQ(ended[ended.size() - 17], 2) << "the score after a za";
}

}  // namespace
