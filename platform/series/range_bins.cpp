#include "platform/series/range_bins.h"

#include <algorithm>
#include <cmath>

namespace platform::series {

RangeBins::RangeBins() : bins_(kBins) {}

RangeBins::RangeBins(double start, double end)
    : bins_(kBins), start_(start), width_(std::max(end - start, 1e-3) / kBins), fixed_(true),
      started_(true) {}

void RangeBins::Add(double time, double value) {
    // Checked before the range moves: no bin takes such a sample, and an infinite time would
    // widen the bins for ever.
    if (!std::isfinite(time) || !std::isfinite(value)) {
        return;
    }
    if (!started_) {
        start_ = time;
        started_ = true;
    }
    if (fixed_) {
        if (time < start_ || time >= End()) {
            return;
        }
    } else {
        while (time < start_) {
            Widen(true);
        }
        while (time >= End()) {
            Widen(false);
        }
    }
    // Samples come in runs of the same time (a record's eight): its bin is worked out once.
    if (time != lastTime_ || !haveLast_) {
        lastIndex_ = std::min(static_cast<std::size_t>((time - start_) / width_),
                              static_cast<std::size_t>(kBins - 1));
        lastTime_ = time;
        haveLast_ = true;
    }
    bins_[lastIndex_].Add(time, value);
    extent_.Add(time, value);
    ++samples_;
}

// Twice the width: bins 2i and 2i+1 become one, in the lower half of the bins (the range grows
// towards later times) or in the upper half (it grows towards earlier ones).
void RangeBins::Widen(bool towardsEarlier) {
    constexpr int kHalf = kBins / 2;
    std::vector<TimeBin> merged(kBins);
    const int offset = towardsEarlier ? kHalf : 0;
    for (int i = 0; i < kHalf; ++i) {
        TimeBin bin = bins_[static_cast<std::size_t>(2 * i)];
        bin.Merge(bins_[static_cast<std::size_t>(2 * i + 1)]);
        merged[static_cast<std::size_t>(offset + i)] = bin;
    }
    bins_.swap(merged);
    haveLast_ = false;
    if (towardsEarlier) {
        start_ -= width_ * kBins;
    }
    width_ *= 2.0;
}

}  // namespace platform::series
