// kavrel_selfplay [deals] [first seed]
//
// Every pair of strengths 1..5 plays `deals` seeded deals (default 2000),
// each deal twice with the sides swapped, so both strengths hold the same
// cards once. For each pair it prints the lower strength's score against the
// higher one (a won hand 1, a draw 1/2, a lost hand 0; each deal's two hands
// averaged) with its 95% confidence interval, and the hands won, drawn and
// lost. Then the time of one computer move per strength: median and 99th
// percentile in microseconds.

#include "selfplay_match.h"
#include "selfplay_stats.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 5;

struct PairResult {
    std::vector<double> dealScores;  // for the first strength of the pair
    int won = 0;
    int drawn = 0;
    int lost = 0;
    int unfinished = 0;
};

void Tally(PairResult& result, const HandOutcome& outcome, double score) {
    if (!outcome.finished) {
        ++result.unfinished;
    } else if (score > 0.75) {
        ++result.won;
    } else if (score < 0.25) {
        ++result.lost;
    } else {
        ++result.drawn;
    }
}

PairResult PlayPair(int first, int second, int deals, uint32_t firstSeed, std::vector<MoveTiming>& timings) {
    PairResult result;
    for (int deal = 0; deal < deals; ++deal) {
        const uint32_t seed = firstSeed + static_cast<uint32_t>(deal);
        const HandOutcome asEven = PlayHand(seed, first, second, timings);
        const HandOutcome asOdd = PlayHand(seed, second, first, timings);
        const double evenScore = asEven.evenSideScore;
        const double oddScore = 1.0 - asOdd.evenSideScore;
        Tally(result, asEven, evenScore);
        Tally(result, asOdd, oddScore);
        result.dealScores.push_back((evenScore + oddScore) / 2);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int deals = argc > 1 ? std::atoi(argv[1]) : 2000;
    const auto firstSeed = static_cast<uint32_t>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1);
    if (deals <= 0) {
        std::fprintf(stderr, "usage: %s [deals > 0] [first seed]\n", argv[0]);
        return 2;
    }

    std::vector<MoveTiming> timings;
    std::printf("%d deals per pair, each played with both seatings, seeds %u..%u\n\n", deals, firstSeed,
                firstSeed + static_cast<uint32_t>(deals) - 1);
    std::printf("%-9s %-24s %8s %8s %8s %10s\n", "levels", "score of A vs B (95% CI)", "A won", "drawn", "A lost",
                "unfinished");
    for (int a = kMinLevel; a <= kMaxLevel; ++a) {
        for (int b = a + 1; b <= kMaxLevel; ++b) {
            const PairResult result = PlayPair(a, b, deals, firstSeed, timings);
            const MeanInterval score = MeanWithInterval(result.dealScores);
            std::printf("%d vs %d    %.3f +- %.3f          %8d %8d %8d %10d\n", a, b, score.mean, score.halfWidth,
                        result.won, result.drawn, result.lost, result.unfinished);
            std::fflush(stdout);
        }
    }

    std::map<int, std::vector<double>> byLevel;
    std::vector<double> all;
    for (const MoveTiming& timing : timings) {
        byLevel[timing.level].push_back(timing.microseconds);
        all.push_back(timing.microseconds);
    }
    std::printf("\n%-7s %10s %12s %12s %12s\n", "level", "moves", "median us", "p99 us", "max us");
    for (auto& [level, samples] : byLevel) {
        const double median = Percentile(samples, 50);
        const double p99 = Percentile(samples, 99);
        std::printf("%-7d %10zu %12.1f %12.1f %12.1f\n", level, samples.size(), median, p99, samples.back());
    }
    const double median = Percentile(all, 50);
    const double p99 = Percentile(all, 99);
    std::printf("%-7s %10zu %12.1f %12.1f %12.1f\n", "all", all.size(), median, p99, all.empty() ? 0.0 : all.back());
    return 0;
}
