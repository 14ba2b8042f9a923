// The end of a hand: finish order, result kind, score, levels, the challenge
// and the result message.

#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace {

// Checks that something was sent and that the last packet is a hand result, then decodes it. The
// checks do not stop the test, so a caller keeps running and reports every mismatch.
qnp::CGameKavrelResult LastResult(const EngineUnderTest& engine) {
    EXPECT_FALSE(engine.sent.empty());
    EXPECT_EQ(engine.sent.back().id, qnp::CGameKavrelResult::ID);
    return engine.sent.back().As<qnp::CGameKavrelResult>();
}

TEST(EngineHandEnd, FinishOrderGivesResultKindAndWinner) {
    // The kind is 2 when the first seat out's partner finishes second, 1 when the partner is third
    // and 0 when the partner is last. Won is judged for the side of seats 0 and 2, and in kind 0
    // it follows the first seat out: {0, 1, 3} leaves seat 2 last yet still wins.
    const struct {
        const char* name;
        std::vector<int32_t> order;
        int multiplier;
        bool won;
        // Seats missing from a two-seat order are filled in ascending seat order, so {0, 2} ends
        // with seat 3 and {3, 1} ends with seat 2.
        int lastOut;
        // The score moves by base times kind, toward the side that won: 3 + 1 × 2 = 5 for a won
        // za, 3 − 1 × 1 = 2 for a lost 单扣, and 平扣 leaves 3.
        int scoreAfter;  // from score 3 at level 0
    } cases[] = {
        {"za: seats 0 and 2 first", {0, 2}, 2, true, 3, 5},
        {"za against us", {3, 1}, 2, false, 2, 1},
        {"单扣 against us", {1, 0, 3}, 1, false, 2, 2},
        {"单扣 for us", {2, 1, 0}, 1, true, 3, 4},
        {"平扣: won stays with the first seat out", {0, 1, 3}, 0, true, 2, 3},
    };
    for (const auto& c : cases) {
        EngineUnderTest engine;
        engine.Start();
        // The deal's packets are cleared so that only the hand-end messages are counted.
        engine.sent.clear();
        engine.peer.Score() = 3;
        engine.peer.EndHandWithOrder(c.order);
        EXPECT_FALSE(engine.logic.IsPlaying()) << c.name;
        EXPECT_EQ(engine.peer.LastOutSeat(), c.lastOut) << c.name;
        EXPECT_EQ(engine.peer.PartnersFirstTwo(), c.multiplier == 2) << c.name;
        ASSERT_EQ(engine.sent.size(), 4u) << c.name;  // three hands shown, then the result
        const auto result = LastResult(engine);
        EXPECT_EQ(result.resultKind, c.multiplier) << c.name;
        EXPECT_EQ(result.won, c.won ? 1 : 0) << c.name;
        // At level 0 the base is 1 in every case, so the different scores come only from the kind
        // and the side.
        EXPECT_EQ(result.scoreChange, 1) << c.name;
        EXPECT_EQ(engine.peer.Score(), c.scoreAfter) << c.name;
    }
}

// An order of one seat fails the size check before anything is filled in. A repeated seat fails
// the later check that four seats are out. Either way nothing is sent, the score stays 3 and no
// hand is left running.
TEST(EngineHandEnd, ImpossibleFinishOrdersReportAnErrorAndScoreNothing) {
    const struct {
        std::vector<int32_t> order;
        const char* text;
    } cases[] = {
        {{0}, "KavrelLogic: oldsize != 2 && oldsize != 3"},
        {{0, 0}, "KavrelLogic: m_AllOut.size() != 4"},
    };
    for (const auto& c : cases) {
        EngineUnderTest engine;
        engine.peer.Score() = 3;
        engine.peer.EndHandWithOrder(c.order);
        EXPECT_EQ(engine.errors, std::vector<std::string>{c.text});
        EXPECT_TRUE(engine.sent.empty());
        EXPECT_EQ(engine.peer.Score(), 3);
        EXPECT_FALSE(engine.logic.IsPlaying());
    }
}

TEST(EngineHandEnd, ScoreAndLevelTransitions) {
    const struct {
        const char* name;
        int level, score;
        std::vector<int32_t> order;
        int levelAfter, scoreAfter;
        // The base comes from the row's self or adversary column, chosen by which side won. Worked
        // through: 1 − 1 × 2 = −1 clamps to 0 at level 0, but at level 3 it drops to level 2 with
        // that row's score_up, 5 + 10 × 2 = 25; then 10 − 2 × 1 = 8, 10 + 1 × 2 = 12 and 10 − 3 ×
        // 2 = 4.
        int base;
    } cases[] = {
        {"a loss at level 0 never goes below 0", 0, 1, {1, 3}, 0, 0, 1},
        {"a loss below 0 drops a level to its score_up", 3, 1, {1, 3}, 2, 25, 1},
        {"basejf_adversary 2 at level 8", 8, 10, {1, 0, 3}, 8, 8, 2},
        {"basejf_self 1 at level 8", 8, 10, {0, 2}, 8, 12, 1},
        {"basejf_adversary 3 at level 12", 12, 10, {3, 1}, 12, 4, 3},
    };
    for (const auto& c : cases) {
        EngineUnderTest engine;
        engine.peer.LevelIndex() = c.level;
        engine.peer.Score() = c.score;
        engine.peer.EndHandWithOrder(c.order);
        EXPECT_EQ(engine.peer.LevelIndex(), c.levelAfter) << c.name;
        EXPECT_EQ(engine.peer.Score(), c.scoreAfter) << c.name;
        const auto result = LastResult(engine);
        EXPECT_EQ(result.scoreChange, c.base) << c.name;
        // info holds the values before the hand and seatValue those after, row by row with score
        // first and level second, matching the byte layout that ResultMessageBytes checks.
        EXPECT_EQ(result.info[0], static_cast<uint32_t>(c.score)) << c.name;
        EXPECT_EQ(result.info[1], static_cast<uint32_t>(c.level)) << c.name;
        EXPECT_EQ(result.seatValue[0], c.scoreAfter) << c.name;
        EXPECT_EQ(result.seatValue[1], c.levelAfter) << c.name;
        // challenge stays 0 when no challenge is running.
        EXPECT_EQ(result.challenge, 0u) << c.name;
    }
}

TEST(EngineHandEnd, WonChallengeLiftsThePlayerToTheNextLevel) {
    EngineUnderTest engine;
    engine.peer.Score() = 5;
    // Start(1) asks for a challenge. Level 0's expense is 1, so the score goes from 5 to 4, and
    // both counters start at 5.
    engine.Start(1);
    ASSERT_EQ(engine.SentIds().size(), 2u) << "echo and deal";
    EXPECT_TRUE(engine.peer.InChallenge());
    EXPECT_EQ(engine.peer.Score(), 4) << "the expense is paid";
    EXPECT_EQ(engine.peer.ChallengeAdversaryLeft(), 5);
    EXPECT_EQ(engine.peer.ChallengeSelfLeft(), 5);

    engine.peer.EndHandWithOrder({0, 2});
    auto result = LastResult(engine);
    EXPECT_EQ(result.challenge, 257u);
    EXPECT_EQ(result.scoreChange, 1);
    // A won za takes its kind, 2, off the adversary counter: 5 − 2 = 3.
    EXPECT_EQ(engine.peer.ChallengeAdversaryLeft(), 3);

    engine.peer.EndHandWithOrder({0, 1, 3});  // multiplier 0 changes no counter
    EXPECT_EQ(engine.peer.ChallengeAdversaryLeft(), 3);
    EXPECT_EQ(engine.peer.ChallengeSelfLeft(), 5);

    // Another won za, with seat 2 out first, brings the counter to 1, and the next one takes it
    // below zero, so the challenge ends as won.
    engine.peer.EndHandWithOrder({2, 0});
    engine.peer.EndHandWithOrder({0, 2});
    result = LastResult(engine);
    EXPECT_EQ(result.challenge, 256u);
    EXPECT_FALSE(engine.peer.InChallenge());
    // Winning lifts the level by one. The carried score is 4 + 1 − 5 = 0 (the score, plus the
    // expense, less level 0's score_up), and it is raised to the new level's score_init.
    EXPECT_EQ(engine.peer.LevelIndex(), 1);
    EXPECT_EQ(engine.peer.Score(), 5) << "0 carried, raised to score_init";
    // The last hand began with the adversary counter at 1, and the message reports it as 0
    // afterwards.
    EXPECT_EQ(result.info[3], 1u);
    EXPECT_EQ(result.seatValue[3], 0);
}

TEST(EngineHandEnd, WonChallengeCapsAHighCarriedScore) {
    EngineUnderTest engine;
    engine.peer.LevelIndex() = 1;
    engine.peer.Score() = 30;
    engine.Start(1);
    // Level 1's expense is 3, so 30 becomes 27.
    EXPECT_EQ(engine.peer.Score(), 27);
    // With the counter set to 1, the next won za finishes the challenge.
    engine.peer.ChallengeAdversaryLeft() = 1;
    engine.peer.EndHandWithOrder({0, 2});
    EXPECT_EQ(engine.peer.LevelIndex(), 2);
    EXPECT_EQ(engine.peer.Score(), 12) << "27 + 3 - 15 = 15, capped at 25 / 2";
}

TEST(EngineHandEnd, LostChallengeKeepsTheExpenseAndClearsTheCounters) {
    EngineUnderTest engine;
    engine.peer.Score() = 6;
    engine.Start(1);
    engine.peer.ChallengeSelfLeft() = 2;
    // A lost za takes 2 off the self counter, 2 − 2 = 0, which ends the challenge as lost.
    engine.peer.EndHandWithOrder({1, 3});
    const auto result = LastResult(engine);
    EXPECT_EQ(result.challenge, 256u);
    EXPECT_EQ(result.seatValue[2], 0);
    // The adversary counter was still 5 before this hand. The score stays at 5 because the expense
    // is not paid back.
    EXPECT_EQ(result.info[3], 5u);
    EXPECT_FALSE(engine.peer.InChallenge());
    EXPECT_EQ(engine.peer.Score(), 5);
    EXPECT_EQ(engine.peer.ChallengeAdversaryLeft(), 0) << "cleared after the message";
}

TEST(EngineHandEnd, RefusedChallengeStartsEchoNothingAndDealNothing) {
    const struct {
        const char* name;
        int level, score;
        bool running;
    } cases[] = {
        {"score below score_up", 0, 4, false},
        {"a challenge already running", 0, 9, true},
        {"the top level has no row above it", 12, 500, false},
    };
    // Each case fails one condition for starting a challenge; level 0's score_up is 5, so a score
    // of 4 is too low. A refused start sends nothing, not even the echo, deals nothing and leaves
    // the score as it was.
    for (const auto& c : cases) {
        EngineUnderTest engine;
        engine.peer.LevelIndex() = c.level;
        engine.peer.Score() = c.score;
        engine.peer.InChallenge() = c.running;
        engine.Start(1);
        EXPECT_TRUE(engine.sent.empty()) << c.name;
        EXPECT_FALSE(engine.logic.IsPlaying()) << c.name;
        EXPECT_EQ(engine.peer.Score(), c.score) << c.name;
    }
}

TEST(EngineHandEnd, ResultMessageBytes) {
    EngineUnderTest engine;
    engine.peer.Score() = 3;
    engine.peer.EndHandWithOrder({0, 2});
    // Multi-byte fields are little-endian, so id 14002 is written low byte first as 0xB2 0x36 and
    // base 1 takes eight bytes. Each row starts with its value before the hand and then after,
    // here 3 and 5 points.
    const std::vector<uint8_t> expected = {
        0xB2, 0x36,              // id 14002
        2, 1,                    // result kind, won
        0, 0, 0, 0,              // challenge
        1, 0, 0, 0, 0, 0, 0, 0,  // base
        0, 0, 0, 0, 0, 0, 0, 0,  // extra
        3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0,  // points before, after
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // level
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // challenge_self
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // challenge_adversary
    };
    EXPECT_EQ(engine.sent.back().bytes, expected);
}

TEST(EngineHandEnd, BuiltInLevelTableWithClampedAILevels) {
    CKavrelLogic logic;
    const auto& levels = logic.GetLevels();
    // Thirteen rows, numbered 0 to 12 in order.
    ASSERT_EQ(levels.size(), 13u);
    const char* const titles[] = {"新兵", "少尉", "中尉", "上尉", "少校", "中校", "上校",
                                  "少将", "中将", "上将", "大将", "元帅", "皇帝"};
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].level, i);
        EXPECT_EQ(levels[i].title, titles[i]) << i;
        // score_up and the challenge expense rise by fixed steps row by row.
        EXPECT_EQ(levels[i].score_up, 5 + 10 * static_cast<int>(i)) << i;
        EXPECT_EQ(levels[i].challenge_expense, 1 + 2 * static_cast<int>(i)) << i;
        // Every AI level in every row lies in 1..5. The checks after the loop pin a few single
        // cells.
        for (const int32_t ai : {levels[i].ai_adversary, levels[i].ai_self, levels[i].challenge_ai_adversary,
                                 levels[i].challenge_ai_self}) {
            EXPECT_GE(ai, 1) << i;
            EXPECT_LE(ai, 5) << i;
        }
    }
    EXPECT_EQ(levels[8].ai_adversary, 5);
    EXPECT_EQ(levels[8].ai_self, 5);
    EXPECT_EQ(levels[6].challenge_ai_self, 5);
    EXPECT_EQ(levels[0].challenge_ai_adversary, 2);
    EXPECT_EQ(levels[3].challenge_expense_energy, 1200);
    EXPECT_EQ(levels[2].color, 0xFF00FFFFu);
}

}  // namespace
