// The median interval between a meter's records over a file of any length: intervals are whole
// seconds, so a histogram holds them all in a fixed size and gives the median exactly. Only
// the median capped at `most` (the gap) is ever used; counting up to twice that keeps it exact
// when the two middle intervals fall on either side of the cap (their mean is then above it).
#include "exposure/exposure.h"

namespace exposure {

IntervalHistogram::IntervalHistogram(Seconds most)
    : most_(most < 1 ? 1 : most), counts_(static_cast<std::size_t>(2 * most_ + 1), 0) {}

void IntervalHistogram::Add(Seconds interval) {
    if (interval < 0) return;
    ++total_;
    if (interval > 2 * most_) {
        ++longer_;
    } else {
        ++counts_[static_cast<std::size_t>(interval)];
    }
}

std::optional<double> IntervalHistogram::CappedMedian() const {
    if (total_ == 0) return std::nullopt;
    // The two middle ones (the same one for an odd count), by their rank from 0.
    const std::uint64_t lowRank = (total_ - 1) / 2;
    const std::uint64_t highRank = total_ / 2;
    double low = -1.0;
    double high = -1.0;
    std::uint64_t seen = 0;
    for (std::size_t seconds = 0; seconds < counts_.size() && high < 0.0; ++seconds) {
        seen += counts_[seconds];
        if (low < 0.0 && seen > lowRank) low = static_cast<double>(seconds);
        if (high < 0.0 && seen > highRank) high = static_cast<double>(seconds);
    }
    // Past the histogram: longer than twice the cap.
    if (low < 0.0) low = static_cast<double>(2 * most_ + 1);
    if (high < 0.0) high = static_cast<double>(2 * most_ + 1);
    const double median = (low + high) / 2.0;
    return median < static_cast<double>(most_) ? median : static_cast<double>(most_);
}

}  // namespace exposure
