// The bins of a series's last `span` seconds, for a chart that follows its newest sample. Samples
// arrive in time order; the bins lie on a grid of span / kBins seconds from time 0, and only those
// that hold a sample are kept, in a ring, so that the memory is bounded whatever the rate and no
// sample costs more than one bin's update. One bin before the span stays, so that the trace
// enters from the left edge. A gap breaks the trace: the bin after it is marked, and nothing
// joins it to the one before.
#pragma once

#include "platform/series/time_bin.h"

#include <vector>

namespace platform::series {

class RecentBins {
public:
    // Bins over a span: more than the columns of a chart on a screen.
    static constexpr int kBins = 2048;

    // Holds nothing, and takes nothing.
    RecentBins() = default;
    explicit RecentBins(double span);

    // Values that share one time, as one update. What is no number is left out; a time before
    // the newest bin's first (the clock set back) starts afresh, since what was held no longer
    // lines up. False when nothing was taken.
    bool Add(double time, const double *values, int count);
    // The next sample starts a new piece of the trace.
    void Gap();
    void Clear();

    int Count() const { return count_; }
    // Bin `i` of those held, 0 the oldest, and whether a gap lies before it (no line from the
    // bin before).
    const TimeBin &At(int i) const;
    bool GapBefore(int i) const;

private:
    int Slot(int i) const;
    void DropBefore(double time);

    double span_ = 0.0;
    // A ring of kBins + 2, and beside it each bin's gap mark: the program keeps a ring for every
    // chart of every meter, so a bin holds its times and values and nothing more.
    std::vector<TimeBin> ring_;
    std::vector<bool> gapBefore_;
    int head_ = 0;  // where the next bin goes
    int count_ = 0;
    bool gapPending_ = false;
};

}  // namespace platform::series
