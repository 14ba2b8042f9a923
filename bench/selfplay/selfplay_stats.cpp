/*
 * Computes the mean with a 95% half width of 1.96 standard errors, left at 0 below two samples.
 * Percentiles use the nearest rank and sort the caller's vector in place.
 */
#include "selfplay_stats.h"

#include <algorithm>
#include <cmath>

MeanInterval MeanWithInterval(const std::vector<double>& samples) {
    MeanInterval result;
    if (samples.empty()) {
        return result;
    }
    const double n = static_cast<double>(samples.size());
    double sum = 0;
    for (const double x : samples) {
        sum += x;
    }
    result.mean = sum / n;
    if (samples.size() < 2) {
        return result;
    }
    double squares = 0;
    for (const double x : samples) {
        squares += (x - result.mean) * (x - result.mean);
    }
    result.halfWidth = 1.96 * std::sqrt(squares / (n - 1) / n);
    return result;
}

double Percentile(std::vector<double>& samples, double p) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // With 200 samples, p 99 gives rank 198, the 198th smallest; p 0 gives rank 0, clamped to the
    // smallest.
    const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}
