#pragma once
// Summaries for the self-play report: a mean with its 95% confidence
// interval, and percentiles.

#include <vector>

struct MeanInterval {
    double mean = 0;
    double halfWidth = 0;  // 95%: mean +- halfWidth
};

// Mean of the samples and the normal-approximation 95% interval of it.
MeanInterval MeanWithInterval(const std::vector<double>& samples);

// The p-th percentile (0..100) by the nearest rank; 0 for no samples. Sorts
// the samples.
double Percentile(std::vector<double>& samples, double p);
