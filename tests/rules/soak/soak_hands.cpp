// Ten thousand seeded hands with four computer seats: every hand ends, every
// play is legal against an independent copy of the hands, no card is played
// twice and every hand's 108 cards are accounted for.

#include "../engine_fixture.h"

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
    for (uint32_t seed = 1; seed <= kHands; ++seed) {
        SCOPED_TRACE(seed);
        EngineUnderTest engine(seed);
        engine.logic.SetAutoPlaySeat0(true);
        engine.Start();
        ASSERT_TRUE(engine.logic.IsPlaying());

        std::array<std::array<CardCode, kHandSlots>, 4> hands{};
        for (int seat = 0; seat < 4; ++seat) {
            std::copy_n(engine.peer.Hand(seat), kHandSlots, hands[static_cast<size_t>(seat)].begin());
        }
        Tally played{};
        int playedCount = 0;

        int ticks = 0;
        while (engine.logic.IsPlaying() && ticks++ < kMaxTicks) {
            const int seat = engine.peer.Turn();
            CardCode toBeat[kHandSlots] = {};
            const int toBeatCount = engine.peer.LastPlay(toBeat);
            const size_t before = engine.sent.size();
            engine.now += 4000;  // past the first move's deadline and every later delay
            engine.logic.OnTimer();
            ASSERT_GT(engine.sent.size(), before) << "a computer seat did not move";

            const SentPacket& packet = engine.sent[before];
            ASSERT_EQ(packet.id, qnp::CPaiOutPai::ID);
            const auto play = packet.As<qnp::CPaiOutPai>();
            ASSERT_EQ(play.seat, seat);
            CardCode* hand = hands[static_cast<size_t>(seat)].data();
            if (play.count == 0) {
                ASSERT_GT(toBeatCount, 0) << "the leader passed";
                continue;
            }
            ASSERT_TRUE(ContainsCards(play.cards.data(), play.count, hand, kHandSlots));
            ASSERT_TRUE(CKavrelLogic::CanBeat(toBeat, toBeatCount, play.cards.data(), play.count));
            RemoveCards(hand, kHandSlots, play.cards.data(), play.count);
            for (int i = 0; i < play.count; ++i) {
                ASSERT_LE(++played[play.cards[static_cast<size_t>(i)]], 2);
            }
            playedCount += play.count;
        }
        ASSERT_FALSE(engine.logic.IsPlaying()) << "the hand did not end";
        ASSERT_EQ(engine.sent.back().id, qnp::CGameKavrelResult::ID);

        int remaining = 0;
        for (int seat = 0; seat < 4; ++seat) {
            const CardCode* hand = hands[static_cast<size_t>(seat)].data();
            const int count = CountCards(hand, kHandSlots);
            ASSERT_EQ(TallyOf(hand, count), TallyOf(engine.peer.Hand(seat), CountCards(engine.peer.Hand(seat), kHandSlots)));
            remaining += count;
        }
        ASSERT_EQ(playedCount + remaining, kDeckSize);
    }
}

}  // namespace
