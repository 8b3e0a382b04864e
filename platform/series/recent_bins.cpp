/*
 * Each update is reduced to one bin, then merged into the newest held bin or written at the head,
 * after which bins too old for the span leave from the other end. Dropping and clearing lower only
 * the count, so old slots keep their data until overwritten. A gap waits as a flag until the next
 * bin is stored.
 */
#include "platform/series/recent_bins.h"

#include <algorithm>
#include <cmath>

namespace platform::series {
namespace {

constexpr int kRing = RecentBins::kBins + 2;
// Every byte of a bin is 2050 bytes of each chart by time.
static_assert(sizeof(TimeBin) == 6 * sizeof(double), "a bin holds its times and values only");

}  // namespace

RecentBins::RecentBins(double span)
    : span_(std::isfinite(span) && span > 0.0 ? span : 0.0), ring_(span_ > 0.0 ? kRing : 0),
      gapBefore_(ring_.size()) {}

int RecentBins::Slot(int i) const {
    // Adding kRing keeps the remainder from going negative: head_ 1 and count_ 3 give 2048, so the
    // bins lie in slots 2048, 2049 and 0.
    const int oldest = (head_ - count_ + kRing) % kRing;
    return (oldest + i) % kRing;
}

const TimeBin &RecentBins::At(int i) const {
    return ring_[static_cast<std::size_t>(Slot(i))];
}

bool RecentBins::GapBefore(int i) const {
    return gapBefore_[static_cast<std::size_t>(Slot(i))];
}

void RecentBins::DropBefore(double time) {
    // The oldest bin goes only once its successor starts at or before the edge.
    while (count_ >= 2 && At(1).firstTime <= time) {
        --count_;
    }
}

bool RecentBins::Add(double time, const double *values, int count) {
    if (ring_.empty() || values == nullptr || count <= 0 || !std::isfinite(time)) {
        return false;
    }
    if (count_ > 0 && time < At(count_ - 1).firstTime) {
        count_ = 0;
        gapPending_ = false;
    }
    TimeBin taken;
    for (int k = 0; k < count; ++k) {
        taken.Add(time, values[k]);
    }
    if (taken.Empty()) {
        return false;
    }
    const double width = span_ / kBins;
    // With a span of 2048 s, times 10.2 and 10.9 share cell 10 and merge.
    if (count_ > 0 && !gapPending_ &&
        std::floor(time / width) == std::floor(At(count_ - 1).firstTime / width)) {
        ring_[static_cast<std::size_t>(Slot(count_ - 1))].Merge(taken);
        return true;
    }
    ring_[static_cast<std::size_t>(head_)] = taken;
    gapBefore_[static_cast<std::size_t>(head_)] = gapPending_ && count_ > 0;
    head_ = (head_ + 1) % kRing;
    // In a full ring the new bin has just replaced the oldest, so the count stays.
    count_ = std::min(count_ + 1, kRing);
    gapPending_ = false;
    DropBefore(time - span_);
    return true;
}

void RecentBins::Gap() {
    gapPending_ = count_ > 0;
}

void RecentBins::Clear() {
    count_ = 0;
    gapPending_ = false;
}

}  // namespace platform::series
