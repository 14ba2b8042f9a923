/*
 * Checks ClassifyCards, which turns a card set into a kind number and a value, and two of
 * CKavrelLogic's rule checks. IsAllowedPattern may refuse a kind the classifier recognises, and
 * CanBeat compares a play with the last one. Every classifier case also runs IsAllowedPattern on
 * the classified kind and the card count, so recognising a shape and allowing it are tested apart.
 */
#include "rules/card_pattern.h"
#include "rules/kavrel_logic.h"

#include "card_text.h"

#include <gtest/gtest.h>

namespace {

// One classifier case: the expected kind and value, and whether the local rules allow it; kind 99
// with value 0 marks cards that form no pattern.
struct ClassifyCase {
    const char* name;
    std::vector<CardCode> cards;
    int kind;
    int value;
    bool allowed;  // by the local rules
};

TEST(CardPattern, ClassifiesEveryKindWithItsValue) {
    // For singles, pairs, triples, runs and bombs the value is the top rank, with ace 14 and two
    // 15, and jokers their codes 53 and 54. For kinds 21 and 22 it is the main group's top rank
    // times 100 plus the highest other card: 8 8 8 8 K gives 800 + 13 = 813, and 3 3 3 4 4 4 5 5 6
    // 6 gives 406.
    const ClassifyCase cases[] = {
        {"pass", {}, 0, 0, true},
        {"single three", CardsFromText("3"), 1, 3, true},
        {"single ace", CardsFromText("A"), 1, 14, true},
        {"single two", CardsFromText("2"), 1, 15, true},
        {"single big joker", CardsFromText("bj"), 1, 54, true},
        {"pair of kings", CardsFromText("K K"), 2, 13, true},
        {"pair of small jokers", CardsFromText("sj sj"), 2, 53, true},
        {"mixed jokers are no pair", CardsFromText("sj bj"), 99, 0, false},
        {"two ranks are no pair", CardsFromText("3 4"), 99, 0, false},
        {"triple", CardsFromText("9 9 9"), 3, 9, true},
        {"four of a rank is a bomb", CardsFromText("5 5 5 5"), 31, 5, true},
        {"five of a rank is a bomb", CardsFromText("5 5 5 5 5"), 31, 5, true},
        {"eight of a rank is a bomb", CardsFromText("2 2 2 2 2 2 2 2"), 31, 15, true},
        {"four jokers", CardsFromText("sj bj sj bj"), 32, 9999, true},
        {"run of three singles is refused locally", CardsFromText("3 4 5"), 11, 5, false},
        {"run of five singles", CardsFromText("3 4 5 6 7"), 11, 7, true},
        {"run ten to ace", CardsFromText("10 J Q K A"), 11, 14, true},
        {"run through the two", CardsFromText("Q K A 2 3"), 99, 0, false},
        {"run with a joker", CardsFromText("3 4 5 6 sj"), 99, 0, false},
        {"two pairs are refused locally", CardsFromText("3 3 4 4"), 12, 4, false},
        {"three pairs", CardsFromText("3 3 4 4 5 5"), 12, 5, true},
        {"pairs with a gap", CardsFromText("3 3 4 4 6 6"), 99, 0, false},
        {"two triples are refused locally", CardsFromText("3 3 3 4 4 4"), 13, 4, false},
        {"three triples", CardsFromText("3 3 3 4 4 4 5 5 5"), 13, 5, true},
        {"two groups of four are refused", CardsFromText("3 3 3 3 4 4 4 4"), 14, 4, false},
        {"triple with pair", CardsFromText("3 3 3 4 4"), 21, 304, false},
        {"triples with pairs", CardsFromText("3 3 3 4 4 4 5 5 6 6"), 21, 406, false},
        {"triples with loose pairs", CardsFromText("3 3 3 4 4 4 5 5 7 7"), 99, 0, false},
        {"four with one", CardsFromText("8 8 8 8 K"), 22, 813, false},
        {"four with a big joker", CardsFromText("8 8 8 8 bj"), 22, 854, false},
        {"single below four", CardsFromText("A 9 9 9 9"), 22, 914, false},
        {"face-down card", {3, 55}, 99, 0, false},
        {"no-card byte inside the set", {3, 0, 3}, 99, 0, false},
    };
    for (const auto& c : cases) {
        int value = -1;
        // value starts at -1, so the case proves the classifier writes it even for a pass or no
        // pattern.
        const int kind = ClassifyCards(c.cards.data(), static_cast<int>(c.cards.size()), kLowestRunStart, value);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // Runs of three, two pairs, two triples, two groups of four and both mixed kinds are
        // classified yet refused, so the card count is passed with the kind.
        EXPECT_EQ(CKavrelLogic::IsAllowedPattern(kind, static_cast<int>(c.cards.size())), c.allowed) << c.name;
    }
}

// Singles, pairs and runs beat only the same kind and length with a higher value. Bombs beat other
// kinds, a bigger bomb beats a smaller one whatever the rank, equal sizes go by rank, and four
// jokers beat everything. Ties, an empty play, a refused lead and a refused last play all fail.
TEST(CardPattern, CanBeatTable) {
    const struct {
        const char* name;
        const char* last;
        const char* play;
        bool beats;
    } cases[] = {
        {"anything allowed beats nothing", "", "3", true},
        {"an empty play beats nothing", "3", "", false},
        {"an empty play after nothing", "", "", false},
        {"refused kind cannot lead", "", "3 4 5", false},
        {"two beats ace", "A", "2", true},
        {"equal singles tie and do not beat", "9", "9", false},
        {"big joker beats small joker", "sj", "bj", true},
        {"small jokers beat twos", "2 2", "sj sj", true},
        {"pair does not beat a single", "3", "4 4", false},
        {"higher run of five", "3 4 5 6 7", "4 5 6 7 8", true},
        {"run of six does not beat run of five", "3 4 5 6 7", "4 5 6 7 8 9", false},
        {"equal runs tie", "3 4 5 6 7", "3 4 5 6 7", false},
        {"higher three pairs", "3 3 4 4 5 5", "4 4 5 5 6 6", true},
        {"higher three triples", "3 3 3 4 4 4 5 5 5", "4 4 4 5 5 5 6 6 6", true},
        {"four-bomb beats a run", "10 J Q K A", "3 3 3 3", true},
        {"run does not beat a bomb", "3 3 3 3", "10 J Q K A", false},
        {"five-bomb of threes beats four-bomb of twos", "2 2 2 2", "3 3 3 3 3", true},
        {"four-bomb of aces loses to five-bomb of threes", "3 3 3 3 3", "A A A A", false},
        {"equal-size bombs by rank", "5 5 5 5", "6 6 6 6", true},
        {"equal bombs tie", "5 5 5 5", "5 5 5 5", false},
        {"four jokers beat an eight-bomb", "2 2 2 2 2 2 2 2", "sj sj bj bj", true},
        {"nothing beats four jokers", "sj sj bj bj", "3 3 3 3 3 3 3 3", false},
        {"refused last play cannot be beaten", "3 3 3 4 4", "5 5 5 6 6", false},
    };
    // Both sides are written as text, so repeated ranks take successive suits.
    for (const auto& c : cases) {
        const auto last = CardsFromText(c.last);
        const auto play = CardsFromText(c.play);
        EXPECT_EQ(CKavrelLogic::CanBeat(last.data(), static_cast<int>(last.size()), play.data(),
                                        static_cast<int>(play.size())),
                  c.beats)
            << c.name;
    }
}

}  // namespace
