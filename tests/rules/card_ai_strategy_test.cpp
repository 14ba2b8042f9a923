/*
 * Tests the card AI's choices at levels 1 to 5 in three ways. Hand-built positions fix the
 * expected play per level, both when following and when leading. Seeded hands played through the
 * engine assert that every decision is legal and that a leader never passes. Records filled with
 * random bytes must still give a well-formed decision. Each decision holds a play flag in slot 0
 * (1 means a play), then rank indexes from 1 to kRankIndexCount that end at the first 0 or at the
 * end of the array.
 */
#include "rules/card_ai.h"
#include "rules/card_ai_position.h"
#include "rules/play_proposals.h"

#include "rank_counts_text.h"
#include "engine_fixture.h"
#include "play_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Slot 0 is the play flag, so counting starts at 1. Index r adds to counts[r-1], and out-of-range
// values are skipped rather than counted.
RankCounts CountsOfDecision(const CardDecision& decision) {
    RankCounts counts{};
    for (size_t v = 1; v < decision.size() && decision[v] != 0; ++v) {
        if (decision[v] >= 1 && decision[v] <= kRankIndexCount) {
            ++counts[static_cast<size_t>(decision[v] - 1)];
        }
    }
    return counts;
}

// One seat's record set up by hand: seat 1 decides; its partner is seat 3,
// its adversaries seats 0 and 2.
class Position {
public:
    static constexpr int kSeat = 1;

    explicit Position(const std::string& hand) {
        const auto cards = CardsFromText(hand);
        m_AI.SetHand(cards.data(), static_cast<int>(cards.size()));
    }

    // Another seat has laid all but `left` of its 27 cards (in plays of up
    // to five cards of one rank, threes upwards).
    Position& Left(int seat, int left) {
        // Ranks cycle 3 up to 13, then 1, 2, and so on. With the 27 cards of the comment above and
        // left 2, the 25 spent cards go as five plays of five, ranks 3 through 7.
        int spent = kHandSlots - left;
        for (int rank = 3; spent > 0; rank = rank % 13 + 1) {
            const int count = std::min(spent, 5);
            m_AI.AddPlay(PlayOf(seat, std::vector<CardCode>(static_cast<size_t>(count), static_cast<CardCode>(rank))));
            spent -= count;
        }
        return *this;
    }

    Position& Played(int seat, const std::string& cards) {
        m_AI.AddPlay(PlayOf(seat, CardsFromText(cards)));
        return *this;
    }

    // The decision as rank counts; nullopt for a pass.
    std::optional<RankCounts> Decide(int level, bool leading) const {
        // Decide works on a copy, so the same position can be asked at every level. isFirst is 0
        // for leading and 1 for following, matching the engine test below.
        CardRecord record = *m_AI.GetRecord();
        record.isFirst = leading ? 0 : 1;
        record.sNum = static_cast<uint8_t>(CCardAI::MapSeat(kSeat));
        const CardDecision decision = CCardAI::Decide(record, level);
        // Any flag other than 1 counts as a pass.
        if (decision[0] != 1) {
            return std::nullopt;
        }
        return CountsOfDecision(decision);
    }

private:
    CCardAI m_AI;
};

struct LevelCase {
    const char* name;
    std::function<Position()> position;
    bool leading;
    // Expected play per level 1..5; "" is a pass.
    std::array<const char*, 5> expected;
};

// A missing play stops the remaining levels of this case only, because ASSERT returns from this
// helper; the other cases still run.
void CheckLevels(const LevelCase& c) {
    const Position position = c.position();
    for (int level = 1; level <= 5; ++level) {
        const std::string expected = c.expected[static_cast<size_t>(level - 1)];
        const auto decision = position.Decide(level, c.leading);
        if (expected.empty()) {
            EXPECT_FALSE(decision.has_value()) << c.name << " at level " << level;
        } else {
            ASSERT_TRUE(decision.has_value()) << c.name << " at level " << level;
            EXPECT_EQ(*decision, CountsFromText(expected)) << c.name << " at level " << level;
        }
    }
}

TEST(CardAIStrategy, FollowingHabitsByLevel) {
    const LevelCase cases[] = {
        {"lets the partner's play stand from level 3",
         [] { return Position("5 10 K K").Played(3, "8"); }, false, {"10", "10", "", "", ""}},
        {"goes out over the partner's play", [] { return Position("10").Played(3, "8"); }, false,
         {"10", "10", "10", "10", "10"}},
        {"keeps a pair whole and beats with a loose card",
         [] { return Position("6 6 8 8 J").Played(0, "5"); }, false, {"6", "J", "J", "J", "J"}},
        {"keeps a run whole", [] { return Position("4 5 6 7 8 Q").Played(2, "3"); }, false,
         {"4", "Q", "Q", "Q", "Q"}},
        {"keeps a bomb while the adversaries hold many cards",
         [] { return Position("3 4 4 4 4 9").Played(2, "A"); }, false, {"", "", "", "", ""}},
        {"bombs an adversary about to go out",
         [] { return Position("3 4 4 4 4 9").Left(2, 2).Played(2, "A"); }, false,
         {"", "4 4 4 4", "4 4 4 4", "4 4 4 4", "4 4 4 4"}},
    };
    for (const LevelCase& c : cases) {
        CheckLevels(c);
    }
}

TEST(CardAIStrategy, LeadingHabitsByLevel) {
    const LevelCase cases[] = {
        {"lays a whole hand that is one play", [] { return Position("5 6 7 8 9"); }, true,
         {"5", "5 6 7 8 9", "5 6 7 8 9", "5 6 7 8 9", "5 6 7 8 9"}},
        {"leads no single into an adversary holding one card",
         [] { return Position("5 8 8 Q").Left(2, 1); }, true, {"5", "5", "8 8", "8 8", "8 8"}},
        {"feeds a partner holding one card its lowest single",
         [] { return Position("4 4 9 K K K").Left(3, 1); }, true, {"4", "9", "9", "4", "4"}},
        {"lays sure winners first when it can run out",
         [] { return Position("3 bj bj"); }, true, {"3", "3", "3", "3", "bj bj"}},
    };
    for (const LevelCase& c : cases) {
        CheckLevels(c);
    }
}

// Seeded hands played through the engine at every level: before each move the
// seat's own decision is checked against its real hand and the real play to
// beat, so the engine's fallback for refused choices can hide nothing.
TEST(CardAIStrategy, EveryDecisionIsLegalAndALeaderNeverPasses) {
    constexpr int kHandsPerLevel = 150;
    constexpr int kMaxTicks = 2000;
    for (int level = 1; level <= 5; ++level) {
        for (uint32_t seed = 1; seed <= kHandsPerLevel; ++seed) {
            SCOPED_TRACE(testing::Message() << "level " << level << " seed " << seed);
            // The seed mixes in the level so that each level plays its own hands. The second AI
            // level is level+1, except at level 5 where it is 4.
            EngineUnderTest engine(seed * 7919 + static_cast<uint32_t>(level));
            engine.logic.SetAILevels(level, level == 5 ? 4 : level + 1, false);
            engine.logic.SetAutoPlaySeat0(true);
            engine.Start();
            // Each tick moves the clock 5000 ahead and fires the timer. kMaxTicks bounds the loop,
            // so a stuck hand fails the check after it instead of hanging.
            for (int tick = 0; tick < kMaxTicks && engine.logic.IsPlaying(); ++tick) {
                const int seat = engine.peer.Turn();
                const int seatLevel = engine.peer.AI(seat).GetLevel();
                CardCode toBeat[kHandSlots] = {};
                const int toBeatCount = engine.peer.LastPlay(toBeat);
                CardRecord record = *engine.peer.AI(seat).GetRecord();
                // The decision is remade from the seat's own record and the real play to beat, at
                // the seat's own level, before the engine moves.
                record.isFirst = toBeatCount > 0 ? 1 : 0;
                record.sNum = static_cast<uint8_t>(CCardAI::MapSeat(seat));
                const CardDecision decision = CCardAI::Decide(record, seatLevel);

                if (toBeatCount == 0) {
                    ASSERT_EQ(decision[0], 1) << "the leader passed";
                }
                if (decision[0] == 1) {
                    RankCounts hand{};
                    CountRanks(engine.peer.Hand(seat), CountCards(engine.peer.Hand(seat), kHandSlots), hand.data());
                    RankCounts last{};
                    CountRanks(toBeat, toBeatCount, last.data());
                    ASSERT_TRUE(IsLegalPlay(hand, last, CountsOfDecision(decision)));
                }
                engine.now += 5000;
                engine.logic.OnTimer();
            }
            ASSERT_FALSE(engine.logic.IsPlaying()) << "the hand did not end";
        }
    }
}

// Replay records come from files: a record of random bytes must still give
// a decision of rank indexes, and a play when the seat leads with cards.
TEST(CardAIStrategy, RandomRecordsGiveWellFormedDecisions) {
    // Every byte of the record is random except isFirst, which alternates between rounds; the
    // level cycles from 1 to 5.
    CRuntimeRandom random(17);
    for (int round = 0; round < 2000; ++round) {
        CardRecord record;
        auto* bytes = reinterpret_cast<uint8_t*>(&record);
        for (size_t i = 0; i < sizeof record; ++i) {
            bytes[i] = static_cast<uint8_t>(random.Rand());
        }
        record.isFirst = static_cast<uint8_t>(round % 2);
        const int level = 1 + round % 5;
        const CardDecision decision = CCardAI::Decide(record, level);
        if (record.isFirst == 0 && TotalCards(ReadPosition(record).hand) > 0) {
            ASSERT_EQ(decision[0], 1) << "round " << round << ": the leader passed";
        }
        if (decision[0] != 1) {
            continue;
        }
        // Walks the cards up to the first 0; each must be a valid rank index, and a play needs at
        // least one.
        size_t cards = 0;
        while (cards + 1 < decision.size() && decision[cards + 1] != 0) {
            ASSERT_GE(decision[cards + 1], 1) << "round " << round;
            ASSERT_LE(decision[cards + 1], kRankIndexCount) << "round " << round;
            ++cards;
        }
        ASSERT_GE(cards, 1u) << "round " << round;
    }
}

}  // namespace
