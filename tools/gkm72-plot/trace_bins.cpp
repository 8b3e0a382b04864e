#include "trace_bins.h"

#include <algorithm>
#include <cmath>

void TimeBin::Add(std::int64_t time, double value) {
    if (count == 0) {
        firstTime = lastTime = time;
        first = least = greatest = value;
    } else {
        firstTime = std::min(firstTime, time);
        lastTime = std::max(lastTime, time);
        least = std::min(least, value);
        greatest = std::max(greatest, value);
    }
    last = value;
    ++count;
}

void TimeBin::Merge(const TimeBin &later) {
    if (later.count == 0) return;
    if (count == 0) {
        *this = later;
        return;
    }
    count += later.count;
    firstTime = std::min(firstTime, later.firstTime);
    lastTime = std::max(lastTime, later.lastTime);
    least = std::min(least, later.least);
    greatest = std::max(greatest, later.greatest);
    last = later.last;
}

TraceBins::TraceBins() : bins_(kBins) {}

TraceBins::TraceBins(double start, double end)
    : bins_(kBins), start_(start), width_(std::max(end - start, 1e-3) / kBins), fixed_(true),
      started_(true) {}

void TraceBins::Add(std::int64_t time, double value) {
    const auto at = static_cast<double>(time);
    if (!started_) {
        start_ = at;
        started_ = true;
    }
    if (fixed_) {
        if (at < start_ || at >= End()) return;
    } else {
        while (at < start_)
            Widen(true);
        while (at >= End())
            Widen(false);
    }
    // Samples come in runs of the same second (a record's eight): its bin is worked out once.
    if (time != lastTime_ || !haveLast_) {
        lastIndex_ = std::min(static_cast<std::size_t>((at - start_) / width_),
                              static_cast<std::size_t>(kBins - 1));
        lastTime_ = time;
        haveLast_ = true;
    }
    bins_[lastIndex_].Add(time, value);
    ++extent_.samples;
    extent_.firstTime = std::min(extent_.firstTime, time);
    extent_.lastTime = std::max(extent_.lastTime, time);
    extent_.least = std::min(extent_.least, value);
    extent_.greatest = std::max(extent_.greatest, value);
}

// Twice the width: bins 2i and 2i+1 become one, in the lower half of the bins (the range grows
// towards later times) or in the upper half (it grows towards earlier ones).
void TraceBins::Widen(bool towardsEarlier) {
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
    if (towardsEarlier) start_ -= width_ * kBins;
    width_ *= 2.0;
}
