/*
 * Checks ProposeBeats and ProposeLeads, which fill a vector of PlayProposal from a hand given as
 * rank counts, in three ways. Fixed cases test the local rules, a brute force over every part of
 * small hands checks them against IsLegalPlay, and random full hands check that every proposal is
 * held and beats. Proposals are compared as sets of rank counts, so their order never matters, and
 * duplicates are checked on their own. RankIndexesOf and TakeProposal are checked on one run of
 * pairs.
 */
#include "rules/play_proposals.h"

#include "rank_counts_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Duplicate proposals merge here, so a set smaller than the vector means a play was proposed
// twice.
std::set<RankCounts> AsSet(const std::vector<PlayProposal>& proposals) {
    std::set<RankCounts> set;
    for (const PlayProposal& proposal : proposals) {
        set.insert(CountsOf(proposal));
    }
    return set;
}

// Every non-empty part of the hand, by rank counts.
void ForEachPart(const RankCounts& hand, const std::function<void(const RankCounts&)>& visit) {
    // Each level of the recursion fixes one rank's count, from 0 up to what the hand holds, so a
    // hand yields the product of (count + 1) parts; two 3s and one 4 give 3 × 2 = 6 parts.
    RankCounts part{};
    std::function<void(size_t)> walk = [&](size_t index) {
        if (index == part.size()) {
            // The all-zero part is skipped, so only non-empty parts are visited.
            if (TotalCards(part) > 0) {
                visit(part);
            }
            return;
        }
        for (int k = 0; k <= hand[index]; ++k) {
            part[index] = static_cast<uint8_t>(k);
            walk(index + 1);
        }
        // Leaves this slot at zero on the way back up, so part holds only the ranks chosen above
        // it.
        part[index] = 0;
    };
    walk(0);
}

// An empty expected list means the hand has no play at all, including when the play to beat is a
// kind the rules refuse.
TEST(PlayProposals, BeatsFollowTheLocalRules) {
    const struct {
        const char* name;
        const char* hand;
        const char* toBeat;
        std::vector<const char*> expected;  // every proposal, in any order
    } cases[] = {
        {"higher singles only", "3 9 2", "9", {"2"}},
        {"pair of small jokers over twos", "sj sj 2", "2 2", {"sj sj"}},
        {"runs of the same length only", "3 4 5 6 7 8 9", "3 4 5 6 7", {"4 5 6 7 8", "5 6 7 8 9"}},
        {"run up to the ace, never the two", "10 J Q K A 2", "9 10 J Q K", {"10 J Q K A"}},
        {"any bomb beats a run", "6 6 6 6 6", "3 4 5 6 7", {"6 6 6 6", "6 6 6 6 6"}},
        {"more cards beat a higher bomb", "3 3 3 3 3 K K K K", "A A A A", {"3 3 3 3 3"}},
        {"four jokers beat an eight-card bomb", "sj sj bj bj", "2 2 2 2 2 2 2 2", {"sj sj bj bj"}},
        {"nothing beats four jokers", "2 2 2 2 2 2 2 2", "sj sj bj bj", {}},
        {"a kind the rules refuse cannot be beaten", "8 8 8 8 9 9 9 10 10", "3 3 3 4 4", {}},
        {"short runs are refused", "5 6 7 8", "3 4 5", {}},
        {"triples run from three groups", "4 4 4 5 5 5 6 6 6 7 7 7", "3 3 3 4 4 4 5 5 5",
         {"4 4 4 5 5 5 6 6 6", "5 5 5 6 6 6 7 7 7"}},
    };
    for (const auto& c : cases) {
        std::vector<PlayProposal> proposals;
        ProposeBeats(CountsFromText(c.hand), CountsFromText(c.toBeat), proposals);
        std::set<RankCounts> expected;
        for (const char* play : c.expected) {
            expected.insert(CountsFromText(play));
        }
        EXPECT_EQ(AsSet(proposals), expected) << c.name;
        EXPECT_EQ(AsSet(proposals).size(), proposals.size()) << c.name << ": a play proposed twice";
    }
}

// Against a brute force over every part of small seeded hands: the core
// proposes exactly the parts the rules accept, as leads and as beats.
TEST(PlayProposals, ProposesExactlyTheAllowedPartsOfSmallHands) {
    // The fixed seed makes every round reproducible. Hand sizes cycle through 6 to 14 cards, which
    // keeps the brute force small, and every third round is a lead.
    CRuntimeRandom random(11);
    for (int round = 0; round < 150; ++round) {
        const RankCounts hand = RandomHand(random, 6 + round % 9);
        // All-zero counts mean the seat leads, since IsLegalPlay then has no cards to beat.
        const RankCounts toBeat = round % 3 == 0 ? RankCounts{} : RandomHand(random, 1 + round % 5);
        std::set<RankCounts> allowed;
        ForEachPart(hand, [&](const RankCounts& part) {
            if (IsLegalPlay(hand, toBeat, part)) {
                allowed.insert(part);
            }
        });
        std::vector<PlayProposal> proposals;
        ProposeBeats(hand, toBeat, proposals);
        // Set equality proves both directions: no allowed part is missing, and no refused part is
        // proposed.
        ASSERT_EQ(AsSet(proposals), allowed) << "round " << round;
    }
}

// Full 27-card hands against plays that other hands can make: every
// proposal is held and beats.
TEST(PlayProposals, EveryProposalOfFullHandsIsHeldAndBeats) {
    CRuntimeRandom random(5);
    std::vector<PlayProposal> plays;
    std::vector<PlayProposal> proposals;
    for (int round = 0; round < 2000; ++round) {
        const RankCounts hand = RandomHand(random, kHandSlots);
        const RankCounts other = RandomHand(random, kHandSlots);
        // The play to beat is drawn from another hand's leads, so it is always a play a hand can
        // really make.
        ProposeLeads(other, plays);
        // Guards the modulo below against a division by zero.
        ASSERT_FALSE(plays.empty());
        const RankCounts toBeat = round % 10 == 0 ? RankCounts{} : CountsOf(plays[static_cast<size_t>(random.Rand()) % plays.size()]);
        // Full hands are too large for the brute force, so only soundness is checked here, not
        // completeness.
        ProposeBeats(hand, toBeat, proposals);
        for (const PlayProposal& proposal : proposals) {
            ASSERT_TRUE(IsLegalPlay(hand, toBeat, CountsOf(proposal))) << "round " << round;
        }
    }
}

TEST(PlayProposals, RankIndexesAndTakingFollowTheProposal) {
    const PlayProposal pairs{PatternRunOfPairs, 10, 3, 2};  // queens, kings, aces
    uint8_t indexes[kHandSlots] = {};
    // Three ranks of two cards each give 6 indexes, starting at rank index 10.
    ASSERT_EQ(RankIndexesOf(pairs, indexes), 6);
    EXPECT_EQ(std::vector<uint8_t>(indexes, indexes + 6), (std::vector<uint8_t>{10, 10, 11, 11, 12, 12}));
    RankCounts hand = CountsFromText("Q Q Q K K A A 2");
    TakeProposal(hand, pairs);
    // Taking the pairs removes one queen, both kings and both aces, so the third queen and the two
    // stay.
    EXPECT_EQ(hand, CountsFromText("Q 2"));
}

}  // namespace
