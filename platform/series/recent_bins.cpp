#include "platform/series/recent_bins.h"

#include <algorithm>
#include <cmath>

namespace platform::series {
namespace {

constexpr int kRing = RecentBins::kBins + 2;

}  // namespace

RecentBins::RecentBins(double span)
    : span_(std::isfinite(span) && span > 0.0 ? span : 0.0), ring_(span_ > 0.0 ? kRing : 0) {}

RecentBin &RecentBins::Ref(int i) {
    const int oldest = (head_ - count_ + kRing) % kRing;
    return ring_[static_cast<std::size_t>((oldest + i) % kRing)];
}

const RecentBin &RecentBins::At(int i) const {
    return const_cast<RecentBins *>(this)->Ref(i);
}

void RecentBins::DropBefore(double time) {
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
    if (count_ > 0 && !gapPending_ &&
        std::floor(time / width) == std::floor(At(count_ - 1).firstTime / width)) {
        Ref(count_ - 1).Merge(taken);
        return true;
    }
    RecentBin &bin = ring_[static_cast<std::size_t>(head_)];
    static_cast<TimeBin &>(bin) = taken;
    bin.gapBefore = gapPending_ && count_ > 0;
    head_ = (head_ + 1) % kRing;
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
