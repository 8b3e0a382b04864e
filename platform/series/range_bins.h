// A series reduced to a fixed number of bins over a range of time, so that a series of any
// length takes the same memory. Bins that follow the samples start at the first one with a second
// each and double their width, merging in pairs, whenever a sample falls outside; bins over a
// given range (a view shown closer, read again) keep only the samples inside it.
#pragma once

#include "platform/series/time_bin.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::series {

class RangeBins {
public:
    static constexpr int kBins = 8192;

    // Bins that follow the samples wherever they lie.
    RangeBins();
    // Bins over [start, end) only; samples outside are left out.
    RangeBins(double start, double end);

    // A sample with a time that is no number, or a value that is none, is left out.
    void Add(double time, double value);

    double Start() const { return start_; }
    double End() const { return start_ + width_ * kBins; }
    double BinWidth() const { return width_; }
    const std::vector<TimeBin> &Bins() const { return bins_; }
    // Every sample taken in, as one bin, and how many they were.
    const TimeBin &Extent() const { return extent_; }
    std::int64_t Samples() const { return samples_; }

private:
    void Widen(bool towardsEarlier);

    std::vector<TimeBin> bins_;
    TimeBin extent_;
    std::int64_t samples_ = 0;
    double start_ = 0.0;
    double width_ = 1.0;  // seconds per bin
    bool fixed_ = false;
    bool started_ = false;
    bool haveLast_ = false;  // lastIndex_ is the bin of the samples at lastTime_
    double lastTime_ = 0.0;
    std::size_t lastIndex_ = 0;
};

}  // namespace platform::series
