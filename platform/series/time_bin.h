// One bin of a series over time: of the samples that fell into it, when the first and the last
// came, their first and last value (what joins the bin to its neighbours) and their least and
// greatest (what a pixel column draws). A sample that is no number (NaN, an infinity) cannot be
// drawn, and no bin takes it; so an empty bin is one without a first value (NaN). The bin keeps
// no count of its own: the program holds two thousand of them for every strip chart, and those
// that count their samples (RangeBins) count them once for the whole series.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::series {

struct TimeBin {
    double firstTime = 0.0;  // the earliest and the latest sample time
    double lastTime = 0.0;
    double first = std::numeric_limits<double>::quiet_NaN();  // NaN: empty
    double last = 0.0;                                        // the value of the sample taken last
    double least = 0.0;
    double greatest = 0.0;

    bool Empty() const { return std::isnan(first); }

    // Takes a sample; false, and the bin as it was, for a value that is no number. Inline: a
    // reader adds every sample of a file through it.
    bool Add(double time, double value) {
        if (!std::isfinite(value)) {
            return false;
        }
        if (Empty()) {
            firstTime = lastTime = time;
            first = least = greatest = value;
        } else {
            firstTime = std::min(firstTime, time);
            lastTime = std::max(lastTime, time);
            least = std::min(least, value);
            greatest = std::max(greatest, value);
        }
        last = value;
        return true;
    }

    // Takes in `later`, whose samples came after this bin's.
    void Merge(const TimeBin &later) {
        if (later.Empty()) {
            return;
        }
        if (Empty()) {
            *this = later;
            return;
        }
        firstTime = std::min(firstTime, later.firstTime);
        lastTime = std::max(lastTime, later.lastTime);
        least = std::min(least, later.least);
        greatest = std::max(greatest, later.greatest);
        last = later.last;
    }
};

}  // namespace platform::series
