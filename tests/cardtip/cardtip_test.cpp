#include "rules/card_ai_hand_plan.h"
#include "rules/dlpco.h"
#include "rules/play_proposals.h"

#include "../rules/rank_counts_text.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

RankCounts CountsOfRanks(const std::vector<uint8_t>& ranks) {
    RankCounts counts{};
    for (const uint8_t index : ranks) {
        ++counts[static_cast<size_t>(index - 1)];
    }
    return counts;
}

std::vector<RankCounts> Suggestions(const TipBlock& block) {
    std::vector<RankCounts> suggestions;
    for (int index = 1; index <= block[0]; ++index) {
        suggestions.push_back(CountsOfRanks(TipSuggestion(block, index)));
    }
    return suggestions;
}

// A folder of its own that holds no library, removed with the object.
class EmptyFolder {
public:
    EmptyFolder() : m_Path(std::filesystem::temp_directory_path() / ("cardtip_empty_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_Path);
    }
    ~EmptyFolder() { std::filesystem::remove_all(m_Path); }
    std::string Path() const { return m_Path.string(); }

private:
    std::filesystem::path m_Path;
};

TEST(CardTip, SuggestionsAreEveryLegalPlayFromTheMostSensible) {
    const CDLPco tips(TESSORAN_BIN_DIR);
    ASSERT_TRUE(tips.IsLoaded());
    CRuntimeRandom random(3);
    std::vector<PlayProposal> plays;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        const RankCounts hand = RandomHand(random, 1 + round % kHandSlots);
        RankCounts toBeat{};
        if (round % 5 != 0) {
            ProposeLeads(RandomHand(random, kHandSlots), plays);
            toBeat = CountsOf(plays[static_cast<size_t>(random.Rand()) % plays.size()]);
        }
        const TipBlock block = tips.GetTips(hand.data(), toBeat.data());

        std::vector<PlayProposal> expected;
        ProposeBeats(hand, toBeat, expected);
        OrderBySense(hand, expected);
        const std::vector<RankCounts> suggestions = Suggestions(block);
        ASSERT_LE(suggestions.size(), expected.size());
        // Only what does not fit in the block is left out.
        size_t bytes = 1;
        for (size_t k = 0; k < suggestions.size(); ++k) {
            bytes += static_cast<size_t>(expected[k].CardCount()) + 1;
        }
        if (suggestions.size() < expected.size()) {
            EXPECT_GT(bytes + static_cast<size_t>(expected[suggestions.size()].CardCount()) + 1, kTipBlockSize);
        }
        for (size_t k = 0; k < suggestions.size(); ++k) {
            ASSERT_EQ(suggestions[k], CountsOf(expected[k]));
            ASSERT_TRUE(IsLegalPlay(hand, toBeat, suggestions[k]));
        }
    }
}

TEST(CardTip, HintCycleWalksTheSuggestionsInOrder) {
    const CDLPco tips(TESSORAN_BIN_DIR);
    ASSERT_TRUE(tips.IsLoaded());
    const RankCounts hand = CountsFromText("3 5 5 9 2 2 2 2");
    const RankCounts toBeat = CountsFromText("4");
    const TipBlock block = tips.GetTips(hand.data(), toBeat.data());
    // The loose nine first, then the pair broken up, the lone two of the
    // bomb last but one, and the bomb itself last.
    const std::vector<RankCounts> expected{CountsFromText("9"), CountsFromText("5"), CountsFromText("2"),
                                           CountsFromText("2 2 2 2")};
    EXPECT_EQ(Suggestions(block), expected);
    EXPECT_TRUE(TipSuggestion(block, 0).empty());
    EXPECT_TRUE(TipSuggestion(block, 5).empty());

    // A hand that is one play suggests laying it all first.
    const RankCounts run = CountsFromText("6 7 8 9 10");
    const TipBlock lead = tips.GetTips(run.data(), RankCounts{}.data());
    ASSERT_GE(lead[0], 1);
    EXPECT_EQ(CountsOfRanks(TipSuggestion(lead, 1)), run);
}

// The library as another compiler built it, from the folder the clang build
// check names; the ordinary run has no such folder and skips.
TEST(CardTip, LibraryBuiltByAnotherCompilerAnswersAlike) {
    const char* folder = std::getenv("CARDTIP_LIBRARY_DIR");
    if (folder == nullptr) {
        GTEST_SKIP() << "no other build of the library named";
    }
    const CDLPco other(folder);
    ASSERT_TRUE(other.IsLoaded());
    const CDLPco ours(TESSORAN_BIN_DIR);
    ASSERT_TRUE(ours.IsLoaded());
    CRuntimeRandom random(11);
    for (int round = 0; round < 50; ++round) {
        const RankCounts hand = RandomHand(random, 1 + round % kHandSlots);
        const RankCounts toBeat = round % 2 == 0 ? RankCounts{} : CountsFromText("5");
        EXPECT_EQ(other.GetTips(hand.data(), toBeat.data()), ours.GetTips(hand.data(), toBeat.data())) << round;
    }
}

TEST(CardTip, SuggestionsAreReadWithinTheBlock) {
    TipBlock block{};
    const uint8_t twoSuggestions[] = {2, 1, 0, 12, 12, 0};
    std::copy(std::begin(twoSuggestions), std::end(twoSuggestions), block.begin());
    EXPECT_EQ(TipSuggestion(block, 1), (std::vector<uint8_t>{1}));
    EXPECT_EQ(TipSuggestion(block, 2), (std::vector<uint8_t>{12, 12}));
    EXPECT_TRUE(TipSuggestion(block, 3).empty());

    // A count byte that promises more than the bytes hold, and a suggestion
    // with no end: at most 27 entries, never past the last byte.
    TipBlock unterminated{};
    unterminated.fill(5);
    unterminated[0] = 200;
    EXPECT_EQ(TipSuggestion(unterminated, 1).size(), static_cast<size_t>(kHandSlots));
    EXPECT_TRUE(TipSuggestion(unterminated, 2).empty());
}

TEST(CardTip, MissingLibraryLeavesTheHintUnavailable) {
    const EmptyFolder folder;
    const CDLPco missing(folder.Path());
    EXPECT_FALSE(missing.IsLoaded());
    const RankCounts hand = CountsFromText("3 4");
    EXPECT_EQ(missing.GetTips(hand.data(), RankCounts{}.data()), TipBlock{});

    // The test program's folder has no library; one in the current folder is
    // not taken instead.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(TESSORAN_BIN_DIR);
    const CDLPco fromProgramFolder;
    std::filesystem::current_path(previous);
    EXPECT_FALSE(fromProgramFolder.IsLoaded());
}

TEST(CardTip, LibraryWithoutTheEntryIsUnavailableAndFreed) {
    const std::string path = std::string(WITHOUT_ENTRY_DIR) + "/" + kCardTipFileName;
    {
        const CDLPco withoutEntry(WITHOUT_ENTRY_DIR);
        EXPECT_FALSE(withoutEntry.IsLoaded());
        void* stillOpen = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(stillOpen, nullptr);
        dlclose(stillOpen);
    }
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(CardTip, AnswerBlockIsClearedBeforeTheCall) {
    const CDLPco silent(SILENT_ENTRY_DIR);
    ASSERT_TRUE(silent.IsLoaded());
    const RankCounts hand = CountsFromText("3 3 K");
    EXPECT_EQ(silent.GetTips(hand.data(), RankCounts{}.data()), TipBlock{});
}

}  // namespace
