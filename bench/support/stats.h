// Small statistics over repeated measurements. The machine the benchmarks run on may be busy
// with other work, so figures are taken as the median of several rounds, which a few rounds
// slowed by a neighbour do not move.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The value that a share `fraction` of `values` does not exceed (the nearest rank).
inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace bench
