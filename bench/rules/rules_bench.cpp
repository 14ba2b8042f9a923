// Speed of the classifier and the comparison over random card sets, and of a
// whole hand played by four computer seats.

#include "rules/card_pattern.h"
#include "rules/deck_shuffle.h"
#include "rules/kavrel_logic.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct CardSet {
    std::vector<CardCode> cards;
};

// Random sets of 1..10 cards: a shuffled deck cut at random lengths, plus
// one same-rank set and one run in every eight so that the longer tests of
// the classifier are reached too.
std::vector<CardSet> RandomSets(size_t count) {
    CRuntimeRandom random(7);
    std::vector<CardCode> deck = MakeDeck();
    std::vector<CardSet> sets;
    sets.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        CardSet set;
        const int kind = random.Rand() % 8;
        const int n = random.Rand() % 10 + 1;
        if (kind == 0) {
            const int rank = random.Rand() % 13 + 1;
            for (int k = 0; k < std::min(n, 8); ++k) {
                set.cards.push_back(static_cast<CardCode>((k % 4) * 13 + rank));
            }
        } else if (kind == 1) {
            const int start = random.Rand() % 6 + 3;
            for (int k = 0; k < std::max(n, 5) && start + k <= 13; ++k) {
                set.cards.push_back(static_cast<CardCode>(start + k));
            }
        } else {
            ShuffleDeck(deck, random);
            set.cards.assign(deck.begin(), deck.begin() + n);
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

void BM_ClassifyCards(benchmark::State& state) {
    const std::vector<CardSet> sets = RandomSets(4096);
    size_t i = 0;
    for (auto _ : state) {
        const CardSet& set = sets[i++ & 4095];
        int value = 0;
        benchmark::DoNotOptimize(
            ClassifyCards(set.cards.data(), static_cast<int>(set.cards.size()), kLowestRunStart, value));
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ClassifyCards);

void BM_CanBeat(benchmark::State& state) {
    const std::vector<CardSet> sets = RandomSets(4096);
    size_t i = 0;
    for (auto _ : state) {
        const CardSet& last = sets[i & 4095];
        const CardSet& play = sets[(i * 7 + 1) & 4095];
        ++i;
        benchmark::DoNotOptimize(CKavrelLogic::CanBeat(last.cards.data(), static_cast<int>(last.cards.size()),
                                                       play.cards.data(), static_cast<int>(play.cards.size())));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CanBeat);

class CSteppingClock : public IEngineClock {
public:
    // Each reading is four seconds on, past every delay of the computer seats.
    uint64_t GetMilliseconds() override { return m_Now += 4000; }

private:
    uint64_t m_Now = 0;
};

void BM_ComputerHand(benchmark::State& state) {
    uint32_t seed = 1;
    size_t messages = 0;
    for (auto _ : state) {
        CKavrelLogic logic(std::make_unique<CSteppingClock>(), std::make_unique<CRuntimeRandom>(seed++));
        logic.SetPacketSink([&messages](const uint8_t*, size_t) { ++messages; });
        logic.SetAutoPlaySeat0(true);
        qnp::CGameClientStart start;
        logic.OnClientStart(start);
        while (logic.IsPlaying()) {
            logic.OnTimer();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["messages_per_hand"] =
        benchmark::Counter(static_cast<double>(messages) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ComputerHand);

}  // namespace
