// The scoring of one player's standing and the start options, against the
// built-in level table; each hand case is also played through the offline
// engine, whose result must be the function's.

#include "engine_fixture.h"

#include "rules/kavrel_scoring.h"

#include <gtest/gtest.h>

namespace {

// The function-local static builds the logic once, so every call returns the same level table, and
// the reference stays valid for the whole run.
const std::vector<qnp::CGameKavrelSingleLevel>& BuiltInLevels() {
    static const CKavrelLogic logic;
    return logic.GetLevels();
}

// A finish order that gives the player (seat 0) the result.
std::vector<int32_t> OrderFor(bool won, int resultKind) {
    // Seats 0 and 2 are partners, as are 1 and 3. Kind 2 ends once a team's two seats finish first
    // and second. Kind 1 puts the first finisher's partner third, and any other kind leaves that
    // partner out of the order, last. A win always has seat 0 first, and a loss has seat 1 first.
    switch (resultKind) {
    case 2:
        return won ? std::vector<int32_t>{0, 2} : std::vector<int32_t>{1, 3};
    case 1:
        return won ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{1, 0, 3};
    default:
        return won ? std::vector<int32_t>{0, 1, 3} : std::vector<int32_t>{1, 0, 2};
    }
}

std::vector<uint8_t> MessageBytes(const qnp::CGameKavrelResult& message) {
    // The message is written as its id followed by its body, the form compared below with the
    // engine's last sent packet. The body must fit in these 128 bytes.
    std::vector<uint8_t> bytes(128);
    qnp::bostream stream(bytes.data(), bytes.size());
    stream << message.id();
    message.write(stream);
    // Trims the buffer to the bytes the stream actually wrote.
    bytes.resize(static_cast<size_t>(stream.tell()));
    return bytes;
}

// Standings are {score, levelIndex, challengeSelfLeft, challengeAdversaryLeft, inChallenge}. After
// is the standing the result reports, and kept is what the player holds afterwards. They differ
// only once a challenge ends: after a won challenge, {4,0,5,1,true} is reported as {5,1,5,0,false}
// but kept as {5,1,0,0,false}.
TEST(Scoring, HandResultsMoveTheStandingAsTheOfflineEngineDoes) {
    using S = PlayerStanding;
    const struct {
        const char* name;
        S before;
        bool won;
        int kind;
        S after;  // as reported
        S kept;
        int base;
    } cases[] = {
        {"za won at level 0", {3, 0, 0, 0, false}, true, 2, {5, 0, 0, 0, false}, {5, 0, 0, 0, false}, 1},
        {"a loss at level 0 stops at 0", {1, 0, 0, 0, false}, false, 2, {0, 0, 0, 0, false}, {0, 0, 0, 0, false}, 1},
        {"a loss below 0 drops a level", {1, 3, 0, 0, false}, false, 2, {25, 2, 0, 0, false}, {25, 2, 0, 0, false}, 1},
        {"单扣 lost at level 8, base 2", {10, 8, 0, 0, false}, false, 1, {8, 8, 0, 0, false}, {8, 8, 0, 0, false}, 2},
        {"平扣 won changes nothing", {7, 5, 0, 0, false}, true, 0, {7, 5, 0, 0, false}, {7, 5, 0, 0, false}, 1},
        {"challenge: a won za counts down", {4, 0, 5, 5, true}, true, 2, {4, 0, 5, 3, true}, {4, 0, 5, 3, true}, 1},
        {"challenge: 平扣 counts nothing", {4, 0, 5, 3, true}, false, 0, {4, 0, 5, 3, true}, {4, 0, 5, 3, true}, 1},
        {"challenge won: up a level at score_init", {4, 0, 5, 1, true}, true, 2, {5, 1, 5, 0, false},
         {5, 1, 0, 0, false}, 1},
        {"challenge won: carried score capped", {27, 1, 3, 1, true}, true, 1, {12, 2, 3, 0, false},
         {12, 2, 0, 0, false}, 1},
        {"challenge lost: the expense stays lost", {5, 0, 2, 4, true}, false, 2, {5, 0, 0, 4, false},
         {5, 0, 0, 0, false}, 1},
        {"challenge won on the top row keeps it", {100, 12, 3, 1, true}, true, 2, {60, 12, 3, 0, false},
         {60, 12, 0, 0, false}, 1},
        {"a level outside the table scores nothing", {9, 13, 0, 0, false}, true, 2, {9, 13, 0, 0, false},
         {9, 13, 0, 0, false}, 1},
        {"a negative level scores nothing", {9, -1, 0, 0, false}, false, 2, {9, -1, 0, 0, false},
         {9, -1, 0, 0, false}, 1},
    };
    for (const auto& c : cases) {
        const HandScore score = ScoreStanding(BuiltInLevels(), c.before, c.won, c.kind);
        EXPECT_EQ(score.before, c.before) << c.name;
        EXPECT_EQ(score.after, c.after) << c.name;
        EXPECT_EQ(score.kept, c.kept) << c.name;
        EXPECT_EQ(score.base, c.base) << c.name;

        // Each case gets a fresh engine, and the standing is written through the peer's accessors
        // before the hand ends.
        EngineUnderTest engine;
        engine.peer.Score() = c.before.score;
        engine.peer.LevelIndex() = c.before.levelIndex;
        engine.peer.ChallengeSelfLeft() = c.before.challengeSelfLeft;
        engine.peer.ChallengeAdversaryLeft() = c.before.challengeAdversaryLeft;
        engine.peer.InChallenge() = c.before.inChallenge;
        engine.peer.EndHandWithOrder(OrderFor(c.won, c.kind));
        ASSERT_FALSE(engine.sent.empty()) << c.name;
        // Byte equality with the message built from the function's score proves that the engine
        // reports exactly the function's result.
        EXPECT_EQ(engine.sent.back().bytes, MessageBytes(MakeResultMessage(score))) << c.name;
        // The engine's standing is read back and compared with kept, not with the reported after.
        const PlayerStanding engineKept{engine.peer.Score(), engine.peer.LevelIndex(), engine.peer.ChallengeSelfLeft(),
                                        engine.peer.ChallengeAdversaryLeft(), engine.peer.InChallenge()};
        EXPECT_EQ(engineKept, c.kept) << c.name;
    }
}

TEST(Scoring, ResultMessageCarriesTheChallengeWordAndBothStandings) {
    const HandScore score = ScoreStanding(BuiltInLevels(), {4, 0, 5, 1, true}, true, 2);
    const qnp::CGameKavrelResult message = MakeResultMessage(score);
    EXPECT_EQ(message.resultKind, 2);
    EXPECT_EQ(message.won, 1);
    // 256 marks a challenge that was running before the hand and ended with it. The last check
    // gets 257 from a won za that only counts the challenge down from 5 to 3, so the challenge
    // keeps running.
    EXPECT_EQ(message.challenge, 256u) << "ran before, not after";
    EXPECT_EQ(message.scoreChange, 1);
    EXPECT_EQ(message.extra, 0);
    // Info carries the first four fields of the standing before the hand, and seatValue those of
    // the reported standing after it.
    EXPECT_EQ(message.info, (std::array<uint32_t, 4>{4, 0, 5, 1}));
    EXPECT_EQ(message.seatValue, (std::array<int64_t, 4>{5, 1, 5, 0}));
    EXPECT_EQ(MakeResultMessage(ScoreStanding(BuiltInLevels(), {4, 0, 5, 5, true}, true, 2)).challenge, 257u);
}

// Each case gives the option byte and the energy available, then the expected refusal, the
// resulting standing and the energy charged. An unknown option such as 37 starts an ordinary hand.
// Level 0 charges 100 energy, which is why 99 is one short.
TEST(Scoring, StartOptionsChangeTheStandingOrAreRefused) {
    using S = PlayerStanding;
    const struct {
        const char* name;
        S before;
        uint8_t option;
        int64_t energy;
        StartRefusal refusal;
        S standing;
        int64_t energyCost;
    } cases[] = {
        {"ordinary", {3, 2, 0, 0, false}, kStartOrdinary, 0, StartRefusal::None, {3, 2, 0, 0, false}, 0},
        {"another value starts an ordinary hand", {3, 2, 0, 0, false}, 37, 0, StartRefusal::None, {3, 2, 0, 0, false}, 0},
        {"challenge paid with points", {5, 0, 0, 0, false}, kStartChallengePoints, 0, StartRefusal::None,
         {4, 0, 5, 5, true}, 0},
        {"challenge paid with energy", {15, 1, 0, 0, false}, kStartChallengeEnergy, 300, StartRefusal::None,
         {15, 1, 10, 10, true}, 300},
        {"points below score_up", {4, 0, 0, 0, false}, kStartChallengePoints, 0, StartRefusal::NotQualified,
         {4, 0, 0, 0, false}, 0},
        {"a challenge already running", {9, 0, 5, 5, true}, kStartChallengeEnergy, 1000, StartRefusal::NotQualified,
         {9, 0, 5, 5, true}, 0},
        {"no row above the top level", {500, 12, 0, 0, false}, kStartChallengePoints, 0, StartRefusal::NotQualified,
         {500, 12, 0, 0, false}, 0},
        {"a level outside the table", {500, 13, 0, 0, false}, kStartChallengeEnergy, 1000000,
         StartRefusal::NotQualified, {500, 13, 0, 0, false}, 0},
        {"energy one short", {5, 0, 0, 0, false}, kStartChallengeEnergy, 99, StartRefusal::CannotPay,
         {5, 0, 0, 0, false}, 0},
        {"resign: the challenge ends, the expense lost", {4, 0, 3, 2, true}, kStartResign, 0, StartRefusal::None,
         {4, 0, 0, 0, false}, 0},
        {"resign without a challenge", {4, 0, 0, 0, false}, kStartResign, 0, StartRefusal::NoChallenge,
         {4, 0, 0, 0, false}, 0},
    };
    for (const auto& c : cases) {
        const StartDecision decision = ApplyStartOption(BuiltInLevels(), c.before, c.option, c.energy);
        EXPECT_EQ(decision.refusal, c.refusal) << c.name;
        // Accepted must agree with the refusal being None.
        EXPECT_EQ(decision.Accepted(), c.refusal == StartRefusal::None) << c.name;
        EXPECT_EQ(decision.standing, c.standing) << c.name;
        EXPECT_EQ(decision.energyCost, c.energyCost) << c.name;
    }

    // A row whose expense exceeds its score_up: qualified but cannot pay.
    std::vector<qnp::CGameKavrelSingleLevel> levels(2);
    // Every other field of both rows keeps its default. The second row exists so that row 0 has a
    // row above it and so qualifies.
    levels[0].score_up = 2;
    levels[0].challenge_expense = 10;
    // A score of 5 reaches score_up 2 but cannot cover the expense of 10, so the challenge is
    // refused and the score stays at 5.
    const StartDecision poor = ApplyStartOption(levels, {5, 0, 0, 0, false}, kStartChallengePoints, 0);
    EXPECT_EQ(poor.refusal, StartRefusal::CannotPay);
    EXPECT_EQ(poor.standing.score, 5);
}

}  // namespace
