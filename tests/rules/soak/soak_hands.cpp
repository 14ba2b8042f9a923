// Ten thousand seeded hands with four computer seats: every hand ends, every
// play is legal against an independent copy of the hands, no card is played
// twice and every hand's 108 cards are accounted for. Whose turn it is, the
// play to beat and the next seat each play names are checked against the
// soak's own trick tracker, not against the engine's bookkeeping.

#include "../engine_fixture.h"
#include "trick_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

constexpr int kHands = 10000;
// Far more turns than a hand can take: each turn is a play or a pass, and a
// hand has at most 107 plays.
constexpr int kMaxTicks = 2000;

using Tally = std::array<int, 55>;

Tally TallyOf(const CardCode* cards, int n) {
    Tally tally{};
    for (int i = 0; i < n; ++i) {
        ++tally[cards[i]];
    }
    return tally;
}

TEST(RulesSoak, SeededComputerHandsEndLegallyAndConserveCards) {
    int tricksWon = 0;
    int leadsToPartner = 0;
    int seatsSkipped = 0;
    for (uint32_t seed = 1; seed <= kHands; ++seed) {
        SCOPED_TRACE(seed);
        EngineUnderTest engine(seed);
        engine.logic.SetAutoPlaySeat0(true);
        engine.Start();
        ASSERT_TRUE(engine.logic.IsPlaying());
        ASSERT_EQ(engine.sent.size(), 2u);
        const int leader = engine.sent[1].As<qnp::CGameKavrelStartPai>().firstSeat;

        std::array<std::array<CardCode, kHandSlots>, 4> hands{};
        std::array<int, 4> cardsLeft{};
        for (int seat = 0; seat < 4; ++seat) {
            std::copy_n(engine.peer.Hand(seat), kHandSlots, hands[static_cast<size_t>(seat)].begin());
            cardsLeft[static_cast<size_t>(seat)] = CountCards(engine.peer.Hand(seat), kHandSlots);
        }
        CTrickTracker tracker(cardsLeft, leader);
        Tally played{};
        int playedCount = 0;

        int ticks = 0;
        while (engine.logic.IsPlaying() && ticks++ < kMaxTicks) {
            const int seat = tracker.Turn();
            const std::vector<CardCode> toBeat = tracker.ToBeat();
            const size_t before = engine.sent.size();
            engine.now += 4000;  // past the first move's deadline and every later delay
            engine.logic.OnTimer();
            ASSERT_GT(engine.sent.size(), before) << "a computer seat did not move";

            const SentPacket& packet = engine.sent[before];
            ASSERT_EQ(packet.id, qnp::CPaiOutPai::ID);
            const auto play = packet.As<qnp::CPaiOutPai>();
            ASSERT_EQ(play.seat, seat) << "the engine gave the turn to another seat";
            CardCode* hand = hands[static_cast<size_t>(seat)].data();
            if (play.count == 0) {
                ASSERT_FALSE(toBeat.empty()) << "the leader passed";
            } else {
                ASSERT_TRUE(ContainsCards(play.cards.data(), play.count, hand, kHandSlots));
                ASSERT_TRUE(CKavrelLogic::CanBeat(toBeat.data(), static_cast<int>(toBeat.size()), play.cards.data(),
                                                  play.count));
                RemoveCards(hand, kHandSlots, play.cards.data(), play.count);
                for (int i = 0; i < play.count; ++i) {
                    ASSERT_LE(++played[play.cards[static_cast<size_t>(i)]], 2);
                }
                playedCount += play.count;
            }
            const int next = tracker.Apply(play.cards.data(), play.count);
            ASSERT_EQ(play.nextSeat, next) << "seat " << seat << " played " << static_cast<int>(play.count);
        }
        ASSERT_TRUE(tracker.HandOver()) << "the engine ended the hand early";
        ASSERT_FALSE(engine.logic.IsPlaying()) << "the hand did not end";
        ASSERT_EQ(engine.sent.back().id, qnp::CGameKavrelResult::ID);
        tricksWon += tracker.TricksWon();
        leadsToPartner += tracker.LeadsToPartner();
        seatsSkipped += tracker.SeatsSkipped();

        int remaining = 0;
        for (int seat = 0; seat < 4; ++seat) {
            const CardCode* hand = hands[static_cast<size_t>(seat)].data();
            const int count = CountCards(hand, kHandSlots);
            ASSERT_EQ(TallyOf(hand, count), TallyOf(engine.peer.Hand(seat), CountCards(engine.peer.Hand(seat), kHandSlots)));
            remaining += count;
        }
        ASSERT_EQ(playedCount + remaining, kDeckSize);
    }
    // Every turn rule was at work in the run.
    EXPECT_GT(tricksWon, 0);
    EXPECT_GT(leadsToPartner, 0);
    EXPECT_GT(seatsSkipped, 0);
}

}  // namespace
