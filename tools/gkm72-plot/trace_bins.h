// A trace reduced to a fixed number of time bins, each keeping the least and greatest value of
// its samples and the first and last (for joining it to its neighbours), so that a file of any
// length takes the same memory. A trace whose time range is not known before its file is read
// starts with bins of one second at its first sample and doubles their width, merging them in
// pairs, whenever a sample falls outside; a trace read again for a range shown closer keeps
// only the samples in that range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

struct TimeBin {
    std::uint32_t count = 0;
    std::int64_t firstTime = 0;  // the earliest and latest sample time in the bin
    std::int64_t lastTime = 0;
    double first = 0.0;  // the value of the sample that came first, and last, in the file
    double last = 0.0;
    double least = 0.0;
    double greatest = 0.0;

    void Add(std::int64_t time, double value);
    // Takes in `later`, whose samples lie after this bin's.
    void Merge(const TimeBin &later);
};

// What a whole file held.
struct TraceExtent {
    std::int64_t samples = 0;
    std::int64_t firstTime = std::numeric_limits<std::int64_t>::max();
    std::int64_t lastTime = std::numeric_limits<std::int64_t>::min();
    double least = std::numeric_limits<double>::infinity();
    double greatest = -std::numeric_limits<double>::infinity();
};

class TraceBins {
public:
    static constexpr int kBins = 8192;

    // Bins that follow the samples wherever they lie.
    TraceBins();
    // Bins over [start, end) only; samples outside are left out.
    TraceBins(double start, double end);

    void Add(std::int64_t time, double value);

    double Start() const { return start_; }
    double End() const { return start_ + width_ * kBins; }
    double BinWidth() const { return width_; }
    const std::vector<TimeBin> &Bins() const { return bins_; }
    // Of the samples taken in.
    const TraceExtent &Extent() const { return extent_; }

private:
    void Widen(bool towardsEarlier);

    std::vector<TimeBin> bins_;
    TraceExtent extent_;
    double start_ = 0.0;
    double width_ = 1.0;  // seconds per bin
    bool fixed_ = false;
    bool started_ = false;
    bool haveLast_ = false;  // lastIndex_ is the bin of the samples at lastTime_
    std::int64_t lastTime_ = 0;
    std::size_t lastIndex_ = 0;
};
